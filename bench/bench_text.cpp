// Speed of the text output stream against the disk: the same number of bytes written from a ready
// buffer with fwrite, in the same run, is the baseline of each goal.
#include "export/TextStream.h"
#include "export/Writers.h"

#include "support/BenchFiles.h"
#include "support/Goals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t CountTotal = std::size_t{64} << 20;
constexpr std::size_t RealTotal = std::size_t{16} << 20;
constexpr std::size_t Channels = 256;

std::uint64_t NextRandom(std::uint64_t &state) {
  state = state * 6364136223846793005u + 1442695040888963407u;
  return state >> 33;
}

// Decays as a measurement has them: a peak of a few hundred counts falling over the channels, with
// noise, so most counts have one to three digits.
const std::vector<std::uint16_t> &DecayCounts() {
  static const std::vector<std::uint16_t> counts = [] {
    std::vector<std::uint16_t> c(CountTotal);
    std::uint64_t state = 1;
    for (std::size_t p = 0; p < CountTotal / Channels; ++p) {
      const double peak = 50 + static_cast<double>(NextRandom(state) % 900);
      for (std::size_t i = 0; i < Channels; ++i) {
        const double mean = peak * std::exp(-static_cast<double>(i) / 60.0);
        const double noise = static_cast<double>(NextRandom(state) % 1000) / 1000.0 - 0.5;
        c[p * Channels + i] = static_cast<std::uint16_t>(std::max(0.0, mean + noise * std::sqrt(mean)));
      }
    }
    return c;
  }();
  return counts;
}

// What the program writes as reals: time axes (running sums of a channel width) and summed decays
// less a fractional background level, so most values have six significant digits.
const std::vector<double> &TraceReals() {
  static const std::vector<double> reals = [] {
    std::vector<double> r(RealTotal);
    std::uint64_t state = 7;
    double t = 0;
    for (std::size_t i = 0; i < RealTotal; ++i) {
      if (i % 2 == 1) {
        t += 0.048828125;
        r[i] = t;
      } else {
        const double decay = 150000.0 * std::exp(-static_cast<double>(i % 512) / 90.0);
        r[i] = decay + static_cast<double>(NextRandom(state) % 1000) - 12.3456;
      }
    }
    return r;
  }();
  return reals;
}

std::uintmax_t countBytes = 0;
std::uintmax_t realBytes = 0;

void BM_StreamCounts(benchmark::State &state) {
  const auto &counts = DecayCounts();
  const std::string path = flim::bench::ScratchPath("counts.txt");
  for (auto _ : state) {
    flim::TextStream out(path, flim::OpenMode::Replace);
    for (std::size_t row = 0; row < counts.size(); row += Channels)
      out.WriteCounts(counts.data() + row, Channels, "   ").EndLine();
    if (!out.Close())
      state.SkipWithError(out.error().c_str());
  }
  countBytes = std::filesystem::file_size(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(countBytes * state.iterations()));
}

void BM_StreamReals(benchmark::State &state) {
  const auto &reals = TraceReals();
  const std::string path = flim::bench::ScratchPath("reals.txt");
  for (auto _ : state) {
    std::filesystem::remove(path); // the writer appends
    std::string reason;
    if (!flim::WriteRealList(path, reals.data(), static_cast<std::int32_t>(reals.size()), &reason))
      state.SkipWithError(reason.c_str());
  }
  realBytes = std::filesystem::file_size(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(realBytes * state.iterations()));
}

void BM_FwriteCountBytes(benchmark::State &state) {
  flim::bench::FwriteReadyBuffer(state, countBytes, "123\r\n ", "fwrite-counts");
}
void BM_FwriteRealBytes(benchmark::State &state) {
  flim::bench::FwriteReadyBuffer(state, realBytes, "123\r\n ", "fwrite-reals");
}

// The stream benchmarks come first: they tell the baselines how many bytes to write.
BENCHMARK(BM_StreamCounts)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReals)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteCountBytes)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteRealBytes)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

const flim::bench::Goal countsGoal("stream_counts_vs_fwrite",
                                   "BM_StreamCounts/iterations:1/repeats:3/real_time",
                                   "BM_FwriteCountBytes/iterations:1/repeats:3/real_time", "<=", 2.0);
const flim::bench::Goal realsGoal("stream_reals_vs_fwrite", "BM_StreamReals/iterations:1/repeats:3/real_time",
                                  "BM_FwriteRealBytes/iterations:1/repeats:3/real_time", "<=", 3.0);

} // namespace
