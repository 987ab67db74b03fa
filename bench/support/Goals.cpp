#include "support/Goals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace flim::bench {
namespace {

struct GoalEntry {
  std::string name;
  std::function<double()> value;
  std::string op;
  double limit;
};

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
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
        continue;
      const double s = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto [it, inserted] = Seconds().try_emplace(run.benchmark_name(), s);
      if (!inserted)
        it->second = std::min(it->second, s);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

bool Meets(double value, const std::string &op, double limit) {
  if (op == "<=")
    return value <= limit;
  if (op == ">=")
    return value >= limit;
  if (op == "<")
    return value < limit;
  return value > limit;
}

} // namespace

double SecondsOf(const std::string &benchmarkName) {
  auto it = Seconds().find(benchmarkName);
  return it == Seconds().end() ? -1.0 : it->second;
}

Goal::Goal(std::string name, std::string numerator, std::string denominator, std::string op, double limit) {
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

int RunBenchmarksAndGoals(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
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
