/*
 * Loads SDT files built in memory or written to the test folder and checks what CFlimImage takes
 * from them: geometry, time scale, count divisor and counts. Good files run through tables of
 * fixtures. Refused ones start from a good file that is damaged in one place, or from a source
 * whose reads fail at a chosen offset. For refusals the tests take the state of an already loaded
 * set, try the load and compare again, so a load must either replace the whole data set or leave
 * it alone.
 */
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace {

using flim::test::SdtFixture;
using flim::test::SdtPlacement;
namespace sdt = flim::test::sdt;

// Reads through the 16-bit pointer, so it suits the fixtures here, whose counts are all 16 bits
// wide. countsSize also covers counts after the last whole curve.
std::vector<std::uint16_t> Counts(const CFlimImage &set) {
  return {set.curves(), set.curves() + set.countsSize()};
}

// Neighbouring counts differ and the first is not zero, so a shift by one place or a cleared
// buffer shows. Long ramps wrap at 16 bits.
std::vector<std::uint16_t> Ramp(std::size_t n) {
  std::vector<std::uint16_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<std::uint16_t>(i * 7 + 1);
  return v;
}

// A ramp of counts over the channels, with the fields a row changes.
SdtFixture RampFixture(int channels, std::size_t counts,
                       const std::function<void(SdtFixture &)> &change = {}) {
  SdtFixture f;
  f.channels = channels;
  f.counts = Ramp(counts);
  // Runs last, so that a row can override the channels and counts set above as well as the other
  // fields.
  if (change)
    change(f);
  return f;
}

// One curve over the channels, measured in timeRange seconds stored with its divisor.
SdtFixture TimedFixture(int channels, float timeRange, std::int16_t divisor) {
  // As many counts as channels, which makes exactly one pixel.
  SdtFixture f = RampFixture(channels, static_cast<std::size_t>(channels));
  f.timeRange = timeRange;
  f.rangeDivisor = divisor;
  return f;
}

// Everything LoadSdt may change, including where the counts live.
struct State {
  // Kept beside the copied counts because the two catch different things: the address shows a
  // buffer that was replaced, the copy shows one that was written over in place.
  const std::uint16_t *curves;
  std::vector<std::uint16_t> counts;
  std::int32_t pixelCount, width, height;
  std::int16_t channelCount;
  std::uint16_t countDivisor, measMode;
  double channelWidth;
  // The bits of the float, so that the comparison asks for the very same value.
  std::uint32_t timeWindowBits;
  bool operator==(const State &) const = default;
};

State StateOf(const CFlimImage &s) {
  return {s.curves(),       Counts(s),
          s.pixelCount(),   s.width(),
          s.height(),       s.channelCount(),
          s.countDivisor(), s.measMode(),
          s.channelWidth(), std::bit_cast<std::uint32_t>(s.timeWindow())};
}

// Loads the fixture from memory; a failed load carries the reader's reason.
::testing::AssertionResult Loads(CFlimImage &set, const SdtFixture &f) {
  // Answers an AssertionResult rather than a bool, so that a failing ASSERT_TRUE prints the
  // reader's reason.
  if (flim::test::LoadFixture(set, f))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << set.loadError();
}

TEST(LoadSdt, ReadsGeometryTimeScaleAndCounts) {
  // The count p * 100 + c names its own pixel and channel, so a wrong stride can be read off the
  // value.
  SdtFixture f =
      flim::test::ImageFixture(3, 3, 4, [](int p, int c) { return static_cast<std::uint16_t>(p * 100 + c); });
  f.timeRange = 1.25e-8f;
  f.rangeDivisor = 4;
  f.measMode = 0x1234;
  CFlimImage set;
  ASSERT_TRUE(Loads(set, f));
  EXPECT_EQ(set.pixelCount(), 9);
  EXPECT_EQ(set.width(), 3);
  EXPECT_EQ(set.height(), 3);
  EXPECT_EQ(set.channelCount(), 4);
  // 1.25e-8 s divided by 4 is 3.125 ns: the window is given in nanoseconds, the file holds
  // seconds.
  EXPECT_FLOAT_EQ(set.timeWindow(), 3.125f);
  EXPECT_DOUBLE_EQ(set.channelWidth(), 3.125 / 4);
  EXPECT_EQ(set.measMode(), 0x1234);
  EXPECT_EQ(set.countDivisor(), 1);
  EXPECT_EQ(Counts(set), f.counts);
  // Row 2, column 1 of a three-wide image is pixel 7, and its channel 3 holds 703.
  EXPECT_EQ(set.GetCurve(2, 1)[3], 703);
}

struct GeometryCase {
  std::string name;
  SdtFixture fixture;
  std::int32_t pixelCount;
  // Width and height alike: the whole part of the square root of the pixel count, so curves beyond
  // the square are possible.
  std::int32_t side;
};

// Rows whose fixture is written and loaded before the row's checks run.
template <typename Case> class LoadedRow : public ::testing::TestWithParam<Case> {
protected:
  // A fatal failure here keeps the test body from running, so the checks never look at a set that
  // was not loaded. The base class depends on the template parameter, hence this-> before
  // GetParam.
  void SetUp() override { ASSERT_TRUE(Loads(set, this->GetParam().fixture)); }
  CFlimImage set;
};

using GeometryTest = LoadedRow<GeometryCase>;

TEST_P(GeometryTest, PixelsFromBlockLengthAndSquareSide) {
  const GeometryCase &c = GetParam();
  EXPECT_EQ(set.pixelCount(), c.pixelCount);
  EXPECT_EQ(set.width(), c.side);
  EXPECT_EQ(set.height(), c.side);
  // every count of the block is kept, also those after the last whole curve; an odd byte is not
  EXPECT_EQ(Counts(set), c.fixture.counts);
}

// Pixels are counts divided by channels, rounded down: 14 counts over 4 channels give 3 pixels and
// a side of 1, and 5 counts over 16 give none. 5000 pixels give 70, since 71 * 71 = 5041 is
// already too many. The description lengths show that the reader follows the stored length instead
// of assuming one; 115 is the shortest it takes.
INSTANTIATE_TEST_SUITE_P(
    Rows, GeometryTest,
    ::testing::Values(
        GeometryCase{"Scan64x64", RampFixture(256, 64 * 64 * 256), 4096, 64},
        GeometryCase{"OddBlockLength", RampFixture(256, 1048576, [](SdtFixture &f) { f.oddLength = true; }),
                     4096, 64},
        GeometryCase{"FiveThousandCurves", RampFixture(2, 10000), 5000, 70},
        GeometryCase{"PartialLastCurve", RampFixture(4, 14), 3, 1},
        GeometryCase{"OneCurve", RampFixture(16, 16), 1, 1},
        GeometryCase{"ShorterThanOneCurve", RampFixture(16, 5), 0, 0},
        GeometryCase{"ShortestUsableDescription",
                     RampFixture(4, 16, [](SdtFixture &f) { f.descriptionLength = 115; }), 4, 2},
        GeometryCase{"LongDescription", RampFixture(4, 36, [](SdtFixture &f) { f.descriptionLength = 512; }),
                     9, 3},
        GeometryCase{"VeryLongDescription",
                     RampFixture(4, 36, [](SdtFixture &f) { f.descriptionLength = 4000; }), 9, 3}),
    [](const auto &info) { return info.param.name; });

struct TimeCase {
  std::string name;
  SdtFixture fixture;
  float timeWindow;
  double channelWidth;
};

using TimeScaleTest = LoadedRow<TimeCase>;

// Compares with EXPECT_EQ, not within a tolerance: a change in the order of the divisions or in
// the rounding to float has to show up here.
TEST_P(TimeScaleTest, WindowInNanosecondsAndChannelWidthFromStoredWindow) {
  const TimeCase &c = GetParam();
  EXPECT_EQ(set.timeWindow(), c.timeWindow);
  EXPECT_EQ(set.channelWidth(), c.channelWidth);
}

// 50 ns over 256 channels is 0.1953125, and 3.125 ns over 256 is 0.01220703125; both can be held
// exactly in binary. The third row cannot, which is what lets it tell the two ways of rounding
// apart.
INSTANTIATE_TEST_SUITE_P(
    Rows, TimeScaleTest,
    ::testing::Values(TimeCase{"FiftyNanoseconds", TimedFixture(256, 5e-8f, 1), 50.0f, 0.1953125},
                      TimeCase{"DividedRange", TimedFixture(256, 1.25e-8f, 4), 3.125f, 0.01220703125},
                      // the channel width comes from the window rounded to a float, not the exact quotient
                      TimeCase{"ThirdOfARange", TimedFixture(3, 1e-8f, 3), 3.33333325f,
                               static_cast<double>(3.33333325f) / 3}),
    [](const auto &info) { return info.param.name; });

struct IncrementCase {
  std::string name;
  // Stored in the file's description; the loaded set hands it back as countDivisor.
  std::uint16_t increment;
  std::vector<std::uint16_t> stored;
  std::vector<std::uint16_t> expected;
};

class CountIncrementTest : public ::testing::TestWithParam<IncrementCase> {};

// Counts are divided during the load, so callers see the divided values and the fraction is lost:
// with an increment of 4, a stored 7 becomes 1 and a 3 becomes 0.
TEST_P(CountIncrementTest, DividesEveryCountUnsigned) {
  const IncrementCase &c = GetParam();
  SdtFixture f;
  f.channels = 2;
  f.counts = c.stored;
  f.countIncrement = c.increment;
  CFlimImage set;
  ASSERT_TRUE(Loads(set, f));
  EXPECT_EQ(Counts(set), c.expected);
  EXPECT_EQ(set.countDivisor(), c.increment);
}

// The last row needs unsigned arithmetic on both sides. Read as signed, 0x8000 would be negative
// and 65535 would be -1; unsigned, 65535 / 32768 gives 1 and 0x7FFF gives 0.
INSTANTIATE_TEST_SUITE_P(Rows, CountIncrementTest,
                         ::testing::Values(IncrementCase{"One", 1, {7, 65535, 0}, {7, 65535, 0}},
                                           IncrementCase{"Four", 4, {7, 65535, 3}, {1, 16383, 0}},
                                           IncrementCase{
                                               "Unsigned", 0x8000, {65535, 0x8000, 0x7FFF}, {1, 1, 0}}),
                         [](const auto &info) { return info.param.name; });

// The second file is smaller in pixels and channels and has another time range and increment, so
// anything left over from the first would show. Its counts 5, 6 and 7 divided by 5 all become 1.
TEST(LoadSdt, SecondFileReplacesTheFirst) {
  CFlimImage set;
  SdtFixture first =
      flim::test::ImageFixture(4, 4, 8, [](int p, int c) { return static_cast<std::uint16_t>(p + c); });
  ASSERT_TRUE(set.LoadSdt(flim::test::WriteSdt(first, "first.sdt").c_str()));
  SdtFixture second = flim::test::CurveFixture({5, 6, 7});
  second.timeRange = 2e-8f;
  second.countIncrement = 5;
  ASSERT_TRUE(set.LoadSdt(flim::test::WriteSdt(second, "second.sdt").c_str()));
  EXPECT_EQ(set.pixelCount(), 1);
  EXPECT_EQ(set.width(), 1);
  EXPECT_EQ(set.channelCount(), 3);
  EXPECT_FLOAT_EQ(set.timeWindow(), 20.0f);
  EXPECT_EQ(set.countDivisor(), 5);
  EXPECT_EQ(Counts(set), (std::vector<std::uint16_t>{1, 1, 1}));
}

// The line on the standard output belongs to a path that cannot be opened; the broken files
// further down must print nothing.
TEST(LoadSdt, FileThatCannotBeOpenedWritesOneLineAndKeepsTheDataSet) {
  CFlimImage set;
  ASSERT_TRUE(set.LoadSdt(flim::test::WriteSdt(flim::test::CurveFixture({1, 2, 3, 4}), "ok.sdt").c_str()));
  const State before = StateOf(set);
  ::testing::internal::CaptureStdout();
  const bool loaded = set.LoadSdt((flim::test::TestDir() + "/missing.sdt").c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "File not loaded\n");
  EXPECT_FALSE(loaded);
  EXPECT_EQ(StateOf(set), before);
}

// A good file and the one change that breaks it.
struct BrokenCase {
  std::string name;
  // Gets the finished bytes and where their parts lie, and changes them in place, so the rest of
  // the file stays valid.
  std::function<void(std::vector<std::uint8_t> &, const SdtPlacement &)> damage;
};

class BrokenFileTest : public ::testing::TestWithParam<BrokenCase> {};

// The damaged file has nine pixels of four channels against four pixels of three in the loaded
// set, so a header taken over before the refusal would change the state.
TEST_P(BrokenFileTest, AnswersFalseAndLeavesTheDataSetAsItWas) {
  CFlimImage set;
  SdtFixture loaded =
      flim::test::ImageFixture(2, 2, 3, [](int p, int c) { return static_cast<std::uint16_t>(p * 3 + c); });
  ASSERT_TRUE(flim::test::LoadFixture(set, loaded));
  // Computed before the failed load, so that the map, too, can be shown to survive it.
  set.ComputeIntensity(1);
  const State before = StateOf(set);
  const std::vector<std::int32_t> map(set.intensity(), set.intensity() + set.intensitySize());

  SdtPlacement where;
  std::vector<std::uint8_t> bytes = flim::test::SdtBytes(
      flim::test::ImageFixture(3, 3, 4, [](int, int) { return std::uint16_t{9}; }), &where);
  // Runs before the capture starts, so nothing but the load itself can add to the captured output.
  GetParam().damage(bytes, where);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(flim::test::LoadBytes(set, bytes));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(set.loadError().empty());
  EXPECT_EQ(StateOf(set), before);
  EXPECT_EQ(std::vector<std::int32_t>(set.intensity(), set.intensity() + set.intensitySize()), map);
}

// A file and a path: the same refusal, and nothing on the standard output.
TEST_P(BrokenFileTest, FromAFileTooPrintsNothing) {
  // Every row also goes through a real file, so that reading from disk and reading from memory
  // cannot drift apart in their reasons.
  SdtPlacement where;
  std::vector<std::uint8_t> bytes = flim::test::SdtBytes(
      flim::test::ImageFixture(3, 3, 4, [](int, int) { return std::uint16_t{9}; }), &where);
  GetParam().damage(bytes, where);
  CFlimImage fromMemory;
  EXPECT_FALSE(flim::test::LoadBytes(fromMemory, bytes));
  CFlimImage fromFile;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(fromFile.LoadSdt(flim::test::WriteFile(bytes, "broken.sdt").c_str()));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fromFile.loadError(), fromMemory.loadError());
}

