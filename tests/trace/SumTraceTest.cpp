/*
 * Checks the arithmetic behind a trace: adding up the curves of selected pixels, subtracting a
 * level, preparing values for saving and converting between track bar positions and levels. The
 * sum tests write a small data set to a file, load it through CFlimImage and hand it to
 * SumSelection with a mask of one byte per pixel and a trace whose size the caller has set. The
 * remaining tests call the functions on plain numbers. Results are compared exactly, which works
 * because a double holds whole numbers up to 2^53 without rounding.
 */
#include "trace/SumTrace.h"

#include "data/FlimImage.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A set whose pixel k has the curve curves[k].
void LoadCurves(CFlimImage &set, const std::vector<std::vector<std::uint16_t>> &curves) {
  // The curves are laid end to end, pixel after pixel, and the channel count is taken from the
  // first. There must be at least one curve, and all must have the same length.
  flim::test::SdtFixture fixture;
  fixture.channels = static_cast<int>(curves.front().size());
  for (const auto &curve : curves)
    fixture.counts.insert(fixture.counts.end(), curve.begin(), curve.end());
  // The ASSERT macros return from the function they stand in and need it to be void, so the set is
  // filled through a reference instead of being returned.
  ASSERT_TRUE(set.LoadSdt(flim::test::WriteSdt(fixture, "sum.sdt").c_str()));
  ASSERT_EQ(set.pixelCount(), static_cast<int>(curves.size()));
}

struct SumRow {
  const char *name;
  std::vector<std::vector<std::uint16_t>> curves;
  std::vector<std::uint8_t> mask;
  std::vector<double> expected;
};

// GoogleTest prints the parameter of a failing case through this operator; without it the message
// would show raw bytes.
std::ostream &operator<<(std::ostream &out, const SumRow &row) {
  return out << row.name;
}

class SumOfSelection : public testing::TestWithParam<SumRow> {};

TEST_P(SumOfSelection, AddsTheSelectedCurvesFromZero) {
  const SumRow &row = GetParam();
  CFlimImage set;
  LoadCurves(set, row.curves);
  // Left over from an earlier sum and subtraction: the sum must start again from zero.
  std::vector<double> trace(row.expected.size(), -77.5);
  flim::SumSelection(set, row.mask, trace);
  EXPECT_EQ(trace, row.expected);
  flim::SumSelection(set, row.mask, trace);
  EXPECT_EQ(trace, row.expected) << "a second sum gives the same trace";
}

