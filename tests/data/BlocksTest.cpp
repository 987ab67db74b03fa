// Files of several data blocks, each with its own geometry and description, and counts beyond 16 bits.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "data/SdtReader.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using flim::test::SdtFixture;
using flim::test::SdtPlacement;
using Bytes = std::vector<std::uint8_t>;
using Wide = std::vector<std::uint32_t>;

// A width x height image of channels counts from a formula, in 16 bits.
SdtFixture Image(int side, int channels, int salt) {
  // The salt shifts the counts, so that blocks of the same shape can be told apart: pixel 0,
  // channel 0 is 0 with salt 0 and 300 with salt 300.
  return flim::test::ImageFixture(side, side, channels, [salt](int p, int c) {
    return static_cast<std::uint16_t>((p * 13 + c * 5 + salt) % 700);
  });
}

// The time window is the range over the divisor, in nanoseconds: 2.5e-8 s over 2 gives the 12.5 of
// kSecond, 1e-8 s over 4 the 2.5 of kThird.
SdtFixture Timed(SdtFixture f, float range, std::int16_t divisor) {
  f.timeRange = range;
  f.rangeDivisor = divisor;
  return f;
}

// The number of pixels is not set here; it follows from the counts, as 8 counts at 4 channels are
// 2 pixels.
SdtFixture Counts32(Wide counts, int channels, bool zip = false) {
  SdtFixture f;
  f.channels = channels;
  f.counts32 = std::move(counts);
  f.zip = zip;
  return f;
}

// Drops the remainder, as the loader does with a count increment: 33 / 2 gives 16.
Wide Widened(const std::vector<std::uint16_t> &v, std::uint32_t divisor = 1) {
  Wide out;
  for (std::uint16_t x : v)
    out.push_back(x / divisor);
  return out;
}

// A file of the first fixture's block and the further ones.
SdtFixture File(SdtFixture first, std::vector<SdtFixture> more) {
  first.moreBlocks = std::move(more);
  return first;
}

// What one block of a row should give.
struct Expected {
  std::int32_t pixels = 0;
  // Width and height alike: the rows give the whole part of the square root, 1 for 2 pixels and 10
  // for 100.
  std::int32_t side = 0;
  int channels = 0;
  float timeWindow = 0;
  int heldBits = 16;        // width the data set holds the counts in
  Wide counts;              // as loaded, every count of the block
  std::string refusal;      // how the reason starts, empty when the block loads
  bool foundOnLoad = false; // the fault lies in the compressed bytes, which a listing does not inflate
};

// blocks holds one entry for each block in file order. damage gets the placements in that order
// too, so w[1] is block 2; left empty, the file stays as built.
struct BlockRow {
  std::string name;
  SdtFixture file;
  std::vector<Expected> blocks;
  std::function<void(Bytes &, const std::vector<SdtPlacement> &)> damage = {};
};

const SdtFixture kFirst = Image(4, 8, 0);
const SdtFixture kSecond = Timed(Image(3, 16, 1), 2.5e-8f, 2);
const SdtFixture kThird = [] {
  SdtFixture f = Timed(flim::test::CurveFixture({9, 40, 700, 33, 8, 1}), 1e-8f, 4);
  // With increment 2 the counts load as 4, 20, 350, 16, 4 and 0.
  f.countIncrement = 2;
  return f;
}();

// Derives the expected counts from the fixture. counts32 is taken as it stands, without dividing
// by countIncrement, so a 32-bit fixture passed here must not set one.
Expected Loads(const SdtFixture &f, std::int32_t pixels, std::int32_t side, float window, int heldBits = 16) {
  Expected e{pixels, side, f.channels, window, heldBits, {}, ""};
  e.counts = f.counts32.empty() ? Widened(f.counts, f.countIncrement) : f.counts32;
  return e;
}

