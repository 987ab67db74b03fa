#pragma once

// Data sets for the lifetime tests, built in code: counts of any width, a time window, laser rates.
#include "data/FlimImage.h"
#include "fixtures/SyntheticDecays.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace flim::test {

// A fixture of curves of `channels` counts over windowNs (the file stores seconds as a float).
inline SdtFixture DecayFixture(int channels, double windowNs, std::vector<std::uint16_t> counts) {
  SdtFixture f;
  f.channels = channels;
  f.timeRange = static_cast<float>(windowNs * 1e-9);
  f.counts = std::move(counts);
  return f;
}

inline SdtFixture DecayFixture32(int channels, double windowNs, std::vector<std::uint32_t> counts) {
  SdtFixture f = DecayFixture(channels, windowNs, {});
  f.counts32 = std::move(counts);
  return f;
}

// The set of a fixture, or a failed test.
inline std::unique_ptr<CFlimImage> Loaded(const SdtFixture &fixture) {
  auto set = std::make_unique<CFlimImage>();
  EXPECT_TRUE(LoadFixture(*set, fixture)) << set->loadError();
  return set;
}

// side x side pixels of the model's decay, photons spread evenly over them, 16-bit counts.
inline std::unique_ptr<CFlimImage> SyntheticImage(const DecayModel &model, double photons, int side,
                                                  std::uint32_t seed) {
  return Loaded(DecayFixture(model.channels, model.windowNs,
                             PoissonCurves(DecayShares(model), photons / (side * side), side * side, seed)));
}

// One curve of the model's decay in 32-bit counts.
inline std::unique_ptr<CFlimImage> SyntheticCurve(const DecayModel &model, double photons,
                                                  std::uint32_t seed) {
  return Loaded(
      DecayFixture32(model.channels, model.windowNs, PoissonCurves32(DecayShares(model), photons, 1, seed)));
}

// One curve of the model's expected counts, rounded, without noise: 32-bit counts.
inline std::unique_ptr<CFlimImage> ExpectedCurve(const DecayModel &model, double photons) {
  std::vector<std::uint32_t> counts;
  for (const double share : DecayShares(model))
    counts.push_back(static_cast<std::uint32_t>(std::lround(share * photons)));
  return Loaded(DecayFixture32(model.channels, model.windowNs, counts));
}

} // namespace flim::test
