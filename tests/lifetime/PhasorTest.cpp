// The phasor of every pixel against sums written out in the test, the frequency it is taken at, and the
// refusals of bad settings.
#include "lifetime/Phasor.h"

#include "lifetime/Calibration.h"
#include "lifetime/CurveSums.h"
#include "lifetime/PhasorMaps.h"

#include "LifetimeSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace {

using flim::FrequencySource;
using flim::PhasorOptions;
using flim::test::DecayFixture;
using flim::test::Loaded;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Counts spread over the whole 16-bit range, some pixels bright enough to pass 2^24 in a sum.
std::vector<std::uint16_t> RandomCounts(int pixels, int channels, std::uint32_t seed) {
  // The generator's sequence for a seed is fixed by the C++ standard, and taking remainders
  // instead of a library distribution keeps the counts the same on every platform.
  std::mt19937 random(seed);
  std::vector<std::uint16_t> counts(static_cast<std::size_t>(pixels) * channels);
  // i / channels is the pixel, so pixels 0, 3, 6 and so on draw from 0 to 65535 and the others
  // from 0 to 39. At 1024 channels a bright pixel sums to about 33.5 million; above 2^24 =
  // 16777216 a float no longer holds every whole number, so sums kept in floats would show.
  for (std::size_t i = 0; i < counts.size(); ++i)
    counts[i] = static_cast<std::uint16_t>(i / channels % 3 == 0 ? random() % 65536 : random() % 40);
  return counts;
}

// ---- the laser rate stored in the file -------------------------------------------------------------

struct RateCase {
  // The two sync rates of a file in Hz, and whether they make a laser rate.
  const char *name;
  float minHz;
  float maxHz;
  bool valid;
};

class LaserRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(LaserRate, IsTheMeanOfPlausibleRatesOnly) {
  const RateCase &c = GetParam();
  const std::optional<double> mhz = flim::LaserRateMhz(c.minHz, c.maxHz);
  ASSERT_EQ(mhz.has_value(), c.valid);
  if (c.valid) {
    // The mean in MHz, with one rate widened so that the sum is taken in double.
    EXPECT_DOUBLE_EQ(*mhz, (static_cast<double>(c.minHz) + c.maxHz) / 2e6);
  }
}

