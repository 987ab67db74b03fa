// The facts every lifetime output states, the warning on a window that is not the laser period, and the
// laser rates of files recorded by instruments.
#include "lifetime/PhasorFacts.h"

#include "data/SdtFields.h"
#include "lifetime/Calibration.h"
#include "lifetime/Phasor.h"

#include "LifetimeSets.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

using flim::test::DecayFixture;
using flim::test::Loaded;

// The keys of the fact lines in output order, without "warning". The first test below compares
// both the order and the number of lines with this list, so a key that is added, renamed or moved
// in the output has to change here too.
const std::vector<std::string> kKeys = {"file",
                                        "block",
                                        "frequency_mhz",
                                        "frequency_source",
                                        "harmonic",
                                        "calibration",
                                        "reference_file",
                                        "reference_lifetime_ns",
                                        "reference_photons",
                                        "reference_phase_rad",
                                        "reference_modulation",
                                        "phase_shift_rad",
                                        "modulation_factor",
                                        "bin",
                                        "min_photons",
                                        "window_ns",
                                        "laser_period_ns"};

// Parses the whole text as a double. The end check rejects a trailing unit, so "12.5 ns" fails,
// and an empty text fails too, with 0 returned. Callers compare the result with EXPECT_EQ, so the
// text has to carry enough digits to give back the same double.
double Real(const std::string &text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << "'" << text << "'";
  return value;
}

// A repeated key keeps its last value, which is why warnings are read through WarningsOf instead.
// Callers index the map with operator[], which yields an empty string for an absent key; the
// presence of the keys is held by the comparison with kKeys.
std::map<std::string, std::string> ByKey(const std::vector<std::pair<std::string, std::string>> &lines) {
  std::map<std::string, std::string> values;
  for (const auto &[key, value] : lines)
    values[key] = value;
  return values;
}

// Keeps the warnings in line order, including repeated ones.
std::vector<std::string> WarningsOf(const std::vector<std::pair<std::string, std::string>> &lines) {
  std::vector<std::string> warnings;
  for (const auto &[key, value] : lines)
    if (key == "warning")
      warnings.push_back(value);
  return warnings;
}

// One curve of 256 channels with 1 count each except 900 in channel 20, so 255 + 900 = 1155
// photons. syncHz goes into both sync rates of the file; 0 makes a file without a usable laser
// rate.
std::unique_ptr<CFlimImage> Sample(double windowNs, float syncHz) {
  std::vector<std::uint16_t> decay(256, 1);
  decay[20] = 900;
  flim::test::SdtFixture f = DecayFixture(256, windowNs, decay);
  f.minSyncRate = f.maxSyncRate = syncHz;
  return Loaded(f);
}

// The sample serves as its own reference, so the photons expected of the reference follow from
// Sample. Without a sync rate there is no laser period to compare the window with, and with a
// calibration there is no warning about a missing one, so the lines are the keys alone.
TEST(FactLines, StateTheCalibrationInTheirOrder) {
  const auto sample = Sample(12.5, 0);
  flim::PhasorOptions options;
  options.harmonic = 2;
  options.bin = 1;
  options.minPhotons = 2.5;
  const flim::PhasorSetup setup = *flim::ResolvePhasor(*sample, options);
  const flim::Calibration calibration =
      *flim::Calibrate(setup, {flim::CalibrationKind::Reference, sample.get(), "dye.sdt", 2.25});
  const auto lines = flim::FactLines(flim::FactsOf("cells.sdt", *sample, setup, calibration));
  // An assertion, since the loop below indexes lines by the positions of kKeys.
  ASSERT_EQ(lines.size(), kKeys.size()) << "no warnings";
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    EXPECT_EQ(lines[i].first, kKeys[i]);
  auto value = ByKey(lines);
  EXPECT_EQ(value["file"], "cells.sdt");
  EXPECT_EQ(value["block"], "1");
  // 1000 divided by a time in ns gives MHz. The window is taken from the loaded channel width and
  // not as 12.5, because the file stores it as a float in seconds and the comparison is exact.
  EXPECT_EQ(Real(value["frequency_mhz"]), 1000 / (256 * sample->channelWidth()));
  EXPECT_EQ(value["frequency_source"], "window");
  EXPECT_EQ(value["harmonic"], "2");
  EXPECT_EQ(value["calibration"], "reference");
  EXPECT_EQ(value["reference_file"], "dye.sdt");
  EXPECT_EQ(Real(value["reference_lifetime_ns"]), 2.25);
  EXPECT_EQ(Real(value["reference_photons"]), 255 + 900);
  EXPECT_EQ(Real(value["reference_phase_rad"]), calibration.phase);
  EXPECT_EQ(Real(value["reference_modulation"]), calibration.modulation);
  EXPECT_EQ(Real(value["phase_shift_rad"]), calibration.phaseShift);
  EXPECT_EQ(Real(value["modulation_factor"]), calibration.modulationFactor);
  EXPECT_EQ(value["bin"], "1");
  EXPECT_EQ(Real(value["min_photons"]), 2.5);
  EXPECT_EQ(Real(value["window_ns"]), 256 * sample->channelWidth());
  EXPECT_EQ(value["laser_period_ns"], "");
}

