// Calibration by a scatter or reference set: what it measures on the set, what it applies to the
// sample, and the sets it refuses.
#include "lifetime/Calibration.h"

#include "lifetime/Phasor.h"
#include "lifetime/PhasorMaps.h"

#include "LifetimeSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace {

using flim::CalibrationKind;
using flim::test::DecayFixture;
using flim::test::Loaded;

// The counts lie curve after curve, channels values each, so their number sets the number of
// curves: 4 * 64 counts with 64 channels are four pixels.
std::unique_ptr<CFlimImage> Curves(int channels, double windowNs, std::vector<std::uint16_t> counts) {
  return Loaded(DecayFixture(channels, windowNs, std::move(counts)));
}

// EXPECT_TRUE records a failure but does not stop the test, so a default setup is returned rather
// than reading the value of a failed result.
flim::PhasorSetup WindowSetup(const CFlimImage &sample, int bin = 0) {
  flim::PhasorOptions options;
  options.bin = bin;
  const flim::Result<flim::PhasorSetup> setup = flim::ResolvePhasor(sample, options);
  EXPECT_TRUE(setup.ok()) << setup.error();
  return setup.ok() ? *setup : flim::PhasorSetup{};
}

// ---- refusals ------------------------------------------------------------------------------------------

struct RefusalCase {
  const char *name;
  CalibrationKind kind;
  int channels;
  double windowNs;
  std::uint16_t count; // every count of the set
  double lifetimeNs;
  // Passes a null pointer in place of the set; the other fields then have no part in the refusal.
  bool noSet;
  std::vector<std::string> message; // parts of it
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// The sample is the same throughout, 8 channels over 12.5 ns, and the case shapes the set around
// it. A set filled with one count is also flat, so where a case expects a wrong channel count,
// width or lifetime to be named, that reason must win over the missing modulation.
TEST_P(Refusal, SaysWhy) {
  const RefusalCase &c = GetParam();
  const auto sample = Curves(8, 12.5, std::vector<std::uint16_t>(8, 3));
  const auto reference = Curves(c.channels, c.windowNs,
                                std::vector<std::uint16_t>(static_cast<std::size_t>(c.channels), c.count));
  // The set holds only a raw pointer, so reference has to stay alive until Calibrate has returned.
  const flim::CalibrationSet set{c.kind, c.noSet ? nullptr : reference.get(), "ref.sdt", c.lifetimeNs};
  const flim::Result<flim::Calibration> calibration = flim::Calibrate(WindowSetup(*sample), set);
  // Stops here if the set was accepted, since error() below is meant for a failed result.
  ASSERT_FALSE(calibration.ok());
  for (const std::string &part : c.message)
    EXPECT_NE(calibration.error().find(part), std::string::npos) << calibration.error();
}

// NaN compares false with every number, so a plain "less than 0" check would let it through; it
// needs a case of its own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The message names the kind of set, so the channel and photon refusals are run for both scatter
// and reference. Scatter cases give 0 as lifetime, which leaves the set itself as the only ground
// for refusal.
INSTANTIATE_TEST_SUITE_P(
    Sets, Refusal,
    ::testing::Values(
        RefusalCase{"channel_count",
                    CalibrationKind::Reference,
                    4,
                    12.5,
                    1,
                    2,
                    false,
                    {"reference set has 4 time channels, the sample 8"}},
        RefusalCase{"scatter_channel_count",
                    CalibrationKind::Scatter,
                    16,
                    12.5,
                    1,
                    0,
                    false,
                    {"scatter set has 16 time channels, the sample 8"}},
        // 8 channels over 10 ns against 8 over 12.5 ns
        RefusalCase{
            "channel_width", CalibrationKind::Reference, 8, 10, 1, 2, false, {"1.25 ns", "1.5625 ns"}},
        RefusalCase{"no_photons",
                    CalibrationKind::Reference,
                    8,
                    12.5,
                    0,
                    2,
                    false,
                    {"reference set holds no photons"}},
        RefusalCase{"scatter_no_photons",
                    CalibrationKind::Scatter,
                    8,
                    12.5,
                    0,
                    0,
                    false,
                    {"scatter set holds no photons"}},
        // the same count in every channel has no modulation at all
        RefusalCase{"flat_decay", CalibrationKind::Scatter, 8, 12.5, 5, 0, false, {"no modulation"}},
        RefusalCase{"negative_lifetime",
                    CalibrationKind::Reference,
                    8,
                    12.5,
                    1,
                    -0.5,
                    false,
                    {"lifetime must be 0 ns or more", "-0.5"}},
        RefusalCase{"lifetime_not_a_number",
                    CalibrationKind::Reference,
                    8,
                    12.5,
                    1,
                    kNaN,
                    false,
                    {"lifetime must be 0 ns or more"}},
        RefusalCase{
            "no_set", CalibrationKind::Reference, 8, 12.5, 1, 2, true, {"no reference set is loaded"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- what it measures and applies -----------------------------------------------------------------------

struct KnownCase {
  const char *name;
  CalibrationKind kind;
  // The lifetime as typed, which for a scatter set is not the one the calibration works with.
  double lifetimeNs;
  // Multiplies the base frequency of one turn per 12.5 ns: about 0.503 rad/ns for 1 and 1.005 for
  // 2.
  int harmonic;
};

class OwnDecay : public ::testing::TestWithParam<KnownCase> {};

// The reference's summed decay, taken as a sample, lies where a single exponential of the reference's
// lifetime lies, and its mean arrival time after the instrument is that lifetime.
TEST_P(OwnDecay, LiesOnItsKnownPhasor) {
  const KnownCase &c = GetParam();
  const int channels = 64;
  // five curves: a 2 x 2 image and one beyond it, which counts too
  std::mt19937 random(3);
  std::vector<std::uint16_t> counts(5 * channels);
  // The first 20 channels weigh nine times as much, which gives the decay a shape and so a
  // modulation to measure. The largest count, 999 * 9 = 8991, fits into 16 bits.
  for (std::size_t i = 0; i < counts.size(); ++i)
    counts[i] = static_cast<std::uint16_t>(random() % 1000 * (i % channels < 20 ? 9 : 1));
  const auto reference = Curves(channels, 12.5, counts);
  // i % channels is the channel whichever curve a count belongs to, so this adds up all five
  // curves, just what the calibration should do with its set.
  std::vector<std::uint32_t> summed(channels, 0);
  for (std::size_t i = 0; i < counts.size(); ++i)
    summed[i % channels] += counts[i];
  const auto sample = Loaded(flim::test::DecayFixture32(channels, 12.5, summed));

  flim::PhasorOptions options;
  options.harmonic = c.harmonic;
  const flim::PhasorSetup setup = *flim::ResolvePhasor(*sample, options);
  const flim::Result<flim::Calibration> calibration =
      flim::Calibrate(setup, {c.kind, reference.get(), "reference.sdt", c.lifetimeNs});
  ASSERT_TRUE(calibration.ok()) << calibration.error();

  // The same sums worked out directly: the angle of (cosine, sine) is the phase, and its length
  // divided by the photons is the modulation.
  double photons = 0, cosine = 0, sine = 0;
  const double w = 2 * std::numbers::pi * c.harmonic / 12.5;
  for (int k = 0; k < channels; ++k) {
    photons += summed[k];
    cosine += summed[k] * std::cos(w * k * sample->channelWidth());
    sine += summed[k] * std::sin(w * k * sample->channelWidth());
  }
  EXPECT_EQ(calibration->kind, c.kind);
  EXPECT_EQ(calibration->file, "reference.sdt");
  // Equal only if the fifth curve, outside the 2 x 2 image, was counted as well.
  EXPECT_EQ(calibration->photons, photons);
  EXPECT_NEAR(calibration->phase, std::atan2(sine, cosine), 1e-12);
  EXPECT_NEAR(calibration->modulation, std::hypot(cosine, sine) / photons, 1e-12);

  const flim::PhasorMaps maps = flim::ComputePhasorMaps(*sample, setup, *calibration);
  // Uses the lifetime the calibration kept instead of c.lifetimeNs, because the two part ways when
  // a lifetime is typed with a scatter set.
  const flim::PhasorPoint known = flim::LifetimePhasor(calibration->lifetimeNs, w);
  EXPECT_NEAR(maps.g[0], known.g, 1e-12);
  EXPECT_NEAR(maps.s[0], known.s, 1e-12);
  EXPECT_NEAR(maps.meanArrival[0], calibration->lifetimeNs, 1e-12);
  // Lifetimes are compared only above 0. At 0 the modulation is 1, where a rounding error in the
  // last digits already shifts a lifetime derived from it.
  if (calibration->lifetimeNs > 0) {
    EXPECT_NEAR(maps.tauPhase[0], c.lifetimeNs, 1e-10);
    EXPECT_NEAR(maps.tauModulation[0], c.lifetimeNs, 1e-8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, OwnDecay,
    ::testing::Values(KnownCase{"scatter", CalibrationKind::Scatter, 0, 1},
                      // a lifetime typed with a scatter set does not count
                      KnownCase{"scatter_ignores_lifetime", CalibrationKind::Scatter, 3, 1},
                      KnownCase{"reference_0_7_ns", CalibrationKind::Reference, 0.7, 1},
                      KnownCase{"reference_4_ns", CalibrationKind::Reference, 4, 1},
                      KnownCase{"reference_4_ns_harmonic_2", CalibrationKind::Reference, 4, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// Compares the maps with and without calibration, pixel by pixel: one angle is added and one
// factor multiplied, whatever the pixel holds.
TEST(Calibration, RotatesAndScalesEveryPhasorAlike) {
  const int channels = 32;
  std::vector<std::uint16_t> decay(channels, 2);
  decay[3] = 400;
  decay[4] = 150;
  const auto reference = Curves(channels, 12.5, decay);
  // Pixel p has 300 extra counts in channel p on top of an uneven background, so the nine phasors
  // point in different directions and the rotation is tried on each.
  flim::test::SdtFixture image = flim::test::ImageFixture(3, 3, channels, [](int p, int k) {
    return static_cast<std::uint16_t>((p * 37 + k * 11) % 50 + (k == p ? 300 : 0));
  });
  // This field is in seconds, unlike the nanoseconds used elsewhere here. It must give the same
  // window as the reference, because a set with another channel width is refused.
  image.timeRange = 12.5e-9f;
  const auto sample = Loaded(image);
  const flim::PhasorSetup setup = WindowSetup(*sample);
  const flim::Calibration calibration =
      *flim::Calibrate(setup, {CalibrationKind::Reference, reference.get(), "r", 1.5});
  // A default Calibration turns and scales nothing, so these are the phasors as measured.
  const flim::PhasorMaps raw = flim::ComputePhasorMaps(*sample, setup, flim::Calibration{});
  const flim::PhasorMaps calibrated = flim::ComputePhasorMaps(*sample, setup, calibration);
  for (std::size_t p = 0; p < 9; ++p) {
    // Works in polar form, unlike a product of complex numbers, and so checks it independently. A
    // phase beyond a full turn does no harm, as cosine and sine repeat.
    const double phase = std::atan2(raw.s[p], raw.g[p]) + calibration.phaseShift;
    const double modulation = std::hypot(raw.g[p], raw.s[p]) * calibration.modulationFactor;
    EXPECT_NEAR(calibrated.g[p], modulation * std::cos(phase), 1e-12) << "pixel " << p;
    EXPECT_NEAR(calibrated.s[p], modulation * std::sin(phase), 1e-12) << "pixel " << p;
  }
  const flim::PhasorPoint known = flim::LifetimePhasor(1.5, setup.omega);
  // The shift is the phase the lifetime should have minus the one measured, and the factor the
  // same as a ratio: a set measured at modulation 0.8 that should show 0.6 gives 0.75.
  EXPECT_NEAR(calibration.phaseShift, std::atan2(known.s, known.g) - calibration.phase, 1e-12);
  EXPECT_NEAR(calibration.modulationFactor, std::hypot(known.g, known.s) / calibration.modulation, 1e-12);
}

// A null set is fine for this kind, while Reference refuses it. The neutral values are a shift of
// 0 and a factor of 1, since a factor of 0 would wipe out each phasor.
TEST(Calibration, OfKindNoneAppliesNothing) {
  const auto sample = Curves(8, 12.5, {0, 5, 9, 4, 2, 1, 0, 0});
  const flim::Result<flim::Calibration> none =
      flim::Calibrate(WindowSetup(*sample), {CalibrationKind::None, nullptr, "", 0});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none->kind, CalibrationKind::None);
  EXPECT_EQ(none->phaseShift, 0);
  EXPECT_EQ(none->modulationFactor, 1);
}

// ---- the mean arrival time ----------------------------------------------------------------------------

struct ArrivalCase {
  const char *name;
  CalibrationKind kind;
  double lifetimeNs;
};

class MeanArrival : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(MeanArrival, CountsFromTheInstrumentsOwn) {
  const ArrivalCase &c = GetParam();
  // the instrument's photons all in channel 10; 64 channels of 0.25 ns
  std::vector<std::uint16_t> scatter(64, 0);
  // Puts the mean arrival of the set at 10 * 0.25 = 2.5 ns.
  scatter[10] = 500;
  const auto reference = Curves(64, 16, scatter);
  // pixel 0: channel 30; 1: channels 20 and 40 alike; 2: no photons; 3: channel 10
  std::vector<std::uint16_t> counts(4 * 64, 0);
  counts[30] = 7;
  // Equal counts in channels 20 and 40 average to channel 30, so pixel 1 must give the same time
  // as pixel 0 although it has no photon there.
  counts[64 + 20] = counts[64 + 40] = 3;
  counts[3 * 64 + 10] = 1;
  const auto sample = Curves(64, 16, counts);
  const flim::PhasorSetup setup = WindowSetup(*sample);
  const flim::Result<flim::Calibration> calibration =
      flim::Calibrate(setup, {c.kind, reference.get(), "ref", c.lifetimeNs});
  ASSERT_TRUE(calibration.ok()) << calibration.error();
  // a reference of lifetime T has arrived T after the instrument
  const double instrument = 10 * 0.25 - c.lifetimeNs;
  EXPECT_DOUBLE_EQ(calibration->instrumentMeanNs, instrument);
  const flim::PhasorMaps maps = flim::ComputePhasorMaps(*sample, setup, *calibration);
  EXPECT_DOUBLE_EQ(maps.meanArrival[0], 30 * 0.25 - instrument);
  EXPECT_DOUBLE_EQ(maps.meanArrival[1], 30 * 0.25 - instrument);
  // Without photons there is no mean, and the map says so with NaN, not 0, which would pass for a
  // real time. It takes isnan, because NaN is not equal even to itself.
  EXPECT_TRUE(std::isnan(maps.meanArrival[2]));
  // Photons in the same channel as the set's come out at the set's own lifetime: 0 for scatter,
  // 0.5 ns for the reference.
  EXPECT_DOUBLE_EQ(maps.meanArrival[3], 10 * 0.25 - instrument);
}

INSTANTIATE_TEST_SUITE_P(Sets, MeanArrival,
                         ::testing::Values(ArrivalCase{"scatter", CalibrationKind::Scatter, 0},
                                           ArrivalCase{"reference", CalibrationKind::Reference, 0.5}),
                         [](const auto &info) { return std::string(info.param.name); });

// With no instrument time to count from, the map still has one entry per pixel, but it is NaN. The
// phasor does not depend on that time and stays a number.
TEST(MeanArrival, IsNoneWithoutCalibration) {
  const auto sample = Curves(8, 12.5, {0, 5, 9, 4, 2, 1, 0, 0});
  const flim::PhasorMaps maps = flim::ComputePhasorMaps(*sample, WindowSetup(*sample), flim::Calibration{});
  ASSERT_EQ(maps.meanArrival.size(), 1u);
  EXPECT_TRUE(std::isnan(maps.meanArrival[0]));
  EXPECT_FALSE(std::isnan(maps.g[0]));
}

// The last argument of ComputePhasorMaps picks the parts, first the phasor with its lifetimes,
// then the mean arrival. A part not asked for is an empty vector, unlike a map of NaN, so callers
// must check the size before indexing.
TEST(MapParts, LeaveOutWhatIsNotAskedFor) {
  const auto sample = Curves(8, 12.5, {0, 5, 9, 4, 2, 1, 0, 0});
  const flim::PhasorSetup setup = WindowSetup(*sample);
  // The sample serves as its own scatter set, which is enough here: the test only needs a
  // calibration that makes the arrival map a number.
  const flim::Calibration calibration =
      *flim::Calibrate(setup, {CalibrationKind::Scatter, sample.get(), "s", 0});
  const flim::PhasorMaps all = flim::ComputePhasorMaps(*sample, setup, calibration);
  const flim::PhasorMaps arrival = flim::ComputePhasorMaps(*sample, setup, calibration, {false, true});
  const flim::PhasorMaps phasor = flim::ComputePhasorMaps(*sample, setup, calibration, {true, false});
  EXPECT_TRUE(arrival.g.empty() && arrival.s.empty() && arrival.tauPhase.empty() &&
              arrival.tauModulation.empty());
  // Leaving a part out must not change the others, so whole vectors are compared exactly. A NaN on
  // both sides would count as a difference.
  EXPECT_EQ(arrival.meanArrival, all.meanArrival);
  EXPECT_TRUE(phasor.meanArrival.empty());
  EXPECT_EQ(phasor.g, all.g);
  EXPECT_EQ(phasor.tauModulation, all.tauModulation);
}

} // namespace