// In the first case {3, 0, 5} + {1, 2, 0} gives {4, 2, 5} and the middle curve stays out. Two
// counts of 65535 make 131070, where signed 16-bit reading would make -2. A mask of two bytes over
// three pixels leaves the last curve out, so {1, 1} + {2, 2} gives {3, 3}.
INSTANTIATE_TEST_SUITE_P(
    Cases, SumOfSelection,
    testing::Values(
        SumRow{"TwoSelectedAroundAnUnselected", {{3, 0, 5}, {9, 9, 9}, {1, 2, 0}}, {1, 0, 1}, {4, 2, 5}},
        SumRow{"NothingSelected", {{3, 0, 5}, {1, 2, 0}}, {0, 0}, {0, 0, 0}},
        SumRow{"AnyNonZeroByteSelects", {{3, 0, 5}, {1, 2, 0}}, {0, 200}, {1, 2, 0}},
        SumRow{"FullCountsAreUnsigned", {{65535, 1}, {65535, 0}}, {1, 1}, {131070, 1}},
        SumRow{"ShortMaskLimitsTheSum", {{1, 1}, {2, 2}, {4, 4}}, {1, 1}, {3, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

// Curves held in a 32-bit block, two channels a pixel, as a 2 x 2 image.
struct WideSumRow {
  const char *name;
  std::vector<std::uint32_t> counts;
  int countBits; // as the data set holds them
  std::vector<std::uint8_t> mask;
  std::vector<double> expected;
};

std::ostream &operator<<(std::ostream &out, const WideSumRow &row) {
  return out << row.name;
}

class SumOfWideSelection : public testing::TestWithParam<WideSumRow> {};

TEST_P(SumOfWideSelection, AddsTheTrueCounts) {
  const WideSumRow &row = GetParam();
  flim::test::SdtFixture fixture;
  fixture.channels = 2;
  fixture.counts32 = row.counts;
  CFlimImage set;
  ASSERT_TRUE(set.LoadSdt(flim::test::WriteSdt(fixture, "sum.sdt").c_str())) << set.loadError();
  // The width is part of the case: a 32-bit block whose counts all fit 16 bits is held as 16-bit,
  // so both storage paths of the sum are run.
  ASSERT_EQ(set.countBits(), row.countBits);
  std::vector<double> trace(2, -77.5);
  flim::SumSelection(set, row.mask, trace);
  EXPECT_EQ(trace, row.expected);
}

// Each curve sums to at most 2^31 - 1, the largest intensity a load accepts.
const std::vector<std::uint32_t> WideCurves{2147483647, 0, 2147483647, 0, 1, 70000, 5, 65536};

// With all four pixels selected, channel 0 is 2147483647 + 2147483647 + 1 + 5 = 4294967300 and
// channel 1 is 70000 + 65536 = 135536. In the narrowed case pixel 2 is left out: 65535 + 65535 + 9
// = 131079 and 1 + 0 + 9 = 10.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SumOfWideSelection,
    testing::Values(
        // 4294967300 passes 2^32: the trace neither wraps nor saturates
        WideSumRow{"BeyondTwoTo32", WideCurves, 32, {1, 1, 1, 1}, {4294967300.0, 135536}},
        WideSumRow{"TwoOfFour", WideCurves, 32, {1, 0, 1, 0}, {2147483648.0, 70000}},
        WideSumRow{
            "FittingSixteenBitsNarrowed", {65535, 1, 65535, 0, 3, 0, 9, 9}, 16, {1, 1, 0, 1}, {131079, 10}}),
    [](const auto &info) { return std::string(info.param.name); });

// The curves have three channels but the trace only two, so the trace's size bounds the sum: 3 + 1
// and 0 + 2 are stored, and the third channel is dropped.
TEST(SumOfSelection, ShortTraceIsNotOverrun) {
  CFlimImage set;
  LoadCurves(set, {{3, 0, 5}, {1, 2, 0}});
  std::vector<double> trace(2, -1);
  flim::SumSelection(set, {1, 1}, trace);
  EXPECT_EQ(trace, (std::vector<double>{4, 2}));
}

TEST(SumOfSelection, EmptySetTouchesNothing) {
  CFlimImage set;
  std::vector<double> trace;
  flim::SumSelection(set, {}, trace);
  EXPECT_TRUE(trace.empty());
}

// The -1 must survive ValuesToSave, which clamps it to 0 only in the returned copy. The last step
// shows it: -1 - 0.5 is -1.5, whereas a trace clamped in place would give -0.5.
TEST(TraceLevel, SubtractingKeepsNegativeValuesAndSavingClampsThemInACopy) {
  std::vector<double> trace{4, 2, 5};
  flim::SubtractLevel(trace, 3);
  EXPECT_EQ(trace, (std::vector<double>{1, -1, 2}));
  EXPECT_EQ(flim::ValuesToSave(trace), (std::vector<double>{1, 0, 2}));
  EXPECT_EQ(trace, (std::vector<double>{1, -1, 2}));
  flim::SubtractLevel(trace, 0.5);
  EXPECT_EQ(trace, (std::vector<double>{0.5, -1.5, 1.5})) << "subtractions add up";
}

TEST(TraceLevel, NotANumberIsSavedAsZero) {
  const std::vector<double> trace{std::nan(""), -0.0, 7};
  const auto values = flim::ValuesToSave(trace);
  // A NaN equals nothing, so this comparison also proves that it was replaced. -0.0 equals 0, so
  // the sign of a zero is not checked.
  EXPECT_EQ(values, (std::vector<double>{0, 0, 7}));
}

struct TruncRow {
  const char *name;
  double value;
  std::int32_t expected;
};

std::ostream &operator<<(std::ostream &out, const TruncRow &row) {
  return out << row.name;
}

class TruncRows : public testing::TestWithParam<TruncRow> {};

// Converting a double outside the int32 range is undefined in C++, so the limits and NaN need
// answers of their own. 2147483647.9 is still in range once its fraction is cut.
TEST_P(TruncRows, CutsTowardZeroAndSaturates) {
  EXPECT_EQ(flim::Trunc(GetParam().value), GetParam().expected);
}

constexpr auto int32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto int32Min = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(Values, TruncRows,
                         testing::Values(TruncRow{"PositiveFraction", 3999.5, 3999},
                                         TruncRow{"NegativeFraction", -2000.7, -2000},
                                         TruncRow{"SmallNegative", -0.5, 0}, TruncRow{"Whole", 5000, 5000},
                                         TruncRow{"AboveRange", 1.7e10, int32Max},
                                         TruncRow{"BelowRange", -1e300, int32Min},
                                         TruncRow{"LargestInRange", 2147483647.9, int32Max},
                                         TruncRow{"NotANumber", std::nan(""), 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// The level mirrors the position within the range, minimum + maximum - position: 0 + 5000 - 4000 =
// 1000, and 0.5 + 10.25 - 3 = 7.75. The tick frequency is a fiftieth of the span, cut to a whole
// number: 5000 / 50 = 100, 49 / 50 gives 0, and 4294967295 / 50 gives 85899345.
TEST(TraceLevel, LevelRuleAndTickFrequency) {
  EXPECT_EQ(flim::LevelOfPosition(0, 5000, 4000), 1000);
  EXPECT_EQ(flim::LevelOfPosition(0, 5000, 5000), 0);
  EXPECT_EQ(flim::LevelOfPosition(-1000, 4000, 3000), 0);
  EXPECT_EQ(flim::LevelOfPosition(0.5, 10.25, 3), 7.75);
  EXPECT_EQ(flim::TickFrequency(0, 5000), 100);
  EXPECT_EQ(flim::TickFrequency(-1000, 4000), 100);
  EXPECT_EQ(flim::TickFrequency(0, 49), 0);
  EXPECT_EQ(flim::TickFrequency(int32Min, int32Max), 85899345) << "the span needs more than 32 bits";
}

} // namespace
