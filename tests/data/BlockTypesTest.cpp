// Data blocks as current acquisition software writes them: several blocks, 32-bit counts, ZIP archives.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using flim::test::SdtFixture;
using flim::test::SdtPlacement;
namespace sdt = flim::test::sdt;
using Bytes = std::vector<std::uint8_t>;

// Copies the counts from curves(), so it fits a data set held in 16 bits; one held in 32 bits has
// its counts behind wideCurves().
std::vector<std::uint16_t> Counts(const CFlimImage &set) {
  return {set.curves(), set.curves() + set.countsSize()};
}

SdtFixture Image(int side, int channels) {
  return flim::test::ImageFixture(
      side, side, channels, [](int p, int c) { return static_cast<std::uint16_t>((p * 31 + c * 7) % 900); });
}

// One file and what loading it must give. An empty refusal means the file loads; then a non-empty
// wide is compared and expected is ignored, otherwise expected is compared.
struct TypeCase {
  std::string name;
  std::function<SdtFixture()> fixture;
  std::vector<std::uint16_t> expected; // counts of the data set, empty when refused
  std::int32_t pixelCount;
  std::string refusal;
  std::vector<std::uint32_t> wide = {}; // counts beyond 16 bits: held in 32 bits instead of expected
};

class BlockTypeTest : public ::testing::TestWithParam<TypeCase> {};

// Loads each row twice: once with a progress hook and a one-go limit of 0, which makes zipped
// blocks inflate in slices, and once with LoadBytes. Rows that are refused take part too and must
// give the same reason both ways.
TEST_P(BlockTypeTest, InflatedInSlicesTheSame) {
  const Bytes bytes = flim::test::SdtBytes(GetParam().fixture());
  flim::MemorySource source(bytes.data(), bytes.size());
  flim::SdtLoadOptions options;
  options.progress = [](std::int64_t, std::int64_t) { return true; };
  options.inflateInOneGoUpTo = 0;
  CFlimImage sliced;
  CFlimImage inOneGo;
  // Compares success with success or failure with failure. It has to stop the test on a
  // difference, because the loop below indexes sliced by the size of inOneGo.
  ASSERT_EQ(sliced.LoadSdt(source, options), flim::test::LoadBytes(inOneGo, bytes));
  EXPECT_EQ(sliced.loadError(), inOneGo.loadError());
  EXPECT_EQ(sliced.countBits(), inOneGo.countBits());
  for (std::size_t i = 0; i < inOneGo.countsSize(); ++i)
    ASSERT_EQ(sliced.count(i), inOneGo.count(i)) << i;
}

TEST_P(BlockTypeTest, ReadsOrRefusesWithTheReason) {
  const TypeCase &c = GetParam();
  CFlimImage set;
  const bool loaded = flim::test::LoadFixture(set, c.fixture());
  if (c.refusal.empty()) {
    ASSERT_TRUE(loaded) << set.loadError();
    if (c.wide.empty()) {
      EXPECT_EQ(set.countBits(), 16);
      EXPECT_EQ(Counts(set), c.expected);
    } else {
      EXPECT_EQ(set.countBits(), 32);
      EXPECT_EQ(std::vector<std::uint32_t>(set.wideCurves(), set.wideCurves() + set.countsSize()), c.wide);
    }
    EXPECT_EQ(set.pixelCount(), c.pixelCount);
  } else {
    EXPECT_FALSE(loaded);
    EXPECT_EQ(set.loadError(), c.refusal);
    EXPECT_EQ(set.curves(), nullptr);
  }
}

// Takes the fixture by value and changes that copy, so rows can start from the shared kImage
// without altering it for one another.
SdtFixture With(SdtFixture f, const std::function<void(SdtFixture &)> &change) {
  change(f);
  return f;
}

// Widens 16-bit counts and scales them. The product is computed in 32 bits: 514, the largest count
// of kImage, times 70 gives 35980.
std::vector<std::uint32_t> Wide(const std::vector<std::uint16_t> &v, std::uint32_t factor) {
  std::vector<std::uint32_t> out;
  for (std::uint16_t x : v)
    out.push_back(x * factor);
  return out;
}

const SdtFixture kImage = Image(4, 8);
// Copied from kImage, so it has to be defined after it: globals of one file are initialised in the
// order they stand.
const std::vector<std::uint16_t> kImageCounts = kImage.counts;

