/*
 * Collects timings by name and judges figures derived from them once the benchmarks are done. Goal
 * constructors add entries to one list, while the reporter and RunInTurns both fill one map of
 * seconds, so benchmark names and side names must not clash. RunBenchmarksAndGoals calls the value
 * function of each entry only after the benchmarks, because a ratio looks its names up at that
 * moment. A name without a timing turns the ratio into NaN, which is printed as not measured.
 */
#include "support/Goals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace flim::bench {
namespace {

struct GoalEntry {
  std::string name;
  // Called once, when the goal lines are printed; NaN stands for not measured.
  std::function<double()> value;
  std::string op;
  double limit;
};

// A function-local static is constructed on first use, so a Goal in another source file can
// register whatever the order of static initialisation.
std::vector<GoalEntry> &Goals() {
  static std::vector<GoalEntry> goals;
  return goals;
}

std::map<std::string, double> &Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

// Records every run while the console reporter prints as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
  // Colours only on a terminal: in a log the escape codes would stick to the goal lines.
  RecordingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      // Aggregates such as the mean of repetitions are left out, as are failed runs and those
      // without iterations, which would divide by zero.
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
        continue;
      const double s = run.real_accumulated_time / static_cast<double>(run.iterations);
      // Repetitions share a name and the fastest stays: 0.3 s and then 0.2 s leaves 0.2.
      auto [it, inserted] = Seconds().try_emplace(run.benchmark_name(), s);
      if (!inserted)
        it->second = std::min(it->second, s);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

using Clock = std::chrono::steady_clock;

constexpr int Rounds = 7;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds per call over a run of `calls` calls, preparations left out; negative when one failed.
// Without preparations the run is timed as a whole, so that the clock does not weigh on short calls.
double TimeRun(const Side &side, long calls) {
  if (!side.prepare) {
    const auto start = Clock::now();
    for (long i = 0; i < calls; ++i) {
      if (!side.call())
        return -1;
    }
    return SecondsSince(start) / static_cast<double>(calls);
  }
  double seconds = 0;
  for (long i = 0; i < calls; ++i) {
    if (!side.prepare())
      return -1;
    const auto start = Clock::now();
    if (!side.call())
      return -1;
    seconds += SecondsSince(start);
  }
  return seconds / static_cast<double>(calls);
}

// Calls until minRunSeconds of calls have passed: the number of calls of one run.
bool SizeRun(const Side &side, double minRunSeconds, long &calls) {
  calls = 0;
  // With a minimum of 0.1 s and calls of 30 ms, the fourth brings the sum to 0.12 s and calls ends
  // at 4.
  for (double seconds = 0; seconds < minRunSeconds; ++calls) {
    const double call = TimeRun(side, 1);
    if (call < 0)
      return false;
    seconds += call;
  }
  return true;
}

bool Meets(double value, const std::string &op, double limit) {
  if (op == "<=")
    return value <= limit;
  if (op == ">=")
    return value >= limit;
  if (op == "<")
    return value < limit;
  // Any other operator text counts as ">".
  return value > limit;
}

} // namespace

double SecondsOf(const std::string &name) {
  auto it = Seconds().find(name);
  return it == Seconds().end() ? -1.0 : it->second;
}

Goal::Goal(std::string name, std::string numerator, std::string denominator, std::string op, double limit) {
  // The names are captured by copy because the lookup happens long after this constructor returns.
  // 0.3 s over 0.2 s gives 1.5; a denominator of 0 gives NaN.
  auto value = [numerator, denominator] {
    const double n = SecondsOf(numerator);
    const double d = SecondsOf(denominator);
    return n < 0 || d <= 0 ? std::nan("") : n / d;
  };
  Goals().push_back({std::move(name), value, std::move(op), limit});
}

Goal::Goal(std::string name, std::function<double()> value, std::string op, double limit) {
  Goals().push_back({std::move(name), std::move(value), std::move(op), limit});
}

// Two goals are needed because an entry holds one limit: a ratio of 2.5 meets at_least and misses
// at_most.
LinearGrowthGoal::LinearGrowthGoal(const std::string &name, const std::string &twice, const std::string &once)
    : atLeast(name + "_at_least", twice, once, ">=", 1.8), atMost(name + "_at_most", twice, once, "<=", 2.3) {
}

void RunInTurns(benchmark::State &state, const std::vector<Side> &sides, double minRunSeconds) {
  for (auto _ : state) {
    std::vector<long> calls(sides.size());
    // Each side is sized before the rounds begin, so its number of calls stays the same in all of
    // them.
    for (std::size_t i = 0; i < sides.size(); ++i) {
      if (!SizeRun(sides[i], minRunSeconds, calls[i])) {
        state.SkipWithError((sides[i].name + " failed").c_str());
        return;
      }
    }
    std::vector<double> fastest(sides.size(), std::numeric_limits<double>::infinity());
    for (int round = 0; round < Rounds; ++round) {
      for (std::size_t i = 0; i < sides.size(); ++i) {
        const double seconds = TimeRun(sides[i], calls[i]);
        if (seconds < 0) {
          state.SkipWithError((sides[i].name + " failed").c_str());
          return;
        }
        fastest[i] = std::min(fastest[i], seconds);
      }
    }
    for (std::size_t i = 0; i < sides.size(); ++i) {
      // Assignment replaces the figure of an earlier run of the same side, where the reporter
      // keeps the smaller one.
      Seconds()[sides[i].name] = fastest[i];
      state.counters[sides[i].name] = fastest[i];
    }
  }
}

int RunBenchmarksAndGoals(int argc, char **argv) {
  // Initialize takes the flags it knows out of argv, so the next check sees only what is left.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // A missed goal changes only its printed line; the exit code stays 0.
  for (const GoalEntry &goal : Goals()) {
    const double value = goal.value();
    std::printf("goal %s: %.3g (target %s %g)%s\n", goal.name.c_str(), value, goal.op.c_str(), goal.limit,
                std::isnan(value)                   ? " [not measured]"
                : Meets(value, goal.op, goal.limit) ? ""
                                                    : " [missed]");
  }
  std::fflush(stdout);
  return 0;
}

} // namespace flim::bench
