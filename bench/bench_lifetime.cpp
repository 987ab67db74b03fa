// The lifetime maps of a 512 x 512 x 256 set of 16-bit counts against one pass that sums every curve
// (the intensity map), each pair measured in turns in the same run: the phasor with both apparent
// lifetimes, the same binned by 2 (5 x 5 pixels), and the mean arrival times.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "fixtures/SdtWriter.h"
#include "fixtures/SyntheticDecays.h"
#include "lifetime/Calibration.h"
#include "lifetime/Phasor.h"
#include "lifetime/PhasorMaps.h"
#include "support/BenchFiles.h"
#include "support/Goals.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using flim::bench::Side;

// Maps made again into the same storage, as the intensity map is: what a new threshold, bin size or
// harmonic costs. The first maps of a set also fault in their fresh pages (phasor_maps_new, no goal).
Side Maps(const std::string &name, const CFlimImage &set, const flim::PhasorSetup &setup,
          const flim::Calibration &calibration, flim::MapParts parts) {
  auto maps = std::make_shared<flim::PhasorMaps>();
  return {name, [&set, setup, calibration, parts, maps] {
            flim::ComputePhasorMaps(set, setup, calibration, parts, *maps);
            benchmark::DoNotOptimize(maps->photons.data());
            return maps->photons.size() == 512u * 512u;
          }};
}

Side NewMaps(const std::string &name, const CFlimImage &set, const flim::PhasorSetup &setup) {
  return {
      name, [&set, setup] {
        const flim::PhasorMaps maps = flim::ComputePhasorMaps(set, setup, flim::Calibration{}, {true, false});
        benchmark::DoNotOptimize(maps.photons.data());
        return maps.photons.size() == 512u * 512u;
      }};
}

// The instrument's response over the same window, as the scatter set of the mean arrival times.
bool LoadScatter(CFlimImage &scatter, const CFlimImage &set) {
  flim::DecayModel model;
  model.lifetimesNs = {0};
  model.windowNs = model.periodNs = set.timeWindow();
  flim::SdtContent content; // the time range of the set's file, the writer's default
  content.channels = set.channelCount();
  content.counts32 = flim::PoissonCurves32(flim::DecayShares(model), 1e7, 1, 1);
  const std::vector<std::uint8_t> bytes = flim::SdtFileBytes(content);
  flim::MemorySource source(bytes.data(), bytes.size());
  return scatter.LoadSdt(source) && scatter.channelWidth() == set.channelWidth();
}

void BM_LifetimeMapsInTurns(benchmark::State &state) {
  CFlimImage set;
  if (!set.LoadSdt(flim::bench::ScatteredCountsFile(512, 512, 256).c_str()) || set.countBits() != 16) {
    state.SkipWithError("load failed");
    return;
  }
  flim::PhasorOptions options;
  const flim::PhasorSetup setup = *flim::ResolvePhasor(set, options);
  options.bin = 2;
  const flim::PhasorSetup binned = *flim::ResolvePhasor(set, options);
  CFlimImage scatter;
  if (!LoadScatter(scatter, set)) {
    state.SkipWithError("no scatter set");
    return;
  }
  const flim::Result<flim::Calibration> calibration =
      flim::Calibrate(setup, {flim::CalibrationKind::Scatter, &scatter, "scatter", 0});
  if (!calibration) {
    state.SkipWithError(calibration.error().c_str());
    return;
  }
  flim::bench::RunInTurns(state, {{"intensity_sum",
                                   [&set] {
                                     set.ComputeIntensity(1);
                                     benchmark::DoNotOptimize(set.maxIntensity());
                                     return true;
                                   }},
                                  Maps("phasor_maps", set, setup, *calibration, {true, false}),
                                  Maps("phasor_maps_bin2", set, binned, *calibration, {true, false}),
                                  Maps("mean_arrival_maps", set, setup, *calibration, {false, true}),
                                  NewMaps("phasor_maps_new", set, setup)});
}
BENCHMARK(BM_LifetimeMapsInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// name, numerator, denominator, comparison, limit
const flim::bench::Goal kGoals[] = {
    {"phasor_lifetimes_vs_intensity_sum", "phasor_maps", "intensity_sum", "<=", 1.5},
    {"phasor_lifetimes_bin2_vs_intensity_sum", "phasor_maps_bin2", "intensity_sum", "<=", 2.5},
    {"mean_arrival_vs_intensity_sum", "mean_arrival_maps", "intensity_sum", "<=", 1.5},
};

} // namespace