const float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
const float kFloatInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Rates, LaserRate,
    ::testing::Values(
        RateCase{"equal", 80e6f, 80e6f, true}, RateCase{"spread_within_1_percent", 79.3e6f, 80e6f, true},
        RateCase{"spread_beyond_1_percent", 79.1e6f, 80e6f, false},
        RateCase{"min_above_max_within", 80e6f, 79.5e6f, true}, RateCase{"lowest_rate", 1e5f, 1e5f, true},
        RateCase{"below_lowest", 0.99e5f, 0.99e5f, false}, RateCase{"highest_rate", 1e10f, 1e10f, true},
        RateCase{"above_highest", 1.01e10f, 1.01e10f, false}, RateCase{"zero", 0, 0, false},
        RateCase{"negative", -80e6f, -80e6f, false}, RateCase{"one_zero", 0, 80e6f, false},
        RateCase{"nan", kFloatNaN, 80e6f, false}, RateCase{"infinite", kFloatInf, kFloatInf, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LaserRateOfSet, IsReadFromTheDescription) {
  flim::test::SdtFixture f = DecayFixture(4, 12.5, {1, 2, 3, 4});
  // Two different rates, so that the mean shows both fields are read; they lie 0.25 percent apart,
  // within the spread allowed.
  f.minSyncRate = 79.9e6f;
  f.maxSyncRate = 80.1e6f;
  const auto set = Loaded(f);
  ASSERT_TRUE(flim::LaserRateMhz(*set).has_value());
  EXPECT_DOUBLE_EQ(*flim::LaserRateMhz(*set), (static_cast<double>(79.9e6f) + 80.1e6f) / 2e6);
}

// ---- the frequency and the refusals ----------------------------------------------------------------

struct OptionsCase {
  // One set of options with either the frequency they lead to or the refusal. With a failure text
  // the expected frequency is not looked at.
  const char *name;
  PhasorOptions options;
  float syncHz;        // both sync rates of the file
  double frequencyMhz; // expected; 0: the window's, 1000 / (channels x width)
  const char *failure; // part of the message, or empty
};

class Resolve : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(Resolve, GivesTheFrequencyOrTheReason) {
  const OptionsCase &c = GetParam();
  flim::test::SdtFixture f = DecayFixture(256, 12.5, std::vector<std::uint16_t>(256, 1));
  f.minSyncRate = f.maxSyncRate = c.syncHz;
  const auto set = Loaded(f);
  const flim::Result<flim::PhasorSetup> setup = flim::ResolvePhasor(*set, c.options);
  // Part of the message is enough, so its wording around that part may change.
  if (*c.failure != '\0') {
    ASSERT_FALSE(setup.ok());
    EXPECT_NE(setup.error().find(c.failure), std::string::npos) << setup.error();
    return;
  }
  ASSERT_TRUE(setup.ok()) << setup.error();
  // The window's frequency comes from the loaded channel width, since the window has passed
  // through a float on its way.
  const double mhz = c.frequencyMhz > 0 ? c.frequencyMhz : 1000 / (256 * set->channelWidth());
  EXPECT_DOUBLE_EQ(setup->frequencyMhz, mhz);
  EXPECT_EQ(setup->source, c.options.frequency);
  // omega is in radians per ns and includes the harmonic, while frequencyMhz stays that of the
  // first harmonic. 80 MHz at harmonic 1 gives 2 pi x 80 / 1000 = 0.503.
  EXPECT_NEAR(setup->omega, 2 * std::numbers::pi * c.options.harmonic * mhz / 1000, 1e-15);
}

// Builds options in one expression for the tables of cases. Left alone, the arguments mean first
// harmonic, no binning and a threshold of one photon. typedMhz counts only for the Typed source:
// the window cases pass with 0 there.
PhasorOptions Options(FrequencySource source, double typedMhz = 0, int harmonic = 1, int bin = 0,
                      double minPhotons = 1) {
  PhasorOptions o;
  o.frequency = source;
  o.typedMhz = typedMhz;
  o.harmonic = harmonic;
  o.bin = bin;
  o.minPhotons = minPhotons;
  return o;
}

// NaN makes every ordered comparison false, so a check for "0 or less" alone would let it through;
// it is listed for both the typed frequency and the threshold. Infinity is above 0 and still has
// to be refused.
INSTANTIATE_TEST_SUITE_P(
    Options, Resolve,
    ::testing::Values(
        OptionsCase{"window", Options(FrequencySource::Window), 0, 0, ""},
        OptionsCase{"window_second_harmonic", Options(FrequencySource::Window, 0, 2), 0, 0, ""},
        OptionsCase{"file", Options(FrequencySource::File), 80e6f, static_cast<double>(80e6f) / 1e6, ""},
        OptionsCase{"typed", Options(FrequencySource::Typed, 75.5, 3), 0, 75.5, ""},
        OptionsCase{"file_without_rate", Options(FrequencySource::File), 0, 0,
                    "no valid laser repetition rate"},
        OptionsCase{"file_with_garbage_rate", Options(FrequencySource::File), 3e12f, 0,
                    "no valid laser repetition rate"},
        OptionsCase{"harmonic_0", Options(FrequencySource::Window, 0, 0), 0, 0, "harmonic must be 1 or more"},
        OptionsCase{"harmonic_negative", Options(FrequencySource::Window, 0, -2), 0, 0,
                    "harmonic must be 1 or more"},
        OptionsCase{"typed_zero", Options(FrequencySource::Typed, 0), 0, 0, "frequency must be above 0 MHz"},
        OptionsCase{"typed_negative", Options(FrequencySource::Typed, -80), 0, 0,
                    "frequency must be above 0 MHz"},
        OptionsCase{"typed_nan", Options(FrequencySource::Typed, kNaN), 0, 0,
                    "frequency must be above 0 MHz"},
        OptionsCase{"typed_infinite", Options(FrequencySource::Typed, kInf), 0, 0,
                    "frequency must be above 0 MHz"},
        OptionsCase{"bin_negative", Options(FrequencySource::Window, 0, 1, -1), 0, 0,
                    "bin size must be 0 or more"},
        OptionsCase{"threshold_nan", Options(FrequencySource::Window, 0, 1, 0, kNaN), 0, 0,
                    "photon threshold must be a number"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the uncalibrated phasor against a direct sum ----------------------------------------------------

struct SumCase {
  const char *name;
  int channels;
  PhasorOptions options;
  bool wide; // 32-bit counts
};

class DirectSum : public ::testing::TestWithParam<SumCase> {};

// Works out frequency, angle and sums anew from the counts, taking only the channel width from the
// set, so that a mistake in ResolvePhasor or ComputePhasorMaps cannot cancel itself out.
TEST_P(DirectSum, GivesEveryPixelsPhasor) {
  const SumCase &c = GetParam();
  const int side = 6;
  const std::vector<std::uint16_t> narrow = RandomCounts(side * side, c.channels, 7);
  // The direct sum reads this copy in both cases; for a narrow set it equals the 16-bit counts
  // that are loaded.
  std::vector<std::uint32_t> counts(narrow.begin(), narrow.end());
  // counts beyond 16 bits keep the set in 32 bits
  for (std::size_t i = 0; c.wide && i < counts.size(); i += 5)
    counts[i] += 100000;
  const auto set = Loaded(c.wide ? flim::test::DecayFixture32(c.channels, 12.5, counts)
                                 : DecayFixture(c.channels, 12.5, narrow));
  // Makes sure the case runs on the count width it is meant for.
  ASSERT_EQ(set->countBits(), c.wide ? 32 : 16);
  const flim::Result<flim::PhasorSetup> setup = flim::ResolvePhasor(*set, c.options);
  ASSERT_TRUE(setup.ok()) << setup.error();
  const flim::PhasorMaps maps = flim::ComputePhasorMaps(*set, *setup, flim::Calibration{});
  const double dt = set->channelWidth();
  const double mhz =
      c.options.frequency == FrequencySource::Typed ? c.options.typedMhz : 1000 / (c.channels * dt);
  const double w = 2 * std::numbers::pi * c.options.harmonic * mhz / 1000;
  ASSERT_EQ(maps.g.size(), static_cast<std::size_t>(side * side));
  for (int p = 0; p < side * side; ++p) {
    // g and s are the means of cos(w t) and sin(w t) over the photons, with channel k at the time
    // k x dt, its start and not its middle.
    double n = 0, cosine = 0, sine = 0;
    for (int k = 0; k < c.channels; ++k) {
      const double count = counts[static_cast<std::size_t>(p * c.channels + k)];
      n += count;
      cosine += count * std::cos(w * k * dt);
      sine += count * std::sin(w * k * dt);
    }
    // Whole numbers far below 2^53 add up exactly in double, so the photons need no tolerance as g
    // and s do.
    EXPECT_EQ(maps.photons[p], n) << "pixel " << p;
    EXPECT_NEAR(maps.g[p], cosine / n, 1e-12) << "pixel " << p;
    EXPECT_NEAR(maps.s[p], sine / n, 1e-12) << "pixel " << p;
  }
}

// The window cases turn through a whole number of periods over the channels, here with even, odd
// and very small channel counts. A typed frequency need not: 57 MHz at harmonic 2 makes 2 x 57 x
// 12.5 / 1000 = 1.425 turns. The wide cases repeat both kinds with 32-bit counts.
INSTANTIATE_TEST_SUITE_P(
    Sums, DirectSum,
    ::testing::Values(SumCase{"window_256", 256, Options(FrequencySource::Window), false},
                      SumCase{"window_256_harmonic_2", 256, Options(FrequencySource::Window, 0, 2), false},
                      SumCase{"window_256_harmonic_3", 256, Options(FrequencySource::Window, 0, 3), false},
                      SumCase{"window_odd_channels", 255, Options(FrequencySource::Window), false},
                      SumCase{"window_few_channels", 6, Options(FrequencySource::Window), false},
                      SumCase{"window_not_whole_steps", 72, Options(FrequencySource::Window), false},
                      SumCase{"typed_80", 256, Options(FrequencySource::Typed, 80), false},
                      SumCase{"typed_57_harmonic_2", 100, Options(FrequencySource::Typed, 57, 2), false},
                      SumCase{"wide_window", 256, Options(FrequencySource::Window), true},
                      SumCase{"wide_typed", 64, Options(FrequencySource::Typed, 93), true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- both kernels give the same sums -----------------------------------------------------------------

// photons, cosine, sine and moment sums of `pixels` curves from `first`; NaN where not asked for.
struct KernelSums {
  std::vector<double> sums[4];
};

// Runs one kernel on part of a set. Element 0 of each result belongs to curve `first`, not to
// curve 0.
KernelSums RunKernel(const CFlimImage &set, std::size_t first, std::size_t pixels,
                     const flim::ChannelTables &tables, flim::SumsKernel kernel, bool phasor, bool moment) {
  KernelSums k;
  // NaN goes in beforehand, so that a sum written without being asked for can be told from one
  // left alone.
  for (std::vector<double> &v : k.sums)
    v.assign(pixels, kNaN);
  // A null pointer stands for a sum that is not wanted; the photons are always asked for.
  flim::SumCurves(set, first, pixels, tables,
                  {k.sums[0].data(), phasor ? k.sums[1].data() : nullptr, phasor ? k.sums[2].data() : nullptr,
                   moment ? k.sums[3].data() : nullptr},
                  kernel);
  return k;
}

// The four sums written out with the same tables.
KernelSums PlainSums(const std::vector<std::uint16_t> &counts, int pixels, int channels,
                     const flim::ChannelTables &tables) {
  // Uses no folding and no vector code, only the tables the kernels get, so a difference lies in
  // the summing and not in the cosines.
  KernelSums k;
  for (std::vector<double> &v : k.sums)
    v.assign(static_cast<std::size_t>(pixels), 0);
  for (int p = 0; p < pixels; ++p) {
    for (int c = 0; c < channels; ++c) {
      const double f = counts[static_cast<std::size_t>(p * channels + c)];
      k.sums[0][p] += f;
      k.sums[1][p] += f * tables.cosine[c];
      k.sums[2][p] += f * tables.sine[c];
      // The moment weighs a count with its channel number, not with a time in ns, and so stays a
      // whole number.
      k.sums[3][p] += f * c;
    }
  }
  return k;
}

class Kernels : public ::testing::TestWithParam<int> {};

// Compares the portable and the vector kernel with the plain sums for each mix of table, requested
// sums and first curve. Without AVX2 and FMA the whole test is skipped, the portable kernel
// included.
TEST_P(Kernels, AgreeWithPlainSums) {
  if (!flim::VectorKernelAvailable())
    GTEST_SKIP() << "this processor has no AVX2 and FMA";
  const int channels = GetParam();
  const int pixels = 9;
  const std::vector<std::uint16_t> counts = RandomCounts(pixels, channels, 11);
  const auto set = Loaded(DecayFixture(channels, 10, counts));
  // folded at one period per window, unfolded at a typed frequency
  for (const FrequencySource source : {FrequencySource::Window, FrequencySource::Typed}) {
    // The 81 MHz matter to the typed source alone: over the 10 ns window they make 0.81 of a turn,
    // so the table does not close on itself.
    const flim::ChannelTables tables = flim::TablesFor(*flim::ResolvePhasor(*set, Options(source, 81)));
    const KernelSums want = PlainSums(counts, pixels, channels, tables);
    for (const flim::SumsKernel kernel : {flim::SumsKernel::Portable, flim::SumsKernel::Vector}) {
      // Phasor and moment together, then each alone, since a kernel may take another path when a
      // sum is left out.
      for (const auto &[phasor, moment] : {std::pair{true, true}, {true, false}, {false, true}}) {
        // from the fourth curve on too, which starts elsewhere in the counts
        for (const int first : {0, 3}) {
          const KernelSums got = RunKernel(*set, first, pixels - first, tables, kernel, phasor, moment);
          for (int p = first; p < pixels; ++p) {
            // Results count from `first`, the plain sums from curve 0.
            const std::size_t i = static_cast<std::size_t>(p - first);
            // integers below 2^53: exact in any order
            EXPECT_EQ(got.sums[0][i], want.sums[0][p]) << "pixel " << p;
            if (moment) {
              // Exact as well: even 1024 full channels give 65535 x 523776, about 3.4e10.
              EXPECT_EQ(got.sums[3][i], want.sums[3][p]) << "pixel " << p;
            } else {
              EXPECT_TRUE(std::isnan(got.sums[3][i])) << "pixel " << p << ": not asked for";
            }
            if (phasor) {
              // The tolerance grows with the photons and not with the sum itself. Positive and
              // negative terms can cancel to a cosine sum near 0, while the rounding error still
              // follows the size of what was added.
              EXPECT_NEAR(got.sums[1][i], want.sums[1][p], 1e-12 * want.sums[0][p]) << "pixel " << p;
              EXPECT_NEAR(got.sums[2][i], want.sums[2][p], 1e-12 * want.sums[0][p]) << "pixel " << p;
            } else {
              EXPECT_TRUE(std::isnan(got.sums[1][i]) && std::isnan(got.sums[2][i])) << "pixel " << p;
            }
          }
        }
      }
    }
  }
}

// An AVX2 register holds 16 counts of 16 bits. The sizes lie below, at and around 16 and 32, so
// that whole registers, leftover channels and curves shorter than one register all occur.
INSTANTIATE_TEST_SUITE_P(Channels, Kernels,
                         ::testing::Values(1, 2, 15, 16, 31, 32, 33, 34, 64, 100, 256, 1024),
                         [](const auto &info) { return "channels_" + std::to_string(info.param); });

// ---- pixels without a phasor -------------------------------------------------------------------------

TEST(PhotonThreshold, LeavesDimmerPixelsWithoutPhasorOrLifetimes) {
  // pixel p holds p photons in channel 1
  const auto set = Loaded(flim::test::ImageFixture(3, 3, 4, [](int p, int c) { return c == 1 ? p : 0; }));
  // Whole and fractional thresholds: at 4.0 the pixel with 4 photons still counts, at 4.5 the
  // first to count is the one with 5.
  for (const double threshold : {0.0, 1.0, 4.0, 4.5}) {
    const flim::PhasorSetup setup =
        *flim::ResolvePhasor(*set, Options(FrequencySource::Window, 0, 1, 0, threshold));
    const flim::PhasorMaps maps = flim::ComputePhasorMaps(*set, setup, flim::Calibration{});
    for (int p = 0; p < 9; ++p) {
      // A pixel without photons has no phasor even at threshold 0, as its sums would be divided by
      // 0.
      const bool counted = p > 0 && p >= threshold;
      // The photons are reported for dim pixels too; the threshold blanks only what is derived
      // from them.
      EXPECT_EQ(maps.photons[p], p);
      EXPECT_EQ(!std::isnan(maps.g[p]), counted) << "threshold " << threshold << " pixel " << p;
      EXPECT_EQ(!std::isnan(maps.s[p]), counted) << "threshold " << threshold << " pixel " << p;
      // channel 1 of 4 at one period per window: a quarter period, (0, 1)
      if (counted) {
        EXPECT_NEAR(maps.g[p], 0, 1e-15);
        EXPECT_NEAR(maps.s[p], 1, 1e-15);
      }
    }
  }
}

TEST(ImagePixels, LeaveOutTheCurvesBeyondTheSquare) {
  // five curves: a 2 x 2 image and one curve beyond it, much brighter than the rest
  const auto set =
      Loaded(flim::test::ImageFixture(5, 1, 4, [](int p, int c) { return p == 4 ? 9000 : p + c; }));
  // Five curves fill a square of side 2, the largest whose 4 pixels they cover.
  ASSERT_EQ(set->width(), 2);
  // With bin 1 a pixel also takes in its direct neighbours. In a 2 x 2 image that is all four
  // pixels, so any leak of the fifth curve with its 36000 photons would show in the totals.
  const flim::PhasorSetup setup = *flim::ResolvePhasor(*set, Options(FrequencySource::Window, 0, 1, 1));
  const flim::PhasorMaps maps = flim::ComputePhasorMaps(*set, setup, flim::Calibration{});
  EXPECT_EQ(maps.width, 2u);
  EXPECT_EQ(maps.height, 2u);
  ASSERT_EQ(maps.photons.size(), 4u);
  // binned over the whole image: the four curves' photons, 6 + 10 + 14 + 18
  for (const double photons : maps.photons)
    EXPECT_EQ(photons, 48);
}

// ---- apparent lifetimes ------------------------------------------------------------------------------

struct LifetimeCase {
  // A phasor and whether lifetimes can be derived from it.
  const char *name;
  double g, s;
  bool defined;
};

class Lifetimes : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(Lifetimes, FollowFromThePhasor) {
  const LifetimeCase &c = GetParam();
  const double w = 0.5;
  const flim::ApparentLifetimes tau = flim::LifetimesOf(c.g, c.s, w);
  // Both lifetimes are undefined together, even where the formula of one alone would still give a
  // number.
  if (!c.defined) {
    EXPECT_TRUE(std::isnan(tau.phase));
    EXPECT_TRUE(std::isnan(tau.modulation));
    return;
  }
  // With w in radians per ns the lifetimes are in ns. The case "inside" has g = 0.5 and s = 0.3:
  // the phase gives 0.3 / (0.5 x 0.5) = 1.2 ns, the modulation sqrt(1 / 0.34 - 1) / 0.5 = 2.79 ns.
  const double phase = c.s / (w * c.g);
  const double modulation = std::sqrt(1 / (c.g * c.g + c.s * c.s) - 1) / w;
  // A negative s gives a negative phase lifetime, which is kept, so the tolerance needs the
  // absolute value.
  EXPECT_NEAR(tau.phase, phase, 1e-14 * std::abs(phase));
  EXPECT_NEAR(tau.modulation, modulation, 1e-14 * modulation);
}

// Lifetimes need g above 0 and a point within the unit circle. At 0.8, 0.7 the squares add up to
// 1.13, which would put a negative number under the root. The point 1, 0 on the circle is allowed
// and gives 0 for both lifetimes.
INSTANTIATE_TEST_SUITE_P(Phasors, Lifetimes,
                         ::testing::Values(LifetimeCase{"inside", 0.5, 0.3, true},
                                           LifetimeCase{"negative_s_kept", 0.5, -0.3, true},
                                           LifetimeCase{"on_the_unit_circle", 1, 0, true},
                                           LifetimeCase{"g_zero", 0, 0.5, false},
                                           LifetimeCase{"g_negative", -0.1, 0.2, false},
                                           LifetimeCase{"beyond_the_unit_circle", 0.8, 0.7, false},
                                           LifetimeCase{"origin", 0, 0, false},
                                           LifetimeCase{"nan", kNaN, 0.2, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Goes from a lifetime to its phasor and back. For 4 ns at w = 0.5 the phasor is g = 0.2, s = 0.4,
// at the distance 0.5 from the point 0.5, 0; the phase returns 0.4 / (0.5 x 0.2) = 4 and the
// modulation sqrt(1 / 0.2 - 1) / 0.5 = 4.
TEST(Lifetimes, OfASingleExponentialAreItsLifetime) {
  for (const double tau : {0.1, 1.0, 4.0, 20.0}) {
    const flim::PhasorPoint p = flim::LifetimePhasor(tau, 0.5);
    EXPECT_NEAR(std::hypot(p.g - 0.5, p.s), 0.5, 1e-15) << "on the semicircle";
    const flim::ApparentLifetimes found = flim::LifetimesOf(p.g, p.s, 0.5);
    EXPECT_NEAR(found.phase, tau, 1e-12 * tau);
    // Looser than for the phase: at 0.1 ns the squared modulation is close to 1, and subtracting 1
    // from its inverse leaves about 0.0025, which costs digits.
    EXPECT_NEAR(found.modulation, tau, 1e-9 * tau);
  }
}

} // namespace