// Geometry and time window are still expected, because the listing reports them for a refused
// block as well.
Expected Refused(const SdtFixture &f, std::int32_t pixels, std::int32_t side, float window, std::string why) {
  return {pixels, side, f.channels, window, 16, {}, std::move(why)};
}

// 65535 is the last value that fits 16 bits and 65536 the first that does not; kBeyond therefore
// loads into 32 bits with all its counts.
const Wide kFitting = {0, 65535, 17, 4, 65535, 3, 2, 1};
const Wide kBeyond = {0, 65536, 17, 4, 3000000, 3, 2, 1};

// 100 pixels x 256 channels of 32-bit ones and one trailing byte: compresses to a few hundred bytes.
SdtFixture TrailingByte(bool zip) {
  // Round brackets matter: Wide(25600, 1) is 25600 ones, while braces would make a list of two
  // numbers.
  SdtFixture f = Counts32(Wide(100 * 256, 1), 256, zip);
  f.oddLength = true;
  return f;
}

SdtFixture Mode13(int salt) {
  SdtFixture f = Image(4, 8, salt);
  f.measMode = 13;
  return f;
}

const std::vector<BlockRow> kRows = {
    {"GeometriesAndTimeRanges",
     File(kFirst, {kSecond, kThird}),
     {Loads(kFirst, 16, 4, 50), Loads(kSecond, 9, 3, 12.5f), Loads(kThird, 1, 1, 2.5f)}},
    {"OneBlockPerDetector",
     File(Mode13(0), {Mode13(300)}),
     {Loads(Mode13(0), 16, 4, 50), Loads(Mode13(300), 16, 4, 50)}},
    {"Counts32FittingAndBeyondSixteenBits",
     File(kFirst, {Counts32(kFitting, 4), Counts32(kBeyond, 4)}),
     {Loads(kFirst, 16, 4, 50), Loads(Counts32(kFitting, 4), 2, 1, 50),
      Loads(Counts32(kBeyond, 4), 2, 1, 50, 32)}},
    {"Counts32ZipFittingAndBeyondSixteenBits",
     File(Counts32(kFitting, 2, true), {Counts32(kBeyond, 2, true)}),
     {Loads(Counts32(kFitting, 2), 4, 2, 50), Loads(Counts32(kBeyond, 2), 4, 2, 50, 32)}},
    {"Counts32ZipWithATrailingByte",
     File(TrailingByte(true), {TrailingByte(false)}),
     {Loads(TrailingByte(true), 100, 10, 50), Loads(TrailingByte(false), 100, 10, 50)}},
    {"Lz4MiddleBlock",
     File(kFirst, {[] {
                     SdtFixture f = kSecond;
                     f.extraTypeBits = 0x4000;
                     return f;
                   }(),
                   kThird}),
     {Loads(kFirst, 16, 4, 50), Refused(kSecond, 9, 3, 12.5f, "data block is LZ4-compressed"),
      Loads(kThird, 1, 1, 2.5f)}},
    {"DamagedZipMiddleBlock",
     File(kFirst, {[] {
                     SdtFixture f = kSecond;
                     f.zip = true;
                     return f;
                   }(),
                   kThird}),
     {Loads(kFirst, 16, 4, 50),
      [] {
        Expected e = Refused(kSecond, 9, 3, 12.5f, "ZIP archive of the data block is damaged");
        // The descriptions are intact, so the listing shows this block without a reason; only
        // loading it inflates the bytes and finds the damage.
        e.foundOnLoad = true;
        return e;
      }(),
      Loads(kThird, 1, 1, 2.5f)},
     [](Bytes &b, const std::vector<SdtPlacement> &w) {
       // the deflated stream starts after the 30-byte local header and the entry's name
       for (std::size_t i = 40; i < 56; ++i)
         b[static_cast<std::size_t>(w[1].dataOffset) + i] ^= 0xFF;
     }},
    {"ZeroChannelsInTheLastDescription",
     File(kFirst, {[] {
            SdtFixture f = kSecond;
            // Pixels are counts over channels, so with 0 channels there is nothing to divide by:
            // the block is listed with 0 pixels and refused.
            f.channels = 0;
            return f;
          }()}),
     {Loads(kFirst, 16, 4, 50), Expected{0, 0, 0, 0, 16, {}, "channel count 0 is not positive"}}},
};