INSTANTIATE_TEST_SUITE_P(
    Rows, BlockTypeTest,
    ::testing::Values(
        TypeCase{"Plain16", [] { return kImage; }, kImageCounts, 16, ""},
        TypeCase{"Zip16", [] { return With(kImage, [](SdtFixture &f) { f.zip = true; }); }, kImageCounts, 16,
                 ""},
        TypeCase{"ZipWithIncrement",
                 [] { return With(kImage, [](SdtFixture &f) { f.zip = true, f.countIncrement = 3; }); },
                 [] {
                   // The loader divides each count by the increment and drops the remainder. With
                   // 3, the counts 31 and 38 become 10 and 12.
                   std::vector<std::uint16_t> v = kImageCounts;
                   for (auto &x : v)
                     x = static_cast<std::uint16_t>(x / 3);
                   return v;
                 }(),
                 16, ""},
        TypeCase{"ZipOddLength",
                 [] { return With(kImage, [](SdtFixture &f) { f.zip = true, f.oddLength = true; }); },
                 kImageCounts, 16, ""},
        TypeCase{"Counts32",
                 [] { return With(SdtFixture{}, [](SdtFixture &f) {
                        // 65535 is the largest count that still fits 16 bits, so this set must not
                        // switch to 32.
                        f.counts32 = {0, 1, 65535, 9};
                      }); },
                 {0, 1, 65535, 9},
                 1,
                 ""},
        TypeCase{"Counts32DividedToFit",
                 [] {
                   return With(SdtFixture{}, [](SdtFixture &f) {
                     // Stored 70-fold and divided by the increment 70, the counts come back
                     // exactly. The 128 counts at 8 channels make the 16 pixels expected below.
                     f.counts32 = Wide(kImageCounts, 70), f.channels = 8, f.countIncrement = 70;
                   });
                 },
                 kImageCounts, 16, ""},
        TypeCase{"Counts32Zip",
                 [] {
                   return With(SdtFixture{}, [](SdtFixture &f) {
                     f.counts32 = Wide(kImageCounts, 1), f.channels = 8, f.zip = true;
                   });
                 },
                 kImageCounts, 16, ""},
        // counts beyond 16 bits load with their true values
        TypeCase{"Counts32BeyondSixteenBits",
                 [] { return With(SdtFixture{}, [](SdtFixture &f) {
                        // 65536 is the first value beyond 16 bits. A count like that puts the
                        // whole set into 32 bits, including the small 5 and 2.
                        f.counts32 = {5, 65536, 70000, 2};
                      }); },
                 {},
                 1,
                 "",
                 {5, 65536, 70000, 2}},
        TypeCase{"Counts32BeyondSixteenBitsAfterIncrement",
                 [] {
                   return With(SdtFixture{}, [](SdtFixture &f) {
                     // After the division by 4, 300000 is still 75000 and beyond 65535, so the set
                     // is held in 32 bits. The others lose their remainder: 5 becomes 1, 9 becomes
                     // 2 and 2 becomes 0.
                     f.counts32 = {5, 300000, 9, 2}, f.countIncrement = 4;
                   });
                 },
                 {},
                 1,
                 "",
                 {1, 75000, 2, 0}},
        TypeCase{"Lz4",
                 [] { return With(kImage, [](SdtFixture &f) { f.extraTypeBits = 0x4000; }); },
                 {},
                 0,
                 "data block is LZ4-compressed"},
        TypeCase{"Float64",
                 [] { return With(kImage, [](SdtFixture &f) { f.extraTypeBits = 0x0200; }); },
                 {},
                 0,
                 "data block holds 64-bit float counts"},
        TypeCase{"UnknownWidth",
                 [] { return With(kImage, [](SdtFixture &f) { f.extraTypeBits = 0x0300; }); },
                 {},
                 0,
                 "data block has count width code 3, neither 16 nor 32 bits"},
        TypeCase{"ThreeBlocksReadsTheFirst", [] { return With(kImage, [](SdtFixture &f) { f.blocks = 3; }); },
                 kImageCounts, 16, ""},
        TypeCase{"ThreeZipBlocksReadsTheFirst",
                 [] { return With(kImage, [](SdtFixture &f) { f.blocks = 3, f.zip = true; }); }, kImageCounts,
                 16, ""},
        TypeCase{"ThreeBlocksLongDescriptions",
                 [] { return With(kImage, [](SdtFixture &f) { f.blocks = 3, f.descriptionLength = 383; }); },
                 kImageCounts, 16, ""}),
    [](const auto &info) { return info.param.name; });

