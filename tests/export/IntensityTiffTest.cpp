/*
 * Writes intensity maps with WriteIntensityTiff and reads them back through libtiff, so that tags
 * and samples are judged by a reader other than the code under test. Each test loads a fixture
 * into a CFlimImage and computes the map before writing, because a set without a map is refused.
 * The failure tests provoke system errors and check three things together: the reason text, the
 * untouched older file and a folder without leftovers. Standard error is captured around some
 * writes, since libtiff by default prints its messages there.
 */
#include "export/IntensityTiff.h"

#include "data/FlimImage.h"

#include "support/FileSizeLimit.h"
#include "support/OrdinaryUser.h"
#include "support/SdtBuilder.h"
#include "support/StatusReason.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using flim::test::ReadBytes;
using flim::test::SdtFixture;
using flim::test::TempFolder;
using flim::test::WriteBytes;

// A TIFF as an independent reader sees it: the tags that tell image tools how to read the samples,
// and every sample.
struct ReadBack {
  // The zeros remain where a tag is missing and has no default, so a missing width or photometric
  // tag fails the comparison with the expected value.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samplesPerPixel = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t sampleFormat = 0;
  std::uint16_t photometric = 0;
  std::uint16_t planarConfig = 0;
  std::uint32_t rowsPerStrip = 0;
  std::uint32_t strips = 0;
  std::vector<std::uint32_t> values;
};

// The unique_ptr closes the file on both ways out and does not call TIFFClose on a null handle.
ReadBack ReadTiff(const std::string &path) {
  ReadBack back;
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "r"), TIFFClose);
  if (!tiff) {
    ADD_FAILURE() << "libtiff cannot open " << path;
    // Returns the zeroed record, so the caller's comparisons fail as well instead of working on a
    // null handle.
    return back;
  }
  TIFF *t = tiff.get();
  // TIFFGetField takes its targets as variable arguments, which the compiler does not check: each
  // field must have the exact width libtiff stores, 32 bits for the sizes and 16 for the sample
  // tags.
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &back.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &back.height);
  // The Defaulted form fills in the value the TIFF standard assumes when a tag is left out, as any
  // reader would.
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &back.samplesPerPixel);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &back.bitsPerSample);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &back.sampleFormat);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &back.photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &back.planarConfig);
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &back.rowsPerStrip);
  back.strips = TIFFNumberOfStrips(t);
  // One 32-bit sample per pixel: a scanline must be exactly as long as the row buffer below.
  EXPECT_EQ(TIFFScanlineSize64(t), std::uint64_t{back.width} * 4);
  std::vector<std::uint32_t> row(back.width);
  for (std::uint32_t r = 0; r < back.height; ++r) {
    EXPECT_EQ(TIFFReadScanline(t, row.data(), r, 0), 1) << "row " << r;
    back.values.insert(back.values.end(), row.begin(), row.end());
  }
  // Moves on to the next directory, so it must come after the rows are read; 0 means there is
  // none.
  EXPECT_EQ(TIFFReadDirectory(t), 0) << "one image only";
  return back;
}

// Only the channel count is set, the number of curves follows from the data: 8 counts in 2
// channels are 4 curves, a 2 x 2 image.
SdtFixture Counts32(std::vector<std::uint32_t> counts, int channels) {
  SdtFixture fixture;
  fixture.channels = channels;
  fixture.counts32 = std::move(counts);
  return fixture;
}

// The fixture is a function, so its data is built only when the case runs. One side is enough, as
// the images are square.
struct TiffCase {
  const char *name;
  std::function<SdtFixture()> fixture;
  int mode;
  std::uint32_t side;
  std::vector<std::uint32_t> values; // row after row
};

class IntensityTiffImages : public testing::TestWithParam<TiffCase> {};