using Bytes = std::vector<std::uint8_t>;
// The field counts from the start of the description, whose place in the file is known once the
// fixture has been built.
void Desc16(Bytes &b, const SdtPlacement &w, std::size_t field, std::uint16_t v) {
  flim::test::Put16(b, static_cast<std::size_t>(w.descriptionOffset) + field, v);
}
// The same for a 32-bit field, counted from the start of the block header.
void Block32(Bytes &b, const SdtPlacement &w, std::size_t field, std::uint32_t v) {
  flim::test::Put32(b, static_cast<std::size_t>(w.blockHeaderOffset) + field, v);
}

// Each row breaks one thing. Values such as 0xFFFFFF00 and 0xFFFC are negative when read as
// signed, so they test the sign as well as the range, and 114 is one less than the shortest usable
// description. The block one byte too long and the file one byte too short approach the same limit
// from both sides.
INSTANTIATE_TEST_SUITE_P(
    Rows, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"EmptyFile", [](Bytes &b, const SdtPlacement &) { b.clear(); }},
        BrokenCase{"HeaderCut", [](Bytes &b, const SdtPlacement &) { b.resize(41); }},
        BrokenCase{
            "NegativeDescriptionOffset",
            [](Bytes &b, const SdtPlacement &) { flim::test::Put32(b, sdt::kDescOffset, 0xFFFFFF00u); }},
        BrokenCase{"DescriptionBeyondFile",
                   [](Bytes &b, const SdtPlacement &) {
                     // Starts inside the file but leaves 50 bytes, fewer than the shortest usable
                     // description, so checking the start alone would not be enough.
                     flim::test::Put32(b, sdt::kDescOffset, static_cast<std::uint32_t>(b.size()) - 50);
                   }},
        BrokenCase{"DescriptionShorterThanFieldsUsed",
                   [](Bytes &b, const SdtPlacement &) { flim::test::Put16(b, sdt::kDescLength, 114); }},
        BrokenCase{"NegativeDescriptionLength",
                   [](Bytes &b, const SdtPlacement &) { flim::test::Put16(b, sdt::kDescLength, 0xFF00); }},
        BrokenCase{"DescriptionCutByEndOfFile",
                   [](Bytes &b, const SdtPlacement &w) {
                     // The stored length is still good here; it is the file that ends 100 bytes
                     // into the description.
                     b.resize(static_cast<std::size_t>(w.descriptionOffset) + 100);
                   }},
        BrokenCase{"BlockHeaderCut",
                   [](Bytes &b, const SdtPlacement &w) {
                     // Ends the file 21 bytes into the block header, so that the header starts
                     // inside the file but cannot be read whole.
                     b.resize(static_cast<std::size_t>(w.blockHeaderOffset) + 21);
                   }},
        BrokenCase{"ZeroChannels", [](Bytes &b, const SdtPlacement &w) { Desc16(b, w, sdt::kChannels, 0); }},
        BrokenCase{"NegativeChannels",
                   [](Bytes &b, const SdtPlacement &w) { Desc16(b, w, sdt::kChannels, 0xFFFC); }},
        BrokenCase{"ZeroRangeDivisor",
                   [](Bytes &b, const SdtPlacement &w) { Desc16(b, w, sdt::kRangeDivisor, 0); }},
        BrokenCase{"NegativeRangeDivisor",
                   [](Bytes &b, const SdtPlacement &w) { Desc16(b, w, sdt::kRangeDivisor, 0xFFFF); }},
        BrokenCase{"ZeroCountIncrement",
                   [](Bytes &b, const SdtPlacement &w) { Desc16(b, w, sdt::kCountIncrement, 0); }},
        BrokenCase{"NegativeDataOffset",
                   [](Bytes &b, const SdtPlacement &w) { Block32(b, w, sdt::kDataOffset, 0xFFFFFFF0u); }},
        BrokenCase{"DataOffsetBeyondFile",
                   [](Bytes &b,
                      const SdtPlacement
                          &w) { Block32(b, w, sdt::kDataOffset, static_cast<std::uint32_t>(b.size()) + 4); }},
        BrokenCase{
            "BlockOneByteLongerThanFile",
            [](Bytes &b,
               const SdtPlacement
                   &w) { Block32(b, w, sdt::kBlockLength, static_cast<std::uint32_t>(w.storedBytes) + 1); }},
        BrokenCase{"BlockLengthOf4GiB",
                   [](Bytes &b, const SdtPlacement &w) { Block32(b, w, sdt::kBlockLength, 0xFFFFFFFFu); }},
        BrokenCase{"DataCutShort", [](Bytes &b, const SdtPlacement &) { b.pop_back(); }}),
    [](const auto &info) { return info.param.name; });

