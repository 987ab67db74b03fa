#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

// Files the benchmark programs write and the baselines they measure them against.
namespace flim::bench {

// A folder of this program's own, made on first use and removed when the program ends (forked children
// leave with _exit and keep it).
const std::string &ScratchFolder();
std::string ScratchPath(const std::string &name);

// A width x height image of the given channels, counts scattered over 0..63, written into the scratch
// folder once per run.
const std::string &ScatteredCountsFile(int width, int height, int channels);

// Baseline of a writer: `bytes` bytes of a ready buffer that repeats `pattern`, written with one fwrite
// into the scratch file `name` per iteration. Skips when bytes is 0: the writer's benchmark, which
// measures the byte count, has to run first.
void FwriteReadyBuffer(benchmark::State &state, std::uintmax_t bytes, std::string_view pattern,
                       const std::string &name);

// Peak resident bytes of the program run on one argument in a child process, its output discarded;
// NaN when the program is missing or does not exit with 0.
double ChildPeakBytes(const std::string &program, const std::string &argument);

} // namespace flim::bench