// A default Calibration stands for none: the fields of the reference and of the correction stay
// empty, and one warning says so. The sync rate is 0, so the warning about the window cannot add a
// second.
TEST(FactLines, OfUncalibratedPhasorsLeaveTheReferenceEmptyAndWarn) {
  const auto sample = Sample(12.5, 0);
  const flim::PhasorSetup setup = *flim::ResolvePhasor(*sample, {});
  const auto lines = flim::FactLines(flim::FactsOf("cells.sdt", *sample, setup, flim::Calibration{}));
  auto value = ByKey(lines);
  EXPECT_EQ(value["calibration"], "none");
  for (const char *key :
       {"reference_file", "reference_lifetime_ns", "reference_photons", "reference_phase_rad",
        "reference_modulation", "phase_shift_rad", "modulation_factor"})
    EXPECT_EQ(value[key], "") << key;
  const std::vector<std::string> warnings = WarningsOf(lines);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("not calibrated"), std::string::npos) << warnings[0];
}

// A line break inside a name would split its fact over two lines of the output. Each CR and each
// LF becomes one space, so "\r\n" leaves two.
TEST(FactLines, KeepANameOnItsLine) {
  const auto sample = Sample(12.5, 0);
  const flim::PhasorSetup setup = *flim::ResolvePhasor(*sample, {});
  const flim::Calibration calibration =
      *flim::Calibrate(setup, {flim::CalibrationKind::Scatter, sample.get(), "scatter\r\n.sdt", 0});
  auto value = ByKey(flim::FactLines(flim::FactsOf("two\nlines.sdt", *sample, setup, calibration)));
  EXPECT_EQ(value["file"], "two lines.sdt");
  EXPECT_EQ(value["reference_file"], "scatter  .sdt");
}

// A window and a sync rate, with whether the warning on their mismatch is expected.
struct WindowCase {
  const char *name;
  double windowNs;
  float syncHz;
  bool biased;
};

class WindowAgainstPeriod : public ::testing::TestWithParam<WindowCase> {};

// The set is calibrated, which rules out the warning about a missing calibration, so the count of
// warnings tells of the window alone.
TEST_P(WindowAgainstPeriod, WarnsBeyondTwoPercent) {
  const WindowCase &c = GetParam();
  const auto sample = Sample(c.windowNs, c.syncHz);
  const flim::PhasorSetup setup = *flim::ResolvePhasor(*sample, {});
  const flim::Calibration calibration =
      *flim::Calibrate(setup, {flim::CalibrationKind::Scatter, sample.get(), "scatter.sdt", 0});
  const auto lines = flim::FactLines(flim::FactsOf("cells.sdt", *sample, setup, calibration));
  const std::vector<std::string> warnings = WarningsOf(lines);
  // Stops the test on a wrong count, since warnings[0] is read below.
  ASSERT_EQ(warnings.size(), c.biased ? 1u : 0u);
  const std::string period = ByKey(lines)["laser_period_ns"];
  // A rate that LaserRateMhz refuses, such as 3e12 Hz, has to leave the period empty. An accepted
  // one gives 1e9 / Hz in ns: 80e6 Hz is 12.5 ns.
  if (flim::LaserRateMhz(*sample)) {
    EXPECT_DOUBLE_EQ(Real(period), 1e9 / static_cast<double>(c.syncHz));
  } else {
    EXPECT_EQ(period, "");
  }
  if (c.biased) {
    EXPECT_NE(warnings[0].find("biased"), std::string::npos) << warnings[0];
    // both figures, in six digits
    char window[32], laser[32];
    // %g rounds to six significant digits, which hides the float error of the stored window: 12.8
    // ns prints as "12.8 ns".
    std::snprintf(window, sizeof window, "%g ns", 256 * sample->channelWidth());
    std::snprintf(laser, sizeof laser, "%g ns", Real(period));
    EXPECT_NE(warnings[0].find(window), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(laser), std::string::npos) << warnings[0];
  }
}

