/*
 * Turns each path into a report through ReportFile, prints it, and folds the per-file results into
 * one success flag.
 */
#include "batch/Info.h"

#include "data/DataSetReport.h"

#include <cstdio>

namespace flim::batch {
namespace {

bool PrintFile(const std::string &path, int block, const std::string &program) {
  const FileReport report = ReportFile(path, block);
  if (!report.refusal.empty()) {
    // Pushes out buffered earlier output, so the reason follows it when both streams share a
    // terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), path.c_str(), report.refusal.c_str());
  }
  std::fputs((report.dataSet + report.blocks).c_str(), stdout);
  return report.refusal.empty();
}

} // namespace

bool PrintInfo(const std::vector<std::string> &files, int block, const std::string &program) {
  bool all = true;
  for (const std::string &path : files) {
    if (files.size() > 1)
      std::printf("file: %s\n", path.c_str());
    // PrintFile stands left of && so that files after a refused one still print.
    all = PrintFile(path, block, program) && all;
  }
  return all;
}

} // namespace flim::batch
