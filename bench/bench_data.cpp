// Loading and the intensity map on a 512 x 512 x 256 file (128 MiB) warm in the page cache, against a
// plain read and a plain summing pass measured in the same run.
#include "data/FlimImage.h"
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
constexpr int kChannels = 256;

std::size_t BlockBytes(int width) {
  return static_cast<std::size_t>(width) * 512 * kChannels * 2;
}

// A width x 512 x 256 file written by the core writer, made once per run.
const std::string &BenchFile(int width) {
  return flim::bench::ScatteredCountsFile(width, 512, kChannels);
}

std::size_t FileBytes(const std::string &path) {
  return static_cast<std::size_t>(fs::file_size(path));
}

// Baseline: the whole file read with one fread into a buffer allocated for it.
void BM_FreadWholeFile(benchmark::State &state) {
  const std::string &path = BenchFile(512);
  const std::size_t size = FileBytes(path);
  for (auto _ : state) {
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(size);
    std::FILE *file = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.get(), 1, size, file));
    std::fclose(file);
    benchmark::DoNotOptimize(buffer.get());
  }
}
BENCHMARK(BM_FreadWholeFile)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading into a buffer that is already mapped, so that no page is first touched by the read.
void BM_FreadIntoMappedBuffer(benchmark::State &state) {
  const std::string &path = BenchFile(512);
  const std::size_t size = FileBytes(path);
  std::vector<unsigned char> buffer(size);
  for (auto _ : state) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, size, file));
    std::fclose(file);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FreadIntoMappedBuffer)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadAndIntensity(benchmark::State &state) {
  const std::string &path = BenchFile(static_cast<int>(state.range(0)));
  {
    CFlimImage warm; // the first load after writing the file also waits for its write-back
    warm.LoadSdt(path.c_str());
  }
  for (auto _ : state) {
    CFlimImage set;
    if (!set.LoadSdt(path.c_str()))
      state.SkipWithError("load failed");
    set.ComputeIntensity(1);
    benchmark::DoNotOptimize(set.maxIntensity());
  }
}
// the fastest of three longer runs, since other work on the machine disturbs single loads
BENCHMARK(BM_LoadAndIntensity)
    ->Arg(512)
    ->Arg(1024)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

CFlimImage &LoadedSet() {
  static CFlimImage set;
  if (!set.curves() && !set.LoadSdt(BenchFile(512).c_str()))
    std::abort();
  return set;
}

void BM_ComputeIntensity(benchmark::State &state) {
  CFlimImage &set = LoadedSet();
  for (auto _ : state) {
    set.ComputeIntensity(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(set.maxIntensity());
  }
}
BENCHMARK(BM_ComputeIntensity)->Arg(1)->Arg(0)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: one pass that sums the same counts.
void BM_SumPass(benchmark::State &state) {
  CFlimImage &set = LoadedSet();
  const std::size_t n =
      static_cast<std::size_t>(set.pixelCount()) * static_cast<std::size_t>(set.channelCount());
  for (auto _ : state) {
    std::uint64_t sum = 0;
    const std::uint16_t *c = set.curves();
    for (std::size_t i = 0; i < n; ++i)
      sum += c[i];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SumPass)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory of sdt-info on the 512 file, beyond its data block, in MiB.
double SdtInfoPeakBeyondBlock() {
  const double peak = flim::bench::ChildPeakBytes(std::string(FLIM_TOOLS_DIR) + "/sdt-info", BenchFile(512));
  return (peak - static_cast<double>(BlockBytes(512))) / (1024.0 * 1024.0);
}

const std::string kLoad512 = "BM_LoadAndIntensity/512/min_time:0.500/repeats:3/real_time";
const std::string kLoad1024 = "BM_LoadAndIntensity/1024/min_time:0.500/repeats:3/real_time";
const std::string kSumPass = "BM_SumPass/repeats:3/real_time";

// name, numerator, denominator, comparison, limit
const flim::bench::Goal kSpeedGoals[] = {
    {"load_sdt_intensity_vs_fread", kLoad512, "BM_FreadWholeFile/repeats:3/real_time", "<=", 1.25},
    // the same read into memory that is already mapped: the stricter comparison
    {"load_sdt_intensity_vs_fread_mapped", kLoad512, "BM_FreadIntoMappedBuffer/repeats:3/real_time",
     "<=", 1.25},
    {"intensity_sum_vs_sum_pass", "BM_ComputeIntensity/1/repeats:3/real_time", kSumPass, "<=", 1.3},
    {"intensity_peak_vs_sum_pass", "BM_ComputeIntensity/0/repeats:3/real_time", kSumPass, "<=", 1.3},
    {"load_twice_the_data_at_least", kLoad1024, kLoad512, ">=", 2.0},
    {"load_twice_the_data_at_most", kLoad1024, kLoad512, "<=", 2.3},
};
const flim::bench::Goal kMemory("sdt_info_peak_beyond_block_mib", SdtInfoPeakBeyondBlock, "<=", 16);

} // namespace