// At 80 MHz the period is 12.5 ns and two percent of it 0.25 ns. Windows of 12.74 and 12.26 ns lie
// 0.24 ns off and pass; 12.8 and 12.2 ns lie 0.3 ns off and warn. The last two cases have no valid
// rate, so even 10 ns gives no warning.
INSTANTIATE_TEST_SUITE_P(Windows, WindowAgainstPeriod,
                         ::testing::Values(WindowCase{"equal", 12.5, 80e6f, false},
                                           WindowCase{"longer_within", 12.74, 80e6f, false},
                                           WindowCase{"shorter_within", 12.26, 80e6f, false},
                                           WindowCase{"longer_beyond", 12.8, 80e6f, true},
                                           WindowCase{"shorter_beyond", 12.2, 80e6f, true},
                                           WindowCase{"far_shorter", 10, 80e6f, true},
                                           WindowCase{"no_rate", 10, 0, false},
                                           WindowCase{"garbage_rate", 10, 3e12f, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- files recorded by instruments ------------------------------------------------------------------

// The sync rates as the file stores them: floats in the block's description.
std::pair<float, float> RawSyncRates(const std::string &path) {
  // Reads the bytes without the loader, so that the expected rate does not depend on the code
  // under test. bytes.at throws if an offset lies beyond the file.
  const std::string bytes = flim::test::ReadBytes(path);
  // Assembles a little-endian number from its highest byte down: the bytes 78 56 34 12 give
  // 0x12345678.
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = v << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
  };
  // The header holds the file offset of the description, and the two rates lie at fixed distances
  // from there.
  const std::size_t description = u32(flim::sdt::kDescOffset);
  // The 32 bits are the float itself, so they are reinterpreted and not converted.
  return {std::bit_cast<float>(u32(description + flim::sdt::kMinSyncRate)),
          std::bit_cast<float>(u32(description + flim::sdt::kMaxSyncRate))};
}

struct RealCase {
  const char *name;
  const char *file;
  double rateMhz; // 0: none
};

class RealFileRate : public ::testing::TestWithParam<RealCase> {};

// Checks the rate twice: as LaserRateMhz gives it, and as the frequency ResolvePhasor takes when
// the file is named as its source. Without the instrument files the test is skipped, not failed.
TEST_P(RealFileRate, IsReadAndJudged) {
  const RealCase &c = GetParam();
  const std::string path = std::string(FLIM_TESTDATA_DIR) + "/" + c.file;
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << "real instrument files not found in " << FLIM_TESTDATA_DIR;
  CFlimImage set;
  ASSERT_TRUE(set.LoadSdt(path.c_str())) << set.loadError();
  const auto [low, high] = RawSyncRates(path);
  const std::optional<double> rate = flim::LaserRateMhz(set);
  flim::PhasorOptions options;
  options.frequency = flim::FrequencySource::File;
  const flim::Result<flim::PhasorSetup> setup = flim::ResolvePhasor(set, options);
  // Such a file still loads; only a request for its laser rate is refused.
  if (c.rateMhz == 0) {
    EXPECT_FALSE(rate.has_value());
    ASSERT_FALSE(setup.ok());
    EXPECT_NE(setup.error().find("no valid laser repetition rate"), std::string::npos) << setup.error();
    return;
  }
  ASSERT_TRUE(rate.has_value());
  // The mean of two rates in Hz, in MHz: divided by 2 and by 1e6. One is widened first, so the sum
  // is taken in double.
  EXPECT_DOUBLE_EQ(*rate, (static_cast<double>(low) + high) / 2e6);
  // The table gives the rates to two decimals.
  EXPECT_NEAR(*rate, c.rateMhz, 0.01);
  ASSERT_TRUE(setup.ok()) << setup.error();
  EXPECT_EQ(setup->frequencyMhz, *rate);
}

INSTANTIATE_TEST_SUITE_P(Files, RealFileRate,
                         ::testing::Values(RealCase{"image64_uint16", "image64_uint16.sdt", 75.77},
                                           RealCase{"curve4096_uint32", "curve4096_uint32.sdt", 80.26},
                                           RealCase{"image256_zip", "image256_zip.sdt", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Its window of 12.51 ns stands against a laser period of 13.2 ns.
TEST(RealFileFacts, WarnOfTheBiasWhereTheWindowIsNotThePeriod) {
  const std::string path = std::string(FLIM_TESTDATA_DIR) + "/image64_uint16.sdt";
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << "real instrument files not found in " << FLIM_TESTDATA_DIR;
  CFlimImage set;
  ASSERT_TRUE(set.LoadSdt(path.c_str())) << set.loadError();
  // The default options take the frequency from the window.
  const flim::PhasorSetup setup = *flim::ResolvePhasor(set, {});
  // The set is its own scatter reference, so the one warning left to expect is that of the window.
  const flim::Calibration calibration =
      *flim::Calibrate(setup, {flim::CalibrationKind::Scatter, &set, "image64_uint16.sdt", 0});
  const flim::PhasorFacts facts = flim::FactsOf("image64_uint16.sdt", set, setup, calibration);
  EXPECT_NEAR(facts.windowNs, 12.5112, 1e-4);
  ASSERT_TRUE(facts.laserPeriodNs.has_value());
  // 1000 / 75.77 MHz is 13.198 ns, so the window of 12.511 ns is about 5 percent shorter, beyond
  // the two percent allowed.
  EXPECT_NEAR(*facts.laserPeriodNs, 1000 / 75.77, 0.001);
  ASSERT_EQ(facts.warnings.size(), 1u);
  EXPECT_NE(facts.warnings[0].find("biased"), std::string::npos) << facts.warnings[0];
}

} // namespace