// Bytes from memory whose device fails for every read that reaches a given offset.
class FailingSource final : public flim::ByteSource {
public:
  // Offsets count from the start of the file, as SdtPlacement gives them.
  FailingSource(const Bytes &bytes, std::int64_t failFrom)
      : memory_(bytes.data(), bytes.size()), failFrom_(failFrom) {}
  std::int64_t Size() const override { return memory_.Size(); }
  flim::ReadResult ReadAt(std::int64_t offset, void *dst, std::size_t n) override {
    // Judged by where the read ends: one that ends exactly at failFrom still succeeds, one that
    // goes a byte further fails as a whole and writes nothing to dst. Size is still answered in
    // full, so the file does not look short.
    if (offset + static_cast<std::int64_t>(n) > failFrom_)
      return flim::ReadResult::DeviceError;
    return memory_.ReadAt(offset, dst, n);
  }
  // The load puts this text in brackets into its reason, which the test compares word for word.
  std::string ErrorText() const override { return "Input/output error"; }

private:
  flim::MemorySource memory_;
  std::int64_t failFrom_;
};

struct DeviceCase {
  std::string name;
  bool zip;
  // A function rather than a number, because the offsets are known only after the fixture's bytes
  // have been built.
  std::function<std::int64_t(const SdtPlacement &)> failFrom;
};