class BlockTableTest : public ::testing::TestWithParam<BlockRow> {
protected:
  void SetUp() override {
    std::vector<SdtPlacement> where;
    // SetUp runs before each test, so every test damages its own fresh copy of the file.
    bytes = flim::test::SdtBytes(GetParam().file, where);
    if (GetParam().damage)
      GetParam().damage(bytes, where);
  }
  Bytes bytes;
};

TEST_P(BlockTableTest, ListsEveryBlockWithItsOwnDescription) {
  const BlockRow &row = GetParam();
  flim::MemorySource source(bytes.data(), bytes.size());
  // The filler shows that a complete listing clears the reason and does not just leave it alone.
  std::string reason = "unset";
  const std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(source, &reason);
  EXPECT_EQ(reason, "");
  ASSERT_EQ(blocks.size(), row.blocks.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    SCOPED_TRACE("block " + std::to_string(k + 1));
    const flim::SdtBlockInfo &b = blocks[k];
    const Expected &e = row.blocks[k];
    // Block numbers start at 1 and descriptions at 0.
    EXPECT_EQ(b.number, static_cast<int>(k + 1));
    EXPECT_EQ(b.description, static_cast<int>(k));
    EXPECT_EQ(b.pixelCount, e.pixels);
    EXPECT_EQ(b.width, e.side);
    EXPECT_EQ(b.height, e.side);
    EXPECT_EQ(b.channelCount, e.channels);
    EXPECT_EQ(b.timeWindow, e.timeWindow);
    const std::string listed = e.foundOnLoad ? "" : e.refusal;
    EXPECT_EQ(b.refusal.rfind(listed, 0), 0u) << b.refusal;
    // An empty expected start matches any text above, so an unexpected reason is caught only here.
    EXPECT_EQ(b.refusal.empty(), listed.empty()) << b.refusal;
    // Totals are known without inflating only for a readable block stored uncompressed. They are
    // totals of the counts after division: kThird gives the sum 394 and the peak 350.
    if (b.compression == flim::SdtCompression::None && e.refusal.empty()) {
      ASSERT_TRUE(b.totalsKnown);
      // The 64-bit zero sets the type in which accumulate adds; a plain 0 would keep the sum in
      // int.
      EXPECT_EQ(b.photonSum, std::accumulate(e.counts.begin(), e.counts.end(), std::uint64_t{0}));
      EXPECT_EQ(b.peak, *std::max_element(e.counts.begin(), e.counts.end()));
    } else {
      EXPECT_FALSE(b.totalsKnown);
    }
  }
}

// Goes through count(), which answers for both widths, whereas curves() is null for a set held in
// 32 bits.
Wide CountsOf(const CFlimImage &set) {
  Wide out;
  for (std::size_t i = 0; i < set.countsSize(); ++i)
    out.push_back(set.count(i));
  return out;
}

