#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// Speed goals are ratios of figures measured in the same run, so that they hold on any machine.
// A benchmark program registers its goals at static initialisation and links the shared main,
// which runs the benchmarks and then prints one line per goal:
//   goal NAME: VALUE (target OP LIMIT)
namespace flim::bench {

// Seconds of one call of the named side (RunInTurns), or per iteration of the named benchmark in this
// run (the fastest of its repetitions); a negative value when it did not run.
double SecondsOf(const std::string &name);

struct Goal {
  // value = SecondsOf(numerator) / SecondsOf(denominator)
  Goal(std::string name, std::string numerator, std::string denominator, std::string op, double limit);
  // value computed after all benchmarks have run (memory figures, derived ratios)
  Goal(std::string name, std::function<double()> value, std::string op, double limit);
};

// Linear growth: twice the data takes 1.8 to 2.3 times as long as once. Prints NAME_at_least and
// NAME_at_most.
struct LinearGrowthGoal {
  LinearGrowthGoal(const std::string &name, const std::string &twice, const std::string &once);
  Goal atLeast;
  Goal atMost;
};

// One side of a goal: a call of the work it measures, false when the work failed, and what has to
// happen before each call without being timed (removing the file that the last call wrote).
struct Side {
  std::string name;
  std::function<bool()> call;
  std::function<bool()> prepare = nullptr;
};

// Runs the sides in turns, A B A B ... (or A B C ...), 7 runs each, inside a benchmark
// registered with ->Iterations(1) whose body first builds what the sides work on. Afterwards
// SecondsOf(side name) answers the fastest run of each side: a slow spell of a shared machine (page
// cache write-back, another job) then falls on both sides of a ratio instead of deciding it. A run
// repeats its side's call until its calls last minRunSeconds; sizing the runs also warms each side
// (caches, fresh pages). A failed call skips the benchmark with the side's name and records nothing.
void RunInTurns(benchmark::State &state, const std::vector<Side> &sides, double minRunSeconds = 0.1);

// Calls the main of a benchmark program with a custom entry (for Qt programs that need an application
// object first): returns the exit code.
int RunBenchmarksAndGoals(int argc, char **argv);

} // namespace flim::bench
