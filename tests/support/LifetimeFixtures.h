#pragma once

// Files of known lifetimes for the tests of the lifetime front ends: an image whose left half decays
// with one lifetime and right half with another, and a scatter set of the same instrument.
#include "fixtures/SyntheticDecays.h"
#include "support/SdtBuilder.h"

#include <cmath>
#include <numbers>
#include <string>

namespace flim::test {

inline constexpr int LifetimeSide = 8;
inline constexpr double LifetimeWindowNs = 12.5; // 256 channels, one period at 80 MHz

inline DecayModel ModelOf(double lifetimeNs) {
  DecayModel model;
  model.lifetimesNs = {lifetimeNs};
  return model;
}

// Left half 1 ns, right half 4 ns, 20000 photons a pixel; 80 MHz stored as the laser rate.
inline SdtFixture TwoLifetimes() {
  const auto fast = PoissonCurves(DecayShares(ModelOf(1)), 20000, LifetimeSide * LifetimeSide, 11);
  const auto slow = PoissonCurves(DecayShares(ModelOf(4)), 20000, LifetimeSide * LifetimeSide, 12);
  SdtFixture f;
  f.channels = 256;
  f.timeRange = static_cast<float>(LifetimeWindowNs * 1e-9);
  for (int p = 0; p < LifetimeSide * LifetimeSide; ++p) {
    const auto &curves = p % LifetimeSide < LifetimeSide / 2 ? fast : slow;
    f.counts.insert(f.counts.end(), curves.begin() + p * 256, curves.begin() + (p + 1) * 256);
  }
  f.minSyncRate = 79.99e6f;
  f.maxSyncRate = 80.01e6f;
  return f;
}

// The instrument's response alone, one curve of many photons.
inline SdtFixture ScatterOfTwoLifetimes() {
  SdtFixture f;
  f.channels = 256;
  f.timeRange = static_cast<float>(LifetimeWindowNs * 1e-9);
  f.counts32 = PoissonCurves32(DecayShares(ModelOf(0)), 1e7, 1, 13);
  return f;
}

// The pixels of the left (1 ns) half, and "G,S" of a lifetime's point on the semicircle at 80 MHz.
inline std::vector<std::size_t> FastHalf() {
  std::vector<std::size_t> pixels;
  for (int p = 0; p < LifetimeSide * LifetimeSide; ++p)
    if (p % LifetimeSide < LifetimeSide / 2)
      pixels.push_back(static_cast<std::size_t>(p));
  return pixels;
}

inline std::pair<double, double> SemicirclePoint(double lifetimeNs) {
  const double wt = 2 * std::numbers::pi * 0.08 * lifetimeNs;
  return {1 / (1 + wt * wt), wt / (1 + wt * wt)};
}

} // namespace flim::test