// Each block is tried on a data set that already holds a small curve, to show that a refused block
// leaves that curve, its memory and its block number alone.
TEST_P(BlockTableTest, LoadsEachBlockOrRefusesItAlone) {
  const BlockRow &row = GetParam();
  for (std::size_t k = 0; k < row.blocks.size(); ++k) {
    SCOPED_TRACE("block " + std::to_string(k + 1));
    const Expected &e = row.blocks[k];
    CFlimImage set;
    ASSERT_TRUE(flim::test::LoadFixture(set, flim::test::CurveFixture({4, 5, 6})));
    const std::uint16_t *before = set.curves();
    flim::MemorySource source(bytes.data(), bytes.size());
    flim::SdtLoadOptions options;
    options.block = static_cast<int>(k + 1);
    const bool loaded = set.LoadSdt(source, options);
    if (!e.refusal.empty()) {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(set.loadError().rfind(e.refusal, 0), 0u) << set.loadError();
      EXPECT_EQ(set.curves(), before);
      EXPECT_EQ(set.block(), 1);
      EXPECT_EQ(CountsOf(set), (Wide{4, 5, 6}));
      continue;
    }
    ASSERT_TRUE(loaded) << set.loadError();
    EXPECT_EQ(set.block(), static_cast<int>(k + 1));
    EXPECT_EQ(set.pixelCount(), e.pixels);
    EXPECT_EQ(set.width(), e.side);
    EXPECT_EQ(set.channelCount(), e.channels);
    EXPECT_EQ(set.timeWindow(), e.timeWindow);
    // An exact comparison works because the time window is widened to double before the division;
    // dividing in float could round differently.
    EXPECT_EQ(set.channelWidth(), static_cast<double>(e.timeWindow) / e.channels);
    EXPECT_EQ(set.countBits(), e.heldBits);
    EXPECT_EQ(set.curves() == nullptr, e.heldBits == 32);
    EXPECT_EQ(CountsOf(set), e.counts);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BlockTableTest, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return info.param.name; });

// Loads block of the file's bytes into set.
bool LoadBlock(CFlimImage &set, const Bytes &bytes, int block) {
  flim::MemorySource source(bytes.data(), bytes.size());
  flim::SdtLoadOptions options;
  options.block = block;
  return set.LoadSdt(source, options);
}

TEST(BlockChoice, ABlockTheFileDoesNotHaveIsRefused) {
  const Bytes bytes = flim::test::SdtBytes(File(kFirst, {kSecond, kThird}));
  CFlimImage set;
  ASSERT_TRUE(LoadBlock(set, bytes, 2));
  // 0 and 4 lie just outside the numbers 1 to 3. After each refusal the set must still be block 2
  // with its 9 pixels.
  for (int block : {0, 4, -1}) {
    EXPECT_FALSE(LoadBlock(set, bytes, block));
    EXPECT_EQ(set.loadError(), "there is no data block " + std::to_string(block) + ": the file has 3");
    EXPECT_EQ(set.block(), 2);
    EXPECT_EQ(set.pixelCount(), 9);
  }
}

TEST(BlockChoice, AChainThatEndsEarlyRefusesTheBlocksAfterIt) {
  std::vector<SdtPlacement> where;
  Bytes bytes = flim::test::SdtBytes(File(kFirst, {kSecond, kThird}), where);
  // The next-block pointer of block 2 now leads to the end of the file. Blocks 1 and 2 are still
  // listed and block 2 still loads, while the reason says why block 3 is missing.
  flim::test::Put32(bytes, static_cast<std::size_t>(where[1].blockHeaderOffset) + flim::sdt::kNextBlock,
                    static_cast<std::uint32_t>(bytes.size()));
  flim::MemorySource source(bytes.data(), bytes.size());
  std::string reason;
  EXPECT_EQ(flim::ListSdtBlocks(source, &reason).size(), 2u);
  EXPECT_EQ(reason, "data block header lies outside the file");
  CFlimImage set;
  EXPECT_TRUE(LoadBlock(set, bytes, 2)) << set.loadError();
  EXPECT_FALSE(LoadBlock(set, bytes, 3));
  EXPECT_EQ(set.loadError(), "data block header lies outside the file");
}