// Files of one description block keep the old position of the block header; the pointer in the
// file header does not move it.
TEST(BlockPosition, OneDescriptionIgnoresTheFileHeaderPointer) {
  SdtPlacement where;
  Bytes bytes = flim::test::SdtBytes(kImage, &where);
  // A reader that followed the pointer would take its block header from offset 3, among the first
  // bytes of the file, and could not arrive at kImageCounts.
  flim::test::Put32(bytes, sdt::kFirstBlockHeader, 3);
  CFlimImage set;
  ASSERT_TRUE(flim::test::LoadBytes(set, bytes)) << set.loadError();
  EXPECT_EQ(Counts(set), kImageCounts);
}

// Two blocks bring two descriptions, and now the pointer counts. The size of the file is the first
// offset past its last byte, so no header can start there and the load must fail.
TEST(BlockPosition, SeveralDescriptionsFollowTheFileHeaderPointer) {
  SdtPlacement where;
  Bytes bytes = flim::test::SdtBytes(With(kImage, [](SdtFixture &f) { f.blocks = 2; }), &where);
  // a broken pointer must be noticed, not read around
  flim::test::Put32(bytes, sdt::kFirstBlockHeader, static_cast<std::uint32_t>(bytes.size()));
  CFlimImage set;
  EXPECT_FALSE(flim::test::LoadBytes(set, bytes));
  EXPECT_EQ(set.loadError(), "data block header lies outside the file");
}

// A ZIP block and the one change that damages its archive.
struct DamageCase {
  std::string name;
  std::function<void(Bytes &, const SdtPlacement &)> damage;
  // Only the beginning of the reason, since some reasons go on with details.
  std::string refusalStart;
};

class DamagedArchiveTest : public ::testing::TestWithParam<DamageCase> {};

// A failed load must leave the earlier data set untouched, so a good one-pixel curve is loaded
// first and a damaged file on top of it.
TEST_P(DamagedArchiveTest, AnswersFalseAndKeepsTheDataSet) {
  CFlimImage set;
  ASSERT_TRUE(flim::test::LoadFixture(set, flim::test::CurveFixture({4, 5, 6})));
  const std::uint16_t *before = set.curves();

  SdtPlacement where;
  // 8 x 8 pixels with 16 channels of 2 bytes give 2048 bytes, the size that the expected reasons
  // name.
  Bytes bytes = flim::test::SdtBytes(With(Image(8, 16), [](SdtFixture &f) { f.zip = true; }), &where);
  GetParam().damage(bytes, where);
  EXPECT_FALSE(flim::test::LoadBytes(set, bytes));
  // rfind from position 0 can match only at the very start, so this reads as starts-with.
  EXPECT_EQ(set.loadError().rfind(GetParam().refusalStart, 0), 0u) << set.loadError();
  // The pointer is compared besides the values: the old counts have to stay in the same memory.
  EXPECT_EQ(set.curves(), before);
  EXPECT_EQ(Counts(set), (std::vector<std::uint16_t>{4, 5, 6}));
  EXPECT_EQ(set.pixelCount(), 1);
}

// The inflate in slices (with a progress hook, for large blocks) checks the same and says it the same.
TEST_P(DamagedArchiveTest, InflatedInSlicesTheSameReason) {
  SdtPlacement where;
  Bytes bytes = flim::test::SdtBytes(With(Image(8, 16), [](SdtFixture &f) { f.zip = true; }), &where);
  GetParam().damage(bytes, where);
  flim::MemorySource source(bytes.data(), bytes.size());
  flim::SdtLoadOptions options;
  options.progress = [](std::int64_t, std::int64_t) { return true; };
  options.inflateInOneGoUpTo = 0;
  CFlimImage sliced;
  EXPECT_FALSE(sliced.LoadSdt(source, options));
  CFlimImage inOneGo;
  EXPECT_FALSE(flim::test::LoadBytes(inOneGo, bytes));
  EXPECT_EQ(sliced.loadError(), inOneGo.loadError());
}

