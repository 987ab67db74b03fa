#include "view/ColourMap.h"

#include "data/FlimImage.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The map of a whole image takes its lightness by a faster way than the single colour does; both must
// agree on every pixel, above all where intensity x 240 / max lies just below, on or just above a whole
// number.
namespace {

struct MaxRow {
  std::string name;
  std::uint32_t maxIntensity;
};

class MapOfBoundaries : public testing::TestWithParam<MaxRow> {};

// One pixel of one 32-bit channel per intensity: the largest, and around each step of lightness.
std::vector<std::uint32_t> Boundaries(std::uint32_t maxIntensity) {
  std::vector<std::uint32_t> intensities{maxIntensity, 0, 1, maxIntensity - 1};
  for (std::uint64_t l = 1; l < 240; ++l) {
    const auto step = static_cast<std::uint32_t>(l * maxIntensity / 240);
    for (const std::uint32_t around : {step - 1, step, step + 1})
      intensities.push_back(std::min(around, maxIntensity));
  }
  return intensities;
}

TEST_P(MapOfBoundaries, GivesEachPixelTheColourOfItsIntensity) {
  flim::test::SdtFixture fixture;
  fixture.channels = 1;
  fixture.counts32 = Boundaries(GetParam().maxIntensity);
  CFlimImage set;
  ASSERT_TRUE(flim::test::LoadFixture(set, fixture));
  set.ComputeIntensity(flim::IntensityMode::Sum);
  ASSERT_EQ(set.maxIntensity(), static_cast<std::int32_t>(GetParam().maxIntensity));
  const std::vector<std::uint8_t> mask{0, 1};
  const flim::ColourMap map = flim::BuildColourMap(set, &mask);
  ASSERT_EQ(map.size(), fixture.counts32.size());
  EXPECT_EQ(map[1], flim::SelectionColour);
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (i == 1)
      continue;
    const auto intensity = static_cast<std::int32_t>(fixture.counts32[i]);
    ASSERT_EQ(map[i], flim::IntensityColour(intensity, set.maxIntensity()))
        << "intensity " << intensity << " of " << set.maxIntensity();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, MapOfBoundaries,
                         testing::Values(MaxRow{"Small", 241}, MaxRow{"MultipleOf240", 240 * 7919},
                                         MaxRow{"Prime", 1000003}, MaxRow{"Sums", 16776960},
                                         MaxRow{"Largest", 2147483647}, MaxRow{"OddLarge", 2147483629}),
                         [](const auto &info) { return info.param.name; });

} // namespace