TEST(BlockChoice, AChainThatTurnsBackEnds) {
  std::vector<SdtPlacement> where;
  Bytes bytes = flim::test::SdtBytes(File(kFirst, {kSecond, kThird}), where);
  // Block 2 now points back to block 1. Following that would go round for ever, so the listing has
  // to stop after the two blocks it has.
  flim::test::Put32(bytes, static_cast<std::size_t>(where[1].blockHeaderOffset) + flim::sdt::kNextBlock,
                    static_cast<std::uint32_t>(where[0].blockHeaderOffset));
  flim::MemorySource source(bytes.data(), bytes.size());
  std::string reason;
  EXPECT_EQ(flim::ListSdtBlocks(source, &reason).size(), 2u);
  EXPECT_EQ(reason, "the chain of data block headers turns back after block 2");
}

// A block description number the file does not have: the block takes the first description, as files
// with one description are read.
TEST(BlockChoice, AMissingDescriptionFallsBackToTheFirst) {
  std::vector<SdtPlacement> where;
  Bytes bytes = flim::test::SdtBytes(File(kFirst, {kSecond}), where);
  flim::test::Put16(bytes,
                    static_cast<std::size_t>(where[1].blockHeaderOffset) + flim::sdt::kBlockDescription, 7);
  CFlimImage set;
  ASSERT_TRUE(LoadBlock(set, bytes, 2)) << set.loadError();
  EXPECT_EQ(set.channelCount(), 8); // the first block's
  EXPECT_EQ(set.timeWindow(), 50.0f);
  // The block still stores its 9 x 16 = 144 counts; read at 8 channels they make 18 pixels.
  EXPECT_EQ(set.pixelCount(), 9 * 16 / 8);
}

// The curve sums that become intensities: 32-bit counts may not pass the range of a 32-bit intensity.
struct SumRow {
  std::string name;
  Wide counts; // two channels per curve
  std::string refusal;
  std::vector<std::int32_t> sums;
  std::vector<std::int32_t> peaks;
};

class WideIntensityTest : public ::testing::TestWithParam<SumRow> {};

TEST_P(WideIntensityTest, SumsAndPeaksOfWideCountsOrRefusal) {
  const SumRow &row = GetParam();
  CFlimImage set;
  const bool loaded = flim::test::LoadFixture(set, Counts32(row.counts, 2));
  if (!row.refusal.empty()) {
    EXPECT_FALSE(loaded);
    EXPECT_EQ(set.loadError(), row.refusal);
    return;
  }
  ASSERT_TRUE(loaded) << set.loadError();
  // Mode 1 fills the intensities with sums and mode 0 with peaks, so the sums have to be compared
  // before the second call.
  set.ComputeIntensity(1);
  EXPECT_EQ(std::vector<std::int32_t>(set.intensity(), set.intensity() + set.intensitySize()), row.sums);
  set.ComputeIntensity(0);
  EXPECT_EQ(std::vector<std::int32_t>(set.intensity(), set.intensity() + set.intensitySize()), row.peaks);
}

// LargestSum reaches 2147483647 exactly, 0x7FFFFFFE + 1, and loads. SumOneBeyond adds up to
// 2147483648 in its second curve, which the reason calls pixel 1. PartialCurveAfterTheLast has 3
// counts for 2 channels, so it has one pixel with sum 3 and peak 2.
INSTANTIATE_TEST_SUITE_P(
    Rows, WideIntensityTest,
    ::testing::Values(
        SumRow{"BeyondSixteenBits", {70000, 5, 1, 2}, "", {70005, 3}, {70000, 2}},
        SumRow{"LargestSum", {0x7FFFFFFEu, 1, 0, 0x10000}, "", {0x7FFFFFFF, 0x10000}, {0x7FFFFFFE, 0x10000}},
        SumRow{"SumOneBeyond",
               {1, 1, 0x7FFFFFFFu, 1},
               "photon sum 2147483648 of pixel 1 passes the 32-bit range of an intensity",
               {},
               {}},
        // counts after the last whole curve belong to no pixel and no intensity
        SumRow{"PartialCurveAfterTheLast", {1, 2, 0xFFFFFFFFu}, "", {3}, {2}}),
    [](const auto &info) { return info.param.name; });

} // namespace
