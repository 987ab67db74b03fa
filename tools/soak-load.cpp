// Loads one SDT file again and again into the same sample set, with everything a sample Load builds
// beside it, and checks that nothing accumulates: the resident memory after the last load may exceed
// that after the first by at most the tolerance.
//
//   soak-load FILE [--loads N] [--tolerance PERCENT]      (200 loads and 10 % unless given)
//
// Exit code 0 when the memory stayed within the tolerance, 1 when it did not or a load failed, 2 for
// wrong arguments.
#include "data/FlimImage.h"
#include "workbench/WorkbenchState.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Resident bytes of this process, from the second field of /proc/self/statm (in pages).
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0;
  long long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int Usage() {
  std::fprintf(stderr, "usage: soak-load FILE [--loads N] [--tolerance PERCENT]\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return Usage();
  const std::string path = argv[1];
  int loads = 200;
  double tolerance = 10;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--loads")
      loads = std::atoi(argv[i + 1]);
    else if (option == "--tolerance")
      tolerance = std::atof(argv[i + 1]);
    else
      return Usage();
  }
  if (loads < 1 || argc % 2 != 0)
    return Usage();

  // The workbench state a sample Load fills, as the main window holds it.
  flim::WorkbenchState bench;
  double first = 0;
  for (int n = 1; n <= loads; ++n) {
    if (bench.Load(flim::SetRole::Sample, path) != flim::LoadOutcome::Loaded) {
      std::fprintf(stderr, "soak-load: load %d of %s failed: %s\n", n, path.c_str(),
                   bench.sampleSet->loadError().c_str());
      return 1;
    }
    if (n == 1)
      first = ResidentMiB();
  }
  const double last = ResidentMiB();
  const double growth = (last - first) / first * 100;
  std::printf("soak-load: %d loads of %s (%d pixels of %d channels): resident %.1f MiB after the first, "
              "%.1f MiB after the last (%+.1f %%, at most %+.1f %%)\n",
              loads, path.c_str(), bench.sampleSet->pixelCount(), bench.sampleSet->channelCount(), first,
              last, growth, tolerance);
  return growth <= tolerance ? 0 : 1;
}
