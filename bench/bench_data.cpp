// Loading and the intensity map on a 512 x 512 x 256 file (128 MiB) warm in the page cache, against a
// plain read and a plain summing pass, each pair measured in turns in the same run; and a block of
// 32-bit counts of the same geometry (256 MiB) against one fread of its bytes.
#include "data/FlimImage.h"
#include "fixtures/SdtWriter.h"
#include "support/BenchFiles.h"
#include "support/Goals.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using flim::bench::Side;
constexpr int kChannels = 256;

std::size_t BlockBytes(int width) {
  return static_cast<std::size_t>(width) * 512 * kChannels * 2;
}

// A width x 512 x 256 file written by the core writer, made once per run.
const std::string &BenchFile(int width) {
  return flim::bench::ScatteredCountsFile(width, 512, kChannels);
}

// 512 x 512 x 256 counts of 32 bits, many beyond 16 bits, so that the set holds them in 32 bits.
const std::string &WideFile() {
  static const std::string path = [] {
    flim::SdtContent content;
    content.channels = kChannels;
    content.counts32.resize(std::size_t{512} * 512 * kChannels);
    for (std::size_t i = 0; i < content.counts32.size(); ++i)
      content.counts32[i] = static_cast<std::uint32_t>((i * 2654435761u >> 12) & 0x3FFFF);
    const std::string file = flim::bench::ScratchPath("wide512x512x256.sdt");
    if (!flim::WriteSdtFile(content, file))
      std::abort();
    return file;
  }();
  return path;
}

// Baseline: the whole file read with one fread into a buffer allocated for it.
Side FreadWholeFile(const std::string &name, const std::string &path) {
  return {name, [path] {
            const auto size = static_cast<std::size_t>(fs::file_size(path));
            auto buffer = std::make_unique_for_overwrite<unsigned char[]>(size);
            std::FILE *file = std::fopen(path.c_str(), "rb");
            const bool read = file && std::fread(buffer.get(), 1, size, file) == size;
            if (file)
              std::fclose(file);
            benchmark::DoNotOptimize(buffer.get());
            return read;
          }};
}

// The same read into a buffer that is already mapped, so that no page is first touched by the read.
Side FreadIntoMappedBuffer(const std::string &name, const std::string &path) {
  auto buffer = std::make_shared<std::vector<unsigned char>>(static_cast<std::size_t>(fs::file_size(path)));
  return {name, [path, buffer] {
            std::FILE *file = std::fopen(path.c_str(), "rb");
            const bool read = file && std::fread(buffer->data(), 1, buffer->size(), file) == buffer->size();
            if (file)
              std::fclose(file);
            benchmark::ClobberMemory();
            return read;
          }};
}

Side LoadAndIntensity(const std::string &name, const std::string &path) {
  return {name, [path] {
            CFlimImage set;
            if (!set.LoadSdt(path.c_str()))
              return false;
            set.ComputeIntensity(flim::IntensityMode::Sum);
            benchmark::DoNotOptimize(set.maxIntensity());
            return true;
          }};
}

void BM_LoadInTurns(benchmark::State &state) {
  const std::string &once = BenchFile(512);
  const std::string &twice = BenchFile(1024);
  flim::bench::RunInTurns(state, {LoadAndIntensity("load_512", once), FreadWholeFile("fread_512", once),
                                  FreadIntoMappedBuffer("fread_mapped_512", once),
                                  LoadAndIntensity("load_1024", twice)});
}
BENCHMARK(BM_LoadInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Load32InTurns(benchmark::State &state) {
  const std::string &path = WideFile();
  flim::bench::RunInTurns(state, {{"load_32bit",
                                   [&path] {
                                     CFlimImage set;
                                     const bool loaded = set.LoadSdt(path.c_str()) && set.countBits() == 32;
                                     benchmark::DoNotOptimize(set.wideCurves());
                                     return loaded;
                                   }},
                                  FreadWholeFile("fread_32bit", path)});
}
BENCHMARK(BM_Load32InTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IntensityInTurns(benchmark::State &state) {
  CFlimImage set;
  if (!set.LoadSdt(BenchFile(512).c_str())) {
    state.SkipWithError("load failed");
    return;
  }
  const std::size_t n =
      static_cast<std::size_t>(set.pixelCount()) * static_cast<std::size_t>(set.channelCount());
  auto intensity = [&set](int mode) {
    return [&set, mode] {
      set.ComputeIntensity(mode);
      benchmark::DoNotOptimize(set.maxIntensity());
      return true;
    };
  };
  // baseline: one pass that sums the same counts
  auto sumPass = [&set, n] {
    std::uint64_t sum = 0;
    const std::uint16_t *c = set.curves();
    for (std::size_t i = 0; i < n; ++i)
      sum += c[i];
    benchmark::DoNotOptimize(sum);
    return true;
  };
  flim::bench::RunInTurns(
      state, {{"intensity_sum", intensity(1)}, {"intensity_peak", intensity(0)}, {"sum_pass", sumPass}});
}
BENCHMARK(BM_IntensityInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Peak resident memory of sdt-info on the 512 file, beyond its data block, in MiB.
double SdtInfoPeakBeyondBlock() {
  const double peak = flim::bench::ChildPeakBytes(std::string(FLIM_TOOLS_DIR) + "/sdt-info", BenchFile(512));
  return (peak - static_cast<double>(BlockBytes(512))) / (1024.0 * 1024.0);
}

// name, numerator, denominator, comparison, limit
const flim::bench::Goal kSpeedGoals[] = {
    {"load_sdt_intensity_vs_fread", "load_512", "fread_512", "<=", 1.25},
    // the same read into memory that is already mapped: the stricter comparison
    {"load_sdt_intensity_vs_fread_mapped", "load_512", "fread_mapped_512", "<=", 1.25},
    {"intensity_sum_vs_sum_pass", "intensity_sum", "sum_pass", "<=", 1.3},
    {"intensity_peak_vs_sum_pass", "intensity_peak", "sum_pass", "<=", 1.3},
    {"load_32bit_block_vs_fread", "load_32bit", "fread_32bit", "<=", 1.25},
};
const flim::bench::LinearGrowthGoal kGrowth("load_twice_the_data", "load_1024", "load_512");
const flim::bench::Goal kMemory("sdt_info_peak_beyond_block_mib", SdtInfoPeakBeyondBlock, "<=", 16);

} // namespace
