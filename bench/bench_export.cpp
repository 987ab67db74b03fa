// The export commands' file formats on a 512 x 512 x 256 sample with every pixel selected, against
// fwrite of a ready buffer of the same byte count, in turns; and the peak memory of each export beyond
// the loaded data.
#include "data/FlimImage.h"
#include "export/DataSetFile.h"
#include "export/PixelExport.h"
#include "fixtures/SdtWriter.h"

#include "support/BenchFiles.h"
#include "support/Goals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Side = 512;
constexpr int Channels = 256;

// Decays with a peak of a few hundred counts, as a measured cell image has them.
const std::string &SamplePath() {
  static const std::string path = [] {
    flim::SdtContent content;
    content.channels = Channels;
    content.timeRange = 12.5e-9f;
    content.counts.resize(std::size_t{Side} * Side * Channels);
    std::uint64_t state = 1;
    for (std::size_t p = 0; p < std::size_t{Side} * Side; ++p) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      const double peak = 50 + static_cast<double>((state >> 33) % 900);
      for (int c = 0; c < Channels; ++c)
        content.counts[p * Channels + c] = static_cast<std::uint16_t>(peak * std::exp(-c / 60.0));
    }
    const std::string file = flim::bench::ScratchPath("sample.sdt");
    if (!flim::WriteSdtFile(content, file))
      std::abort();
    return file;
  }();
  return path;
}

struct Loaded {
  CFlimImage set;
  std::vector<std::uint8_t> mask;
  Loaded() {
    if (!set.LoadSdt(SamplePath().c_str()))
      std::abort();
    set.ComputeIntensity(flim::IntensityMode::Sum);
    mask.assign(static_cast<std::size_t>(set.pixelCount()), 1);
  }
};

const Loaded &Sample() {
  static const Loaded loaded;
  return loaded;
}

bool ExportPixels(const Loaded &s, const std::string &path) {
  return flim::WritePixelExport(path, s.set, s.mask).ok();
}
bool SaveDataSet(const Loaded &s, const std::string &path) {
  return flim::WriteDataSetFile(path, s.set, s.mask, s.set.pixelCount()).ok();
}

using Export = std::function<bool(const Loaded &, const std::string &)>;

// An export against fwrite of as many bytes, in turns; the first export tells the byte count.
void ExportInTurns(benchmark::State &state, const Export &run, const std::string &side,
                   const std::string &file) {
  const Loaded &s = Sample();
  const std::string path = flim::bench::ScratchPath(file);
  if (!run(s, path)) {
    state.SkipWithError("export failed");
    return;
  }
  const std::uintmax_t bytes = std::filesystem::file_size(path);
  flim::bench::RunInTurns(
      state, {{side, [&] { return run(s, path); }, flim::bench::RemoveFile(path)},
              flim::bench::FwriteReadyBuffer("fwrite_" + side, bytes, "123   ", "fwrite-" + file)});
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ExportPixelsInTurns(benchmark::State &state) {
  ExportInTurns(state, ExportPixels, "export_pixels", "pixels.txt");
}
void BM_SaveDataSetInTurns(benchmark::State &state) {
  ExportInTurns(state, SaveDataSet, "save_dataset", "set.qor");
}
BENCHMARK(BM_ExportPixelsInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDataSetInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

long ResidentKiB() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// MiB that the peak resident size of a fresh child rises above the data it loads (counts, intensity
// map, selection) while it loads and exports; negative when the child failed.
double ExtraMiB(const Export &run, const char *name) {
  SamplePath(); // written by the parent, so that the child only loads
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const long before = ResidentKiB();
    double extra = -1;
    {
      const Loaded s;
      const double loadedKiB =
          static_cast<double>(s.set.countsSize() * 2 + s.set.intensitySize() * 4 + s.mask.size()) / 1024;
      if (run(s, flim::bench::ScratchPath(name))) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        extra = (static_cast<double>(usage.ru_maxrss - before) - loadedKiB) / 1024;
      }
    }
    (void)!write(pipeEnds[1], &extra, sizeof extra);
    _exit(0);
  }
  close(pipeEnds[1]);
  double extra = -1;
  if (read(pipeEnds[0], &extra, sizeof extra) != static_cast<ssize_t>(sizeof extra))
    extra = -1;
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return extra;
}

const flim::bench::Goal pixelsGoal("export_pixels_vs_fwrite", "export_pixels", "fwrite_export_pixels",
                                   "<=", 2.0);
const flim::bench::Goal saveGoal("save_dataset_vs_fwrite", "save_dataset", "fwrite_save_dataset", "<=", 2.0);
const flim::bench::Goal pixelsMemory(
    "export_pixels_extra_memory_mib", [] { return ExtraMiB(ExportPixels, "memory-pixels.txt"); }, "<=", 64);
const flim::bench::Goal saveMemory(
    "save_dataset_extra_memory_mib", [] { return ExtraMiB(SaveDataSet, "memory-set.qor"); }, "<=", 64);

} // namespace
