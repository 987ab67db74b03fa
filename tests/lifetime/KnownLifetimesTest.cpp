// Synthetic decays of known lifetimes, as the instrument records them (a Gaussian response of 0.2 ns
// FWHM, 80 MHz pulses whose tails reach into the next periods, 256 channels over 12.5 ns), come out at
// their lifetimes once calibrated.
#include "lifetime/Calibration.h"
#include "lifetime/Phasor.h"
#include "lifetime/PhasorMaps.h"

#include "LifetimeSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using flim::CalibrationKind;
using flim::DecayModel;

DecayModel Model(std::vector<double> lifetimes, std::vector<double> fractions = {1}, double windowNs = 12.5) {
  DecayModel m;
  m.lifetimesNs = std::move(lifetimes);
  m.fractions = std::move(fractions);
  m.windowNs = windowNs;
  return m;
}

struct Analysis {
  flim::PhasorSetup setup;
  flim::PhasorMaps maps;
};

Analysis Analyse(const CFlimImage &sample, const CFlimImage &reference, CalibrationKind kind,
                 double lifetimeNs, int bin) {
  Analysis a;
  flim::PhasorOptions options;
  options.bin = bin;
  a.setup = *flim::ResolvePhasor(sample, options);
  const flim::Result<flim::Calibration> calibration =
      flim::Calibrate(a.setup, {kind, &reference, "reference", lifetimeNs});
  EXPECT_TRUE(calibration.ok()) << calibration.error();
  if (calibration.ok())
    a.maps = flim::ComputePhasorMaps(sample, a.setup, *calibration);
  return a;
}

// The sample as measured: 10^6 photons with Poisson noise over 4 x 4 pixels of 16-bit counts, binned by 3
// so that every pixel holds the decay of the whole image; the calibration set one curve of 32-bit counts.
Analysis Measured(const DecayModel &sample, const DecayModel &reference, double referencePhotons,
                  CalibrationKind kind, std::uint32_t seed) {
  const auto image = flim::test::SyntheticImage(sample, 1e6, 4, seed);
  const auto calibration = flim::test::SyntheticCurve(reference, referencePhotons, seed + 1);
  Analysis a = Analyse(*image, *calibration, kind, reference.lifetimesNs[0], 3);
  EXPECT_EQ(a.maps.photons.front(), a.maps.photons.back()) << "every pixel holds the whole image";
  return a;
}

// The same decays without noise: what the method itself gives.
Analysis Expected(const DecayModel &sample, const DecayModel &reference, CalibrationKind kind) {
  return Analyse(*flim::test::ExpectedCurve(sample, 1e9), *flim::test::ExpectedCurve(reference, 1e9), kind,
                 reference.lifetimesNs[0], 0);
}

struct LifetimeCase {
  const char *name;
  double lifetimeNs;
  // Allowed relative errors with Poisson noise. At 10^6 photons the phase lifetime of 6 ns scatters by
  // 0.7 % (one standard deviation: its phasor, 0.32 from the origin, moves by 0.0007 across its
  // direction), so that 1 % would hold for some seeds and not for others; 2.5 % is over three.
  double phaseTolerance;
  double modulationTolerance;
};

class KnownLifetime : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(KnownLifetime, ComesOutCalibratedByScatter) {
  const LifetimeCase &c = GetParam();
  const Analysis a = Measured(Model({c.lifetimeNs}), Model({0}), 1e7, CalibrationKind::Scatter, 101);
  EXPECT_NEAR(a.maps.tauPhase[0], c.lifetimeNs, c.phaseTolerance * c.lifetimeNs);
  EXPECT_NEAR(a.maps.tauModulation[0], c.lifetimeNs, c.modulationTolerance * c.lifetimeNs);
}

TEST_P(KnownLifetime, ComesOutCalibratedByAReferenceOf4ns) {
  const LifetimeCase &c = GetParam();
  const Analysis a = Measured(Model({c.lifetimeNs}), Model({4}), 1e8, CalibrationKind::Reference, 202);
  EXPECT_NEAR(a.maps.tauPhase[0], c.lifetimeNs, c.phaseTolerance * c.lifetimeNs);
  EXPECT_NEAR(a.maps.tauModulation[0], c.lifetimeNs, c.modulationTolerance * c.lifetimeNs);
}

