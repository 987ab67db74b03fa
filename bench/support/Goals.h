#pragma once

#include <functional>
#include <string>

// Speed goals are ratios of benchmarks measured in the same run, so that they hold on any machine.
// A benchmark program registers its goals at static initialisation and links the shared main,
// which runs the benchmarks and then prints one line per goal:
//   goal NAME: VALUE (target OP LIMIT)
namespace flim::bench {

// Seconds per iteration of the named benchmark in this run (the fastest of its repetitions),
// or a negative value when it did not run.
double SecondsOf(const std::string &benchmarkName);

struct Goal {
  // value = SecondsOf(numerator) / SecondsOf(denominator)
  Goal(std::string name, std::string numerator, std::string denominator, std::string op, double limit);
  // value computed after all benchmarks have run (memory figures, derived ratios)
  Goal(std::string name, std::function<double()> value, std::string op, double limit);
};

// Calls the main of a benchmark program with a custom entry (for Qt programs that need an application
// object first): returns the exit code.
int RunBenchmarksAndGoals(int argc, char **argv);

} // namespace flim::bench
