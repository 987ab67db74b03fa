// Prints what the data set makes of an SDT file, one "name: value" line each, and one line per data
// block with its figures.
//
//   sdt-info [--block N] FILE
#include "data/DataSetReport.h"
#include "data/FlimImage.h"
#include "data/SdtReader.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::cerr << "usage: sdt-info [--block N] FILE\n";
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  const char *path = nullptr;
  flim::SdtLoadOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--block" && i + 1 < argc) {
      char *end = nullptr;
      options.block = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end != '\0')
        return Usage();
    } else if (!path && a.rfind("--", 0) != 0) {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (!path)
    return Usage();
  // the block lines come from the headers alone, so they are shown for refused files too
  std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(path, nullptr);
  // the other blocks first, so that no two are held at once
  flim::LoadTotals(path, blocks, options.block);
  CFlimImage set;
  if (!set.LoadSdt(path, options)) {
    std::cerr << path << ": " << set.loadError() << "\n";
    std::fputs(flim::BlockReport(blocks).c_str(), stdout);
    return 1;
  }
  set.ComputeIntensity(1);
  std::fputs(flim::DataSetReport(set).c_str(), stdout);
  flim::TakeTotals(blocks, set);
  std::fputs(flim::BlockReport(blocks).c_str(), stdout);
  return 0;
}