// Without noise the window of one laser period leaves nothing to correct but the instrument.
TEST_P(KnownLifetime, ComesOutWithinAThousandthWithoutNoise) {
  const double tau = GetParam().lifetimeNs;
  for (const Analysis &a : {Expected(Model({tau}), Model({0}), CalibrationKind::Scatter),
                            Expected(Model({tau}), Model({4}), CalibrationKind::Reference)}) {
    EXPECT_NEAR(a.maps.tauPhase[0], tau, 0.001 * tau);
    EXPECT_NEAR(a.maps.tauModulation[0], tau, 0.001 * tau);
  }
}

INSTANTIATE_TEST_SUITE_P(Decays, KnownLifetime,
                         ::testing::Values(LifetimeCase{"tau_0_5_ns", 0.5, 0.01, 0.01},
                                           LifetimeCase{"tau_1_ns", 1, 0.01, 0.01},
                                           LifetimeCase{"tau_2_5_ns", 2.5, 0.01, 0.01},
                                           LifetimeCase{"tau_4_ns", 4, 0.01, 0.01},
                                           LifetimeCase{"tau_6_ns", 6, 0.025, 0.01}),
                         [](const auto &info) { return std::string(info.param.name); });

struct MixtureCase {
  const char *name;
  double shortNs, longNs;
  double shortShare; // of the photons
};

class Mixture : public ::testing::TestWithParam<MixtureCase> {};

// Two lifetimes add their phasors weighted by their photons: the mixture lies inside the semicircle,
// on the chord between the two, at the share of the photons.
TEST_P(Mixture, LiesOnTheChordBetweenItsComponents) {
  const MixtureCase &c = GetParam();
  const Analysis a = Measured(Model({c.shortNs, c.longNs}, {c.shortShare, 1 - c.shortShare}), Model({0}), 1e7,
                              CalibrationKind::Scatter, 303);
  const flim::PhasorPoint shortOne = flim::LifetimePhasor(c.shortNs, a.setup.omega);
  const flim::PhasorPoint longOne = flim::LifetimePhasor(c.longNs, a.setup.omega);
  const double g = a.maps.g[0], s = a.maps.s[0];
  EXPECT_LT(std::hypot(g - 0.5, s), 0.5 - 0.01) << "inside the semicircle";
  // where along the chord from the long lifetime to the short one, and how far off it
  const double dg = shortOne.g - longOne.g, ds = shortOne.s - longOne.s;
  const double along = ((g - longOne.g) * dg + (s - longOne.s) * ds) / (dg * dg + ds * ds);
  const double off = std::abs((g - longOne.g) * ds - (s - longOne.s) * dg) / std::hypot(dg, ds);
  EXPECT_NEAR(along, c.shortShare, 0.01);
  EXPECT_LT(off, 0.003);
}

INSTANTIATE_TEST_SUITE_P(Decays, Mixture,
                         ::testing::Values(MixtureCase{"short_quarter", 1, 4, 0.25},
                                           MixtureCase{"half", 1, 4, 0.5},
                                           MixtureCase{"short_three_quarters", 1, 4, 0.75},
                                           MixtureCase{"far_apart", 0.5, 6, 0.5}),
                         [](const auto &info) { return std::string(info.param.name); });

// A window of 10 ns at 80 MHz cuts every decay off before the next pulse, the longer ones by more:
// a reference of 4 ns makes a decay of 4 ns right, not one of 0.5 ns.
TEST(WindowShorterThanPeriod, LeavesTheReferencesLifetimeRightAndOthersBiased) {
  const DecayModel reference = Model({4}, {1}, 10);
  const Analysis same = Expected(Model({4}, {1}, 10), reference, CalibrationKind::Reference);
  EXPECT_NEAR(same.maps.tauPhase[0], 4, 0.01 * 4);
  EXPECT_NEAR(same.maps.tauModulation[0], 4, 0.01 * 4);
  const Analysis far = Expected(Model({0.5}, {1}, 10), reference, CalibrationKind::Reference);
  EXPECT_GT(std::abs(far.maps.tauPhase[0] - 0.5), 0.05 * 0.5);
  EXPECT_GT(std::abs(far.maps.tauModulation[0] - 0.5), 0.05 * 0.5);
}

} // namespace
