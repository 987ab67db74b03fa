// The mask of a freehand lasso over a 1024 x 1024 image against "Select" (the pixels above a portion of
// the peak intensity) on a data set of that size, in turns; and the lasso applied to the workbench's
// selection (mask, count and colours) against the workbench's "Select".
#include "data/FlimImage.h"
#include "view/ColourMap.h"
#include "view/Selection.h"
#include "view/Shapes.h"
#include "workbench/WorkbenchState.h"

#include "support/BenchFiles.h"
#include "support/Goals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr int Side = 1024;
constexpr int PathPoints = 4000;

// A wobbly loop round the middle, as a hand draws one, enclosing about half the image.
flim::Ring FreehandLoop() {
  const double radius = Side * std::sqrt(0.5 / std::numbers::pi);
  flim::Ring path;
  for (int i = 0; i < PathPoints; ++i) {
    const double angle = 2 * std::numbers::pi * i / PathPoints;
    const double reach = radius * (1 + 0.08 * std::sin(7 * angle) + 0.03 * std::sin(31 * angle));
    path.push_back({Side / 2.0 + reach * std::cos(angle), Side / 2.0 + reach * std::sin(angle)});
  }
  return path;
}

struct SelectBench {
  CFlimImage set;
  std::vector<std::uint8_t> mask;
  std::int32_t count = 0;
  flim::ColourMap colours;
  flim::Selection selection{mask, count, &colours};
  long double threshold = 0;

  bool Load() {
    if (!set.LoadSdt(flim::bench::ScatteredCountsFile(Side, Side, 1).c_str()))
      return false;
    set.ComputeIntensity(1);
    flim::ClearSelection(selection, set);
    threshold = flim::SelectThreshold(set.maxIntensity(), 0.7);
    return true;
  }
  // Each call starts from no selection, as a first "Select" does.
  bool Clear() {
    std::fill(mask.begin(), mask.end(), 0);
    count = 0;
    return true;
  }
  bool Select() {
    flim::SelectAbove(selection, set, threshold);
    return count > 0;
  }
};

void BM_LassoAgainstSelect(benchmark::State &state) {
  SelectBench select;
  if (!select.Load()) {
    state.SkipWithError("cannot load the data set");
    return;
  }
  const flim::Ring lasso = FreehandLoop();
  const std::size_t middle = std::size_t{Side} * (Side / 2) + Side / 2;
  flim::bench::RunInTurns(
      state, {{"lasso_mask", [&] { return flim::PolygonMask(lasso, Side, Side)[middle] == 1; }},
              {"select_above", [&] { return select.Select(); }, [&] { return select.Clear(); }}});
  const std::vector<std::uint8_t> mask = flim::PolygonMask(lasso, Side, Side);
  state.counters["covered_share"] =
      static_cast<double>(std::count(mask.begin(), mask.end(), 1)) / mask.size();
}
BENCHMARK(BM_LassoAgainstSelect)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const flim::bench::Goal lassoGoal("lasso_mask_vs_select", "lasso_mask", "select_above", "<=", 2.0);

// As the window does it: the lasso's mask made the selection through the selection functions, against
// "Select" on the same workbench, each from no selection.
void BM_LassoAppliedAgainstSelect(benchmark::State &state) {
  flim::WorkbenchState workbench;
  if (workbench.Load(flim::SetRole::Sample, flim::bench::ScatteredCountsFile(Side, Side, 1)) !=
      flim::LoadOutcome::Loaded) {
    state.SkipWithError("cannot load the data set");
    return;
  }
  const flim::Ring lasso = FreehandLoop();
  const auto clear = [&] {
    workbench.ApplyMask({}, flim::Combine::Replace);
    return workbench.selectedCount == 0;
  };
  flim::bench::RunInTurns(state, {{"lasso_applied",
                                   [&] {
                                     workbench.ApplyMask(flim::PolygonMask(lasso, Side, Side),
                                                         flim::Combine::Replace);
                                     return workbench.selectedCount > 0;
                                   },
                                   clear},
                                  {"workbench_select",
                                   [&] {
                                     workbench.SelectAbovePortion(0.7);
                                     return workbench.selectedCount > 0;
                                   },
                                   clear}});
}
BENCHMARK(BM_LassoAppliedAgainstSelect)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const flim::bench::Goal appliedGoal("lasso_applied_vs_select", "lasso_applied", "workbench_select",
                                    "<=", 2.0);

} // namespace
