#include "batch/Info.h"

#include "batch/Commands.h"
#include "data/DataSetReport.h"
#include "data/FlimImage.h"
#include "data/SdtReader.h"

#include <cstdio>

namespace flim::batch {
namespace {

bool PrintFile(const std::string &path, int block) {
  // the block lines come from the headers alone, so they are shown for refused files too
  std::vector<SdtBlockInfo> blocks = ListSdtBlocks(path.c_str(), nullptr);
  // the other blocks first, so that no two are held at once
  LoadTotals(path.c_str(), blocks, block);
  CFlimImage set;
  if (const std::string problem = LoadSet(set, path, block); !problem.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "flim-batch: %s: %s\n", path.c_str(), problem.c_str());
    std::fputs(BlockReport(blocks).c_str(), stdout);
    return false;
  }
  set.ComputeIntensity(1);
  std::fputs(DataSetReport(set).c_str(), stdout);
  TakeTotals(blocks, set);
  std::fputs(BlockReport(blocks).c_str(), stdout);
  return true;
}

} // namespace

bool PrintInfo(const std::vector<std::string> &files, int block) {
  bool all = true;
  for (const std::string &path : files) {
    if (files.size() > 1)
      std::printf("file: %s\n", path.c_str());
    all = PrintFile(path, block) && all;
  }
  return all;
}

} // namespace flim::batch
