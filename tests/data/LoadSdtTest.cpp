#include "data/FlimImage.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using flim::test::SdtFixture;

std::vector<std::uint16_t> Counts(const CFlimImage &set) {
  return {set.curves(), set.curves() + set.countsSize()};
}

TEST(LoadSdt, ReadsGeometryTimeScaleAndCounts) {
  SdtFixture f =
      flim::test::ImageFixture(3, 3, 4, [](int p, int c) { return static_cast<std::uint16_t>(p * 100 + c); });
  f.timeRange = 1.25e-8f;
  f.rangeDivisor = 4;
  f.measMode = 0x1234;
  CFlimImage set;
  ASSERT_TRUE(set.LoadSdt(flim::test::WriteSdt(f, "a.sdt").c_str())) << set.loadError();
  EXPECT_EQ(set.pixelCount(), 9);
  EXPECT_EQ(set.width(), 3);
  EXPECT_EQ(set.height(), 3);
  EXPECT_EQ(set.channelCount(), 4);
  EXPECT_FLOAT_EQ(set.timeWindow(), 3.125f);
  EXPECT_DOUBLE_EQ(set.channelWidth(), 3.125 / 4);
  EXPECT_EQ(set.measMode(), 0x1234);
  EXPECT_EQ(set.countDivisor(), 1);
  EXPECT_EQ(Counts(set), f.counts);
  EXPECT_EQ(set.GetCurve(2, 1)[3], 703);
}

} // namespace
