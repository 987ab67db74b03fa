// The checksum of a ZIP block is summed over every piece of the inflated counts, in one go and in
// slices: a block of several steps loads, and a stored checksum that is off, or that covers only the
// first piece, is refused.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "data/LoadProgress.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using flim::test::SdtFixture;
using flim::test::SdtPlacement;
using Bytes = std::vector<std::uint8_t>;

// ZIP local header: the CRC-32 field
constexpr std::size_t kCrcField = 14;
constexpr std::size_t kSlice = 256 * 1024;

// 100 x 105 pixels of 256 channels: 5.1 MiB of counts, more than one progress step and not a whole
// number of slices, with counts that are not alike.
SdtFixture Large() {
  SdtFixture f = flim::test::ImageFixture(100, 105, 256, [](int p, int c) {
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(p) * 2654435761u + c * 40503u) >> 22);
  });
  f.zip = true;
  return f;
}

std::uint32_t CrcOfCounts(const std::vector<std::uint16_t> &counts, std::size_t bytes) {
  Bytes little;
  for (std::uint16_t c : counts) {
    little.push_back(static_cast<std::uint8_t>(c & 0xFF));
    little.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return static_cast<std::uint32_t>(crc32(0, little.data(), static_cast<uInt>(bytes)));
}

struct ChecksumRow {
  std::string name;
  bool sliced;
  // the stored checksum from the true one and the counts; the true one itself where the block loads
  std::uint32_t (*stored)(std::uint32_t crc, const std::vector<std::uint16_t> &counts);
  bool loads;
};

class ZipChecksumTest : public ::testing::TestWithParam<ChecksumRow> {};

TEST_P(ZipChecksumTest, LoadsOnlyWhereTheSumOfAllTheCountsMatches) {
  const SdtFixture fixture = Large();
  SdtPlacement where;
  Bytes bytes = flim::test::SdtBytes(fixture, &where);
  const auto at = static_cast<std::size_t>(where.dataOffset) + kCrcField;
  const std::uint32_t crc = CrcOfCounts(fixture.counts, fixture.counts.size() * 2);
  ASSERT_EQ(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24, crc);
  flim::test::Put32(bytes, at, GetParam().stored(crc, fixture.counts));

  CFlimImage set;
  ASSERT_TRUE(flim::test::LoadFixture(set, flim::test::CurveFixture({7, 8})));
  flim::MemorySource source(bytes.data(), bytes.size());
  flim::SdtLoadOptions options;
  options.progress = [](std::int64_t, std::int64_t) { return true; };
  options.inflateInOneGoUpTo = GetParam().sliced ? 0 : options.inflateInOneGoUpTo;
  ASSERT_EQ(set.LoadSdt(source, options), GetParam().loads) << set.loadError();
  if (GetParam().loads) {
    EXPECT_EQ(std::vector<std::uint16_t>(set.curves(), set.curves() + set.countsSize()), fixture.counts);
  } else {
    EXPECT_EQ(set.loadError(), "ZIP archive of the data block is damaged (checksum mismatch)");
    EXPECT_EQ(std::vector<std::uint16_t>(set.curves(), set.curves() + set.countsSize()),
              (std::vector<std::uint16_t>{7, 8}));
  }
}

std::uint32_t True(std::uint32_t crc, const std::vector<std::uint16_t> &) {
  return crc;
}
std::uint32_t LastBitOff(std::uint32_t crc, const std::vector<std::uint16_t> &) {
  return crc ^ 0x80000000u;
}
std::uint32_t FirstStepOnly(std::uint32_t, const std::vector<std::uint16_t> &counts) {
  return CrcOfCounts(counts, flim::LoadProgress::kStep);
}
std::uint32_t FirstSliceOnly(std::uint32_t, const std::vector<std::uint16_t> &counts) {
  return CrcOfCounts(counts, kSlice);
}
std::uint32_t AllButTheLastByte(std::uint32_t, const std::vector<std::uint16_t> &counts) {
  return CrcOfCounts(counts, counts.size() * 2 - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ZipChecksumTest,
    ::testing::Values(ChecksumRow{"IntactInOneGo", false, True, true},
                      ChecksumRow{"IntactInSlices", true, True, true},
                      ChecksumRow{"OneBitOffInOneGo", false, LastBitOff, false},
                      ChecksumRow{"OneBitOffInSlices", true, LastBitOff, false},
                      ChecksumRow{"FirstStepOnlyInOneGo", false, FirstStepOnly, false},
                      ChecksumRow{"FirstSliceOnlyInSlices", true, FirstSliceOnly, false},
                      ChecksumRow{"AllButTheLastByteInOneGo", false, AllButTheLastByte, false},
                      ChecksumRow{"AllButTheLastByteInSlices", true, AllButTheLastByte, false}),
    [](const auto &info) { return info.param.name; });

} // namespace
