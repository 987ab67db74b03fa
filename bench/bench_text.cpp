// Speed of the text output stream against the disk: the same number of bytes written from a ready
// buffer with fwrite, in turns with the stream, is the baseline of its goal.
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

bool StreamCounts(const std::string &path) {
  const auto &counts = DecayCounts();
  flim::TextStream out(path, flim::OpenMode::Replace);
  for (std::size_t row = 0; row < counts.size(); row += Channels)
    out.WriteCounts(counts.data() + row, Channels, "   ").EndLine();
  return out.Close().ok();
}

// Rows of counts against fwrite of as many bytes, in turns; the first stream tells the byte count.
void BM_StreamCountsInTurns(benchmark::State &state) {
  const std::string path = flim::bench::ScratchPath("counts.txt");
  if (!StreamCounts(path)) {
    state.SkipWithError("stream failed");
    return;
  }
  const std::uintmax_t bytes = std::filesystem::file_size(path);
  flim::bench::RunInTurns(
      state, {{"stream_counts", [&] { return StreamCounts(path); }, flim::bench::RemoveFile(path)},
              flim::bench::FwriteReadyBuffer("fwrite_counts", bytes, "123\r\n ", "fwrite-counts")});
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StreamCountsInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Information only: the program writes a few thousand reals per file, where their speed does not tell.
void BM_StreamReals(benchmark::State &state) {
  const auto &reals = TraceReals();
  const std::string path = flim::bench::ScratchPath("reals.txt");
  for (auto _ : state) {
    std::filesystem::remove(path); // the writer appends
    if (const flim::Status written =
            flim::WriteRealList(path, reals.data(), static_cast<std::int32_t>(reals.size()));
        !written)
      state.SkipWithError(written.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size(path) * state.iterations()));
}
BENCHMARK(BM_StreamReals)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

const flim::bench::Goal countsGoal("stream_counts_vs_fwrite", "stream_counts", "fwrite_counts", "<=", 2.0);

} // namespace
