/*
 * Hands the arguments to the shared runner and returns its exit code.
 */
#include "support/Goals.h"

int main(int argc, char **argv) {
  return flim::bench::RunBenchmarksAndGoals(argc, argv);
}