class DeviceErrorTest : public ::testing::TestWithParam<DeviceCase> {};

// A failing device must not be reported as a damaged file: whichever part is being read, the
// reason is the same and names the device's error.
TEST_P(DeviceErrorTest, HasItsOwnReasonAndKeepsTheDataSet) {
  CFlimImage set;
  ASSERT_TRUE(flim::test::LoadFixture(set, flim::test::CurveFixture({4, 5, 6})));
  const State before = StateOf(set);
  // 64 pixels of 16 channels take 2048 bytes when stored plain, so an offset 100 bytes into the
  // data falls well inside the counts.
  SdtFixture f =
      flim::test::ImageFixture(8, 8, 16, [](int p, int c) { return static_cast<std::uint16_t>(p + c); });
  f.zip = GetParam().zip;
  SdtPlacement where;
  const Bytes bytes = flim::test::SdtBytes(f, &where);
  FailingSource source(bytes, GetParam().failFrom(where));
  EXPECT_FALSE(set.LoadSdt(source));
  EXPECT_EQ(set.loadError(), "the file cannot be read (Input/output error)");
  EXPECT_EQ(StateOf(set), before);
}

// One row for each stage of a load, in the order of reading, so the earlier reads succeed and the
// error arises at the stage named. The archive fails once inside its header and once halfway
// through the stored bytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceErrorTest,
    ::testing::Values(
        DeviceCase{"FileHeader", false, [](const SdtPlacement &) { return 10; }},
        DeviceCase{"Description", false, [](const SdtPlacement &w) { return w.descriptionOffset + 40; }},
        DeviceCase{"BlockHeader", false, [](const SdtPlacement &w) { return w.blockHeaderOffset + 4; }},
        DeviceCase{"Counts", false, [](const SdtPlacement &w) { return w.dataOffset + 100; }},
        DeviceCase{"ArchiveHeader", true, [](const SdtPlacement &w) { return w.dataOffset + 8; }},
        DeviceCase{"Archive", true, [](const SdtPlacement &w) { return w.dataOffset + w.storedBytes / 2; }}),
    [](const auto &info) { return info.param.name; });

} // namespace
