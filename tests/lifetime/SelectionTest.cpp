// The pixels whose phasor lies in a circle of the phasor plot.
#include "lifetime/PhasorMaps.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct CircleCase {
  const char *name;
  double g, s, r;
  std::vector<std::uint8_t> mask;
};

// Four pixels: two phasors a quarter apart, one without a phasor, one at the origin. Every distance
// below is exact in binary.
flim::PhasorMaps Maps() {
  const double none = std::numeric_limits<double>::quiet_NaN();
  flim::PhasorMaps maps;
  maps.width = 2;
  maps.height = 2;
  maps.g = {0.5, 0.75, none, 0};
  maps.s = {0.25, 0.25, none, 0};
  return maps;
}

class Circle : public ::testing::TestWithParam<CircleCase> {};

TEST_P(Circle, HoldsThePhasorsWithinItsRadius) {
  const CircleCase &c = GetParam();
  EXPECT_EQ(flim::SelectInCircle(Maps(), c.g, c.s, c.r), c.mask);
}

INSTANTIATE_TEST_SUITE_P(
    Circles, Circle,
    ::testing::Values(CircleCase{"around_one", 0.5, 0.25, 0.125, {1, 0, 0, 0}},
                      CircleCase{"both_on_the_edge", 0.625, 0.25, 0.125, {1, 1, 0, 0}},
                      CircleCase{"just_short_of_both", 0.625, 0.25, 0.1249999, {0, 0, 0, 0}},
                      CircleCase{"everything_with_a_phasor", 0.5, 0.25, 10, {1, 1, 0, 1}},
                      CircleCase{"zero_radius_on_a_phasor", 0.75, 0.25, 0, {0, 1, 0, 0}},
                      CircleCase{"negative_radius", 0.5, 0.25, -1, {0, 0, 0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Circle, SelectsNothingWithoutPhasors) {
  flim::PhasorMaps maps = Maps();
  maps.g.clear();
  maps.s.clear();
  EXPECT_EQ(flim::SelectInCircle(maps, 0.5, 0.25, 1), std::vector<std::uint8_t>(4, 0));
}

} // namespace