TEST_P(IntensityTiffImages, ReadBackWithTheTagsAndTheTrueValues) {
  const TiffCase &c = GetParam();
  CFlimImage set;
  ASSERT_TRUE(flim::test::LoadFixture(set, c.fixture())) << set.loadError();
  set.ComputeIntensity(c.mode);
  TempFolder folder;
  const std::string path = folder.File("map.tiff");
  std::string reason;
  // The capture ends before the first ASSERT, so a failed write cannot leave the test with
  // standard error still redirected.
  testing::internal::CaptureStderr();
  const bool written = flim::test::Written(flim::WriteIntensityTiff(path, set), reason);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(written) << reason;

  const ReadBack back = ReadTiff(path);
  EXPECT_EQ(back.width, c.side);
  EXPECT_EQ(back.height, c.side);
  EXPECT_EQ(back.samplesPerPixel, 1);
  EXPECT_EQ(back.bitsPerSample, 32);
  EXPECT_EQ(back.sampleFormat, SAMPLEFORMAT_UINT);
  EXPECT_EQ(back.photometric, PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(back.planarConfig, PLANARCONFIG_CONTIG);
  EXPECT_GE(back.rowsPerStrip, 1u);
  // Rounds up, since the last strip may hold fewer rows: 64 rows in strips of 10 make (64 + 9) /
  // 10 = 7 strips.
  EXPECT_EQ(back.strips, (c.side + back.rowsPerStrip - 1) / back.rowsPerStrip);
  EXPECT_EQ(back.values, c.values);
  EXPECT_EQ(folder.EntryCount(), 1) << "no temporary file is left";
}

// 64 x 64 pixels of one channel counting p: rows of 256 bytes, more than one strip.
std::vector<std::uint32_t> Ramp(std::uint32_t n) {
  // With a single channel the sum of pixel p is p itself, so the expected map is just 0, 1, 2 and
  // so on up to n - 1.
  std::vector<std::uint32_t> values(n);
  for (std::uint32_t i = 0; i < n; ++i)
    values[i] = i;
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    Maps, IntensityTiffImages,
    testing::Values(
        // pixel p counts 10 p + c: sums 30 p + 3, a transposed row order would show
        TiffCase{"PhotonSums",
                 [] {
                   return flim::test::ImageFixture(
                       3, 3, 3, [](int p, int c) { return static_cast<std::uint16_t>(10 * p + c); });
                 },
                 1,
                 3,
                 {3, 33, 63, 93, 123, 153, 183, 213, 243}},
        TiffCase{"PeakCounts",
                 [] {
                   // Channel 1 holds 100 + p and the others p, so the peak is 100 + p while a sum
                   // would give 100 + 3p.
                   return flim::test::ImageFixture(2, 2, 3, [](int p, int c) {
                     return static_cast<std::uint16_t>(c == 1 ? 100 + p : p);
                   });
                 },
                 0,
                 2,
                 {100, 101, 102, 103}},
        // six curves make a 2 x 2 image: the two after the last whole row have no pixel
        TiffCase{"CurvesBeyondTheImage",
                 [] {
                   // Curve p counts p + 1 and p + 2, which sum to 2p + 3. Curves 4 and 5 would add
                   // 11 and 13, and these must not appear in the file.
                   return flim::test::ImageFixture(
                       3, 2, 2, [](int p, int c) { return static_cast<std::uint16_t>(p + 1 + c); });
                 },
                 1,
                 2,
                 {3, 5, 7, 9}},
        TiffCase{"SumsBeyondSixteenBits",
                 [] {
                   // Pairs of counts per pixel: 65535 + 65535 = 131070 and 70000 + 1 = 70001 need
                   // more than 16 bits. 2147483647 has no exact 32-bit float, so a detour through
                   // float would change it.
                   return Counts32({65535, 65535, 70000, 1, 2147483647, 0, 0, 16777216}, 2);
                 },
                 1,
                 2,
                 {131070, 70001, 2147483647, 16777216}},
        TiffCase{
            "SumsOfSixteenBitCountsBeyondSixteenBits",
            [] { return flim::test::ImageFixture(1, 1, 4, [](int, int) { return std::uint16_t{65535}; }); },
            1,
            1,
            {262140}},
        TiffCase{"OnePixel",
                 [] {
                   // A single curve makes a 1 x 1 image whose sum is 7 + 8 + 9 = 24.
                   return flim::test::CurveFixture({7, 8, 9});
                 },
                 1,
                 1,
                 {24}},
        TiffCase{"ManyStrips",
                 [] {
                   return flim::test::ImageFixture(64, 64, 1,
                                                   [](int p, int) { return static_cast<std::uint16_t>(p); });
                 },
                 1, 64, Ramp(64 * 64)}),
    [](const testing::TestParamInfo<TiffCase> &info) { return info.param.name; });

// The strip count in the cases above would also agree for a file of one single strip; this test
// demands a real cut but leaves the number of rows per strip open.
TEST(IntensityTiffStrips, AnImageOfManyRowsIsCutIntoStripsOfAFewRows) {
  CFlimImage set;
  ASSERT_TRUE(flim::test::LoadFixture(
      set, flim::test::ImageFixture(64, 64, 1, [](int p, int) { return static_cast<std::uint16_t>(p); })));
  set.ComputeIntensity(1);
  TempFolder folder;
  const std::string path = folder.File("map.tif");
  ASSERT_TRUE(flim::WriteIntensityTiff(path, set));
  const ReadBack back = ReadTiff(path);
  EXPECT_LT(back.rowsPerStrip, 64u);
  EXPECT_GT(back.strips, 1u);
}

// A 4 x 4 map with the sums 2p + 1. EXPECT_TRUE is used because ASSERT_TRUE returns without a
// value and so works only in void functions.
std::unique_ptr<CFlimImage> SmallMap() {
  auto set = std::make_unique<CFlimImage>();
  EXPECT_TRUE(flim::test::LoadFixture(*set, flim::test::ImageFixture(4, 4, 2, [](int p, int c) {
    return static_cast<std::uint16_t>(p + c);
  })));
  set->ComputeIntensity(1);
  return set;
}

TEST(IntensityTiffFailures, AMissingFolderGivesTheSystemsReason) {
  TempFolder folder;
  const auto set = SmallMap();
  std::string reason;
  EXPECT_FALSE(flim::test::Written(flim::WriteIntensityTiff(folder.File("none/map.tiff"), *set), reason));
  // Compared with strerror in the same process, so the text matches in whatever language the
  // system words it.
  EXPECT_EQ(reason, std::strerror(ENOENT));
  // The missing folder must not be created on the way.
  EXPECT_EQ(folder.EntryCount(), 0);
}

TEST(IntensityTiffFailures, AReadOnlyFolderKeepsTheOldFile) {
  TempFolder folder;
  const std::string path = folder.File("map.tiff");
  WriteBytes(path, "old");
  // 0500 lets the owner list and enter the folder but not add, rename or remove entries. The old
  // file's own permissions are unchanged.
  ASSERT_EQ(chmod(folder.path().c_str(), 0500), 0);
  const auto set = SmallMap();
  // Starts as true, so the false expected below can only come from the write itself.
  bool written = true;
  std::string reason;
  // Root passes over folder permissions, so under root the write would succeed and the test would
  // prove nothing.
  const bool ran = flim::test::RunAsOrdinaryUser(
      [&] { written = flim::test::Written(flim::WriteIntensityTiff(path, *set), reason); });
  if (!ran)
    GTEST_SKIP() << "running as root without the right to switch to an ordinary user";
  EXPECT_FALSE(written);
  EXPECT_EQ(reason, std::strerror(EACCES));
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(folder.EntryCount(), 1);
}

// The disk fills while the strips go out: the old file stands whole, no temporary file is left, and the
// reason is the system's, not a line of the TIFF library on the standard error stream.
TEST(IntensityTiffFailures, AWriteThatFailsPartWayKeepsTheOldFile) {
  TempFolder folder;
  const std::string path = folder.File("map.tiff");
  // The samples alone take 64 x 64 x 4 = 16384 bytes, well past the limit of 5000 set below, so
  // the write fails after it has begun. The old file is written before the limit applies, as its
  // 100000 bytes would break it too.
  const std::string old(100000, 'o');
  WriteBytes(path, old);
  CFlimImage set;
  ASSERT_TRUE(flim::test::LoadFixture(
      set, flim::test::ImageFixture(64, 64, 1, [](int p, int) { return static_cast<std::uint16_t>(p); })));
  set.ComputeIntensity(1);
  std::string reason;
  bool written = true;
  testing::internal::CaptureStderr();
  {
    // The inner scope confines the limit object to the one write under test.
    flim::test::FileSizeLimit limit(5000);
    written = flim::test::Written(flim::WriteIntensityTiff(path, set), reason);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(written);
  // EFBIG is the system's error for a file growing past the size limit; it takes the place of a
  // full disk here.
  EXPECT_EQ(reason, std::strerror(EFBIG));
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(folder.EntryCount(), 1);
}

// Opening /dev/full works and writing to it gives ENOSPC, so the error has to be carried from the
// write to the caller.
TEST(IntensityTiffFailures, AFullDeviceGivesTheSystemsReason) {
  const auto set = SmallMap();
  std::string reason;
  EXPECT_FALSE(flim::test::Written(flim::WriteIntensityTiff("/dev/full", *set), reason));
  EXPECT_EQ(reason, std::strerror(ENOSPC));
}

TEST(IntensityTiffFailures, ASetWithoutAMapWritesNothing) {
  TempFolder folder;
  const std::string path = folder.File("map.tiff");
  WriteBytes(path, "old");
  // Two ways to have no map: one set was never loaded, the other has counts but ComputeIntensity
  // was not called on it.
  CFlimImage empty;
  CFlimImage unmapped;
  ASSERT_TRUE(flim::test::LoadFixture(unmapped, flim::test::CurveFixture({1, 2})));
  for (const CFlimImage *set : {&empty, &unmapped}) {
    // A fresh string in each round, so the second set cannot pass on the reason of the first.
    std::string reason;
    EXPECT_FALSE(flim::test::Written(flim::WriteIntensityTiff(path, *set), reason));
    EXPECT_FALSE(reason.empty());
  }
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(folder.EntryCount(), 1);
}

TEST(IntensityTiffReplace, AnOlderFileIsReplacedWithItsPermissions) {
  TempFolder folder;
  const std::string path = folder.File("map.tiff");
  WriteBytes(path, std::string(100000, 'o'));
  // 0640 is not the mode a new file gets under the common umask of 022, so it shows that the old
  // permissions are carried over.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const auto set = SmallMap();
  ASSERT_TRUE(flim::WriteIntensityTiff(path, *set));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, leaving permissions and the set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // 16 samples take 64 bytes and the tags little more, against 100000 bytes before.
  EXPECT_LT(st.st_size, 1000) << "nothing of the longer old file remains";
  EXPECT_EQ(ReadTiff(path).values.size(), 16u);
}

} // namespace
