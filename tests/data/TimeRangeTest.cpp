// A time range that is no finite number would put "nan" or "inf" into every time a data set shows and
// writes: such a file is refused with the reason, in the listing as in a load; a range of 0 stays
// readable.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "data/SdtReader.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct RangeRow {
  std::string name;
  float timeRange;
  std::int16_t divisor;
  std::string refusal; // empty: the file loads
};

void PrintTo(const RangeRow &row, std::ostream *out) {
  *out << row.name;
}

class TimeRange : public testing::TestWithParam<RangeRow> {};

TEST_P(TimeRange, IsRefusedUnlessTheWindowIsAFiniteNumber) {
  const RangeRow &row = GetParam();
  auto fixture =
      flim::test::ImageFixture(2, 2, 4, [](int p, int c) { return static_cast<std::uint16_t>(p + c); });
  fixture.timeRange = row.timeRange;
  fixture.rangeDivisor = row.divisor;
  const std::vector<std::uint8_t> bytes = flim::test::SdtBytes(fixture);
  flim::MemorySource source(bytes.data(), bytes.size());
  const std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(source, nullptr);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].refusal, row.refusal);
  CFlimImage set;
  EXPECT_EQ(flim::test::LoadBytes(set, bytes), row.refusal.empty());
  EXPECT_EQ(set.loadError(), row.refusal);
  if (row.refusal.empty()) {
    EXPECT_TRUE(std::isfinite(set.timeWindow()) && std::isfinite(set.channelWidth()));
  }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Rows, TimeRange,
    testing::Values(RangeRow{"NaN", std::numeric_limits<float>::quiet_NaN(), 1,
                             "time range nan is not a finite number"},
                    RangeRow{"Infinite", kInf, 1, "time range inf is not a finite number"},
                    RangeRow{"MinusInfinite", -kInf, 2, "time range -inf is not a finite number"},
                    // 3e38 s are 3e47 ns, beyond the largest float
                    RangeRow{"WindowBeyondAFloat", 3e38f, 1,
                             "time window of 3e+47 ns passes the range of a 32-bit float"},
                    RangeRow{"Zero", 0.0f, 1, ""}, RangeRow{"Negative", -5e-8f, 1, ""},
                    RangeRow{"LargestWindow", 3e29f, 1, ""}),
    [](const auto &info) { return info.param.name; });

} // namespace
