// Binning: the running box sums against sums over every square, and binned maps against the phasors of
// decays binned by hand.
#include "lifetime/Binning.h"

#include "lifetime/Calibration.h"
#include "lifetime/Phasor.h"
#include "lifetime/PhasorMaps.h"

#include "LifetimeSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace {

// bin is the reach to each side of a pixel, so the full square measures 2 * bin + 1: bin 2 sums 5
// x 5 values.
struct BoxCase {
  const char *name;
  std::size_t width, height, bin;
};

// The sum over the square around (x, y), cut at the edges, added up one value at a time.
double SquareSum(const std::vector<double> &map, const BoxCase &c, std::size_t x, std::size_t y) {
  double sum = 0;
  // Signed on purpose: x + dx goes below zero at the left edge, and an unsigned value would wrap
  // round instead of failing the test against 0.
  const auto n = static_cast<long>(c.bin);
  for (long dy = -n; dy <= n; ++dy) {
    for (long dx = -n; dx <= n; ++dx) {
      const long xx = static_cast<long>(x) + dx, yy = static_cast<long>(y) + dy;
      // Values outside the map are left out, not mirrored or repeated: with bin 1 a corner sums 4
      // values and an inner pixel 9.
      if (xx >= 0 && yy >= 0 && xx < static_cast<long>(c.width) && yy < static_cast<long>(c.height))
        sum += map[static_cast<std::size_t>(yy) * c.width + static_cast<std::size_t>(xx)];
    }
  }
  return sum;
}

class BoxSum : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxSum, IsTheSumOverEverySquare) {
  const BoxCase &c = GetParam();
  // The fixed seed gives the same maps on each run, so a failure can be repeated.
  std::mt19937 random(5);
  std::vector<double> counts(c.width * c.height), reals(c.width * c.height);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    counts[i] = static_cast<double>(random() % 70000);
    // Gives values from -2000 to just under 2096 in steps of 2^-20, so the sums also meet negative
    // numbers and fractions.
    reals[i] = std::ldexp(static_cast<double>(random()), -20) - 2000;
  }
  // BoxSum overwrites the map it is given, so it works on copies and the untouched originals go to
  // SquareSum.
  std::vector<double> binnedCounts = counts, binnedReals = reals;
  flim::BoxSum(binnedCounts, c.width, c.height, c.bin);
  flim::BoxSum(binnedReals, c.width, c.height, c.bin);
  for (std::size_t y = 0; y < c.height; ++y) {
    for (std::size_t x = 0; x < c.width; ++x) {
      const std::size_t i = y * c.width + x;
      // whole numbers add up exactly in any order
      EXPECT_EQ(binnedCounts[i], SquareSum(counts, c, x, y)) << x << "," << y;
      EXPECT_NEAR(binnedReals[i], SquareSum(reals, c, x, y), 1e-9) << x << "," << y;
    }
  }
}

// The cases go for the edges: bin 0 must leave the map as it is, a height of 3 or width of 2 with
// bin 3 cuts each square, and bin 6 on 4 x 4 gives each pixel the sum of the whole map.
INSTANTIATE_TEST_SUITE_P(Maps, BoxSum,
                         ::testing::Values(BoxCase{"bin_0", 6, 4, 0}, BoxCase{"one_pixel", 1, 1, 2},
                                           BoxCase{"bin_1", 7, 5, 1}, BoxCase{"bin_2", 9, 8, 2},
                                           BoxCase{"bin_3_wide", 20, 3, 3}, BoxCase{"bin_3_tall", 2, 17, 3},
                                           BoxCase{"bin_beyond_the_image", 4, 4, 6}),
                         [](const auto &info) { return std::string(info.param.name); });

class BinnedMaps : public ::testing::TestWithParam<int> {};

// Every map of a binned sample is the map of the decays binned curve by curve.
TEST_P(BinnedMaps, AreThoseOfTheBinnedDecays) {
  const int bin = GetParam();
  const int side = 5, channels = 32;
  std::mt19937 random(9);
  std::vector<std::uint16_t> counts(side * side * channels);
  // The first 8 of the 32 channels draw from a range fifteen times as wide, so the decays have an
  // early peak and a phasor well away from the origin.
  for (std::size_t i = 0; i < counts.size(); ++i)
    counts[i] = static_cast<std::uint16_t>(random() % (i % channels < 8 ? 3000 : 200));
  const auto sample = flim::test::Loaded(flim::test::DecayFixture(channels, 12.5, counts));
  // Nearly all the photons lie in channel 2, which gives the calibration a clear phase and so a
  // real rotation to apply.
  std::vector<std::uint16_t> scatter(channels, 1);
  scatter[2] = 5000;
  const auto reference = flim::test::Loaded(flim::test::DecayFixture(channels, 12.5, scatter));
  flim::PhasorOptions options;
  options.bin = bin;
  const flim::PhasorSetup setup = *flim::ResolvePhasor(*sample, options);
  const flim::Calibration calibration =
      *flim::Calibrate(setup, {flim::CalibrationKind::Scatter, reference.get(), "scatter", 0});
  const flim::PhasorMaps maps = flim::ComputePhasorMaps(*sample, setup, calibration);

  const double w = 2 * std::numbers::pi / 12.5, dt = sample->channelWidth();
  // a and b are the real and imaginary parts of the calibration as one complex factor. Multiplying
  // g + i s by a + i b gives a g - b s and b g + a s, the two expressions compared below.
  const double a = calibration.modulationFactor * std::cos(calibration.phaseShift);
  const double b = calibration.modulationFactor * std::sin(calibration.phaseShift);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::vector<double> decay(channels, 0);
      for (int yy = std::max(0, y - bin); yy <= std::min(side - 1, y + bin); ++yy)
        for (int xx = std::max(0, x - bin); xx <= std::min(side - 1, x + bin); ++xx)
          for (int k = 0; k < channels; ++k)
            decay[k] += counts[static_cast<std::size_t>((yy * side + xx) * channels + k)];
      double n = 0, cosine = 0, sine = 0, time = 0;
      for (int k = 0; k < channels; ++k) {
        n += decay[k];
        cosine += decay[k] * std::cos(w * k * dt);
        sine += decay[k] * std::sin(w * k * dt);
        time += decay[k] * k * dt;
      }
      const std::size_t p = static_cast<std::size_t>(y * side + x);
      // Photon numbers are sums of whole numbers and must agree exactly; the other maps go through
      // cosines and divisions and get a small margin.
      EXPECT_EQ(maps.photons[p], n);
      EXPECT_NEAR(maps.g[p], (a * cosine - b * sine) / n, 1e-12);
      EXPECT_NEAR(maps.s[p], (b * cosine + a * sine) / n, 1e-12);
      EXPECT_NEAR(maps.meanArrival[p], time / n - calibration.instrumentMeanNs, 1e-12);
    }
  }
}

// Bin 0 is the unbinned image. With bin 4 the square reaches across all 5 x 5 pixels from any of
// them, corners included, so each pixel holds the same decay.
INSTANTIATE_TEST_SUITE_P(Bins, BinnedMaps, ::testing::Values(0, 1, 2, 4),
                         [](const auto &info) { return "bin_" + std::to_string(info.param); });

} // namespace