std::size_t Zip(const SdtPlacement &w, std::size_t field) {
  return static_cast<std::size_t>(w.dataOffset) + field;
}
// Changes the length in the block header only. The archive keeps its own idea of the size, and the
// disagreement is the damage.
void Length(Bytes &b, const SdtPlacement &w, std::uint32_t v) {
  flim::test::Put32(b, static_cast<std::size_t>(w.blockHeaderOffset) + sdt::kBlockLength, v);
}
std::uint32_t LengthOf(const Bytes &b, const SdtPlacement &w) {
  const std::size_t at = static_cast<std::size_t>(w.blockHeaderOffset) + sdt::kBlockLength;
  // Little-endian. The top byte is cast before its shift because b[at + 3] is promoted to int,
  // where a value of 128 or more would be shifted into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// ZIP local header fields
constexpr std::size_t kFlags = 6, kMethod = 8, kCrc = 14, kPackedSize = 18, kSize = 22, kPayload = 40;

INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedArchiveTest,
    ::testing::Values(
        DamageCase{"NotAnArchive", [](Bytes &b, const SdtPlacement &w) { b[Zip(w, 0)] = 'X'; },
                   "compressed data block is not a ZIP archive"},
        DamageCase{"PayloadScrambled",
                   [](Bytes &b, const SdtPlacement &w) {
                     // Flips every bit of 16 bytes of the compressed stream and leaves the header,
                     // with its sizes and checksum, as it was.
                     for (std::size_t i = kPayload; i < kPayload + 16; ++i)
                       b[Zip(w, i)] = static_cast<std::uint8_t>(b[Zip(w, i)] ^ 0xFF);
                   },
                   "ZIP archive of the data block is damaged"},
        DamageCase{"ChecksumWrong", [](Bytes &b, const SdtPlacement &w) { b[Zip(w, kCrc)] ^= 1; },
                   "ZIP archive of the data block is damaged (checksum mismatch)"},
        DamageCase{"Truncated",
                   [](Bytes &b, const SdtPlacement &w) {
                     // Half of the stored bytes leaves the local header whole, so the archive is
                     // recognised and found too short. The row after this one cuts inside the
                     // header and gets another reason.
                     b.resize(Zip(w, static_cast<std::size_t>(w.storedBytes) / 2));
                   },
                   "ZIP archive of the data block is truncated"},
        DamageCase{"CutInsideLocalHeader", [](Bytes &b, const SdtPlacement &w) { b.resize(Zip(w, 20)); },
                   "compressed data block is not a ZIP archive"},
        DamageCase{"ArchiveSmallerThanBlock",
                   [](Bytes &b, const SdtPlacement &w) { Length(b, w, LengthOf(b, w) + 2); },
                   "ZIP archive holds 2048 bytes, the block length is 2050"},
        DamageCase{"ArchiveLargerThanBlock",
                   [](Bytes &b, const SdtPlacement &w) { Length(b, w, LengthOf(b, w) - 2); },
                   "ZIP archive holds 2048 bytes, the block length is 2046"},
        DamageCase{"ArchiveWithoutSizesLargerThanBlock",
                   [](Bytes &b, const SdtPlacement &w) {
                     // Flag bit 3 says that the sizes follow the data instead of standing in the
                     // header. The excess can then be noticed only while inflating, so the reason
                     // names the block length 2046 and not the archive's 2048.
                     b[Zip(w, kFlags)] |= 8;
                     flim::test::Put32(b, Zip(w, kSize), 0);
                     Length(b, w, LengthOf(b, w) - 2);
                   },
                   "ZIP archive holds more bytes than the block length 2046"},
        DamageCase{"ArchiveWithoutSizesSmallerThanBlock",
                   [](Bytes &b, const SdtPlacement &w) {
                     b[Zip(w, kFlags)] |= 8;
                     Length(b, w, LengthOf(b, w) + 2);
                   },
                   "ZIP archive holds fewer bytes than the block length 2050"},
        DamageCase{
            "PackedSizeBeyondFile",
            [](Bytes &b, const SdtPlacement &w) { flim::test::Put32(b, Zip(w, kPackedSize), 0x00FFFFFF); },
            "ZIP archive of the data block is truncated"},
        DamageCase{"UnknownMethod", [](Bytes &b, const SdtPlacement &w) { b[Zip(w, kMethod)] = 12; },
                   "ZIP archive of the data block uses method 12"},
        DamageCase{"Encrypted", [](Bytes &b, const SdtPlacement &w) { b[Zip(w, kFlags)] |= 1; },
                   "ZIP archive of the data block is encrypted"},
        DamageCase{"ClaimBeyondAnyDeflateRatio",
                   [](Bytes &b, const SdtPlacement &w) { Length(b, w, 0xFFFFFFF0u); },
                   "compressed data block of"}),
    [](const auto &info) { return info.param.name; });

} // namespace
