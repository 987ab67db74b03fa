/*
 * Checks the conversion of hue, lightness and saturation, on scales of 0 to 240, to a packed
 * colour against a second calculation in 64-bit integers. ExactColour derives two levels, m1 and
 * m2, from lightness and saturation, then asks ExactChannel for a channel at the hue shifted by
 * 80, 0 and -80. One test sweeps the full scale against that model, and two tables pin inputs
 * beyond the scale and the fractional results of the single-channel step.
 */
#include "view/HlsColour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// The channel as the exact quotient in integers, written independently of the code under test: ramps
// as ((40 m1 + (m2 - m1) t + 20) 255 + 4800) / 9600, plateaus as (m 255 + 120) / 240.
std::int64_t ExactChannel(std::int64_t m1, std::int64_t m2, std::int64_t h) {
  // One turn is enough: hues of 0 to 240 shifted by 80 either way span -80 to 320, which turn to
  // 160 and 80. Exactly 240 is not turned, so it falls on the low plateau and not at the foot of
  // the ramp.
  if (h < 0)
    h += 240;
  if (h > 240)
    h -= 240;
  if (h < 40)
    return ((40 * m1 + (m2 - m1) * h + 20) * 255 + 4800) / 9600;
  if (h < 120)
    return (m2 * 255 + 120) / 240;
  if (h < 160)
    return ((40 * m1 + (m2 - m1) * (160 - h) + 20) * 255 + 4800) / 9600;
  return (m1 * 255 + 120) / 240;
}

std::uint32_t ExactColour(std::int64_t h, std::int64_t l, std::int64_t s) {
  std::int64_t rgb[3];
  if (s == 0) {
    // Grey is truncated where the plateaus round: 120 x 255 / 240 = 127.5 gives 127, or 0x7F.
    rgb[0] = rgb[1] = rgb[2] = l * 255 / 240;
  } else {
    // At l = 120 and s = 16, m2 = 30840 / 240 = 128 and m1 = 240 - 128 = 112; hue 115 then yields
    // red 119, green 136 and blue 134, the 0x868877 of the table below.
    const std::int64_t m2 = l <= 120 ? (l * (s + 240) + 120) / 240 : l + s - (l * s + 120) / 240;
    const std::int64_t m1 = 2 * l - m2;
    rgb[0] = ExactChannel(m1, m2, h + 80);
    rgb[1] = ExactChannel(m1, m2, h);
    rgb[2] = ExactChannel(m1, m2, h - 80);
  }
  std::uint32_t colour = 0;
  // Red takes the lowest byte. The clamp must come before the shift: at m1 = m2 = 240 the ramp's
  // added 20 gives 2457900 / 9600 = 256, which would spill into the next byte.
  for (int i = 0; i < 3; ++i)
    colour |= static_cast<std::uint32_t>(std::clamp<std::int64_t>(rgb[i], 0, 255)) << (8 * i);
  return colour;
}

TEST(HlsToRgb, EqualsTheExactQuotientsOverTheWholeScale) {
  int mismatches = 0;
  for (int h = 0; h <= 240; ++h)
    for (int l = 0; l <= 240; ++l)
      for (int s = 0; s <= 240; ++s) {
        const std::uint32_t got = flim::HlsToRgb(static_cast<std::int16_t>(h), static_cast<std::int16_t>(l),
                                                 static_cast<std::int16_t>(s));
        const std::uint32_t want = ExactColour(h, l, s);
        // All mismatches are counted but at most five are printed, as the sweep covers 241^3,
        // nearly 14 million, colours.
        if (got != want && ++mismatches <= 5)
          ADD_FAILURE() << "HLS (" << h << ", " << l << ", " << s << "): got " << std::hex << got << ", want "
                        << want;
      }
  EXPECT_EQ(mismatches, 0);
}

struct HlsCase {
  std::string name;
  int h, l, s;
  std::uint32_t colour;
};

class HlsToRgbCases : public testing::TestWithParam<HlsCase> {};

TEST_P(HlsToRgbCases, GivesTheColour) {
  const HlsCase &c = GetParam();
  EXPECT_EQ(flim::HlsToRgb(static_cast<std::int16_t>(c.h), static_cast<std::int16_t>(c.l),
                           static_cast<std::int16_t>(c.s)),
            c.colour);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, HlsToRgbCases,
                         testing::Values(HlsCase{"RampHalfRaisesBlue", 115, 0, 16, 0x010000},
                                         HlsCase{"RedKeepsGreenFraction", 0, 120, 240, 0x0001FF},
                                         HlsCase{"PureBlue", 160, 120, 240, 0xFF0000},
                                         HlsCase{"MapHueMidGrey", 115, 120, 16, 0x868877},
                                         HlsCase{"MapHueWhite", 115, 240, 16, 0xFFFFFF},
                                         HlsCase{"GreyIgnoresHueZero", 0, 120, 0, 0x7F7F7F},
                                         HlsCase{"GreyIgnoresHueBlue", 160, 120, 0, 0x7F7F7F},
                                         HlsCase{"HueBeyondCircle", 300, 120, 240, 0x00FF80},
                                         HlsCase{"NegativeHue", -40, 120, 240, 0xFF00FF},
                                         HlsCase{"LightnessAboveScaleClamps", 0, 241, 0, 0xFFFFFF},
                                         HlsCase{"NegativeLightnessClamps", 0, -5, 0, 0x000000},
                                         HlsCase{"WiderValueCountsByLow16Bits", 65536 + 160, 65536 + 120,
                                                 65536 + 240, 0xFF0000}),
                         [](const testing::TestParamInfo<HlsCase> &info) { return info.param.name; });

struct HueCase {
  std::string name;
  double m1, m2, h, value;
};

class HueToRgbCases : public testing::TestWithParam<HueCase> {};

TEST_P(HueToRgbCases, GivesTheChannel) {
  const HueCase &c = GetParam();
  EXPECT_DOUBLE_EQ(flim::HueToRgb(c.m1, c.m2, c.h), c.value);
}

// Results keep their fraction on the 0 to 240 scale: (40 x 20 + 20) / 40 = 20.5. The hue is turned
// once at most, so 600 becomes 360 and stays on the low plateau.
INSTANTIATE_TEST_SUITE_P(Steps, HueToRgbCases,
                         testing::Values(HueCase{"RisingRampKeepsHalf", 0, 16, 0, 0.5},
                                         HueCase{"RisingRampMiddle", 0, 40, 20, 20.5},
                                         HueCase{"PlateauHigh", 10, 200, 40, 200},
                                         HueCase{"PlateauHighEnd", 10, 200, 119, 200},
                                         HueCase{"FallingRamp", 0, 40, 140, 20.5},
                                         HueCase{"PlateauLow", 10, 200, 160, 10},
                                         HueCase{"NegativeCorrectedOnce", 0, 40, -220, 20.5},
                                         HueCase{"AboveCircleCorrectedOnce", 0, 40, 380, 20.5},
                                         HueCase{"FarAboveStaysOnLowPlateau", 7, 40, 600, 7}),
                         [](const testing::TestParamInfo<HueCase> &info) { return info.param.name; });

} // namespace
