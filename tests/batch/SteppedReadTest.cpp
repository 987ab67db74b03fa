// A block read in steps (the command line) against the same block held in memory (the window): the same
// intensities in both modes and the same bytes from every writer that takes curves, for blocks of every
// width, increment and shape, read a curve at a time, in steps that end inside a run of selected pixels,
// and in the program's own step, by one thread or two; and a file that shrinks between the reads fails
// cleanly.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "data/PixelCurves.h"
#include "export/Csv.h"
#include "export/DataSetFile.h"
#include "export/PixelExport.h"
#include "fixtures/SdtWriter.h"
#include "support/TempFolder.h"
#include "trace/SumTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using flim::test::ReadBytes;

// Holds a function rather than the counts themselves, so a row stays small and a block is built
// afresh each time a test calls content().
struct BlockCase {
  std::string name;
  std::function<flim::SdtContent()> content;
};

// GoogleTest finds this by argument lookup and prints a failing row by its name instead of its raw
// bytes.
void PrintTo(const BlockCase &row, std::ostream *out) {
  *out << row.name;
}

// curves x channels counts, some of them 0, none alike from pixel to pixel.
flim::SdtContent Counts16(int curves, int channels, std::uint16_t scale = 1) {
  flim::SdtContent content;
  content.channels = channels;
  // Counts go in curve by curve, so channel c of pixel p lands at p * channels + c. Pixel 1,
  // channel 2 gets (37 + 22) % 97 = 59 at scale 1. The last factor is 0 wherever p % 5 is 3, which
  // makes pixels 3, 8, 13 and so on wholly dark.
  for (int p = 0; p < curves; ++p)
    for (int c = 0; c < channels; ++c)
      content.counts.push_back(static_cast<std::uint16_t>(((p * 37 + c * 11) % 97) * scale * (p % 5 != 3)));
  return content;
}

flim::SdtContent Counts32(int curves, int channels, std::uint32_t scale) {
  flim::SdtContent content = Counts16(curves, channels);
  // Widened before scaling, so that the products are formed in 32 bits: 37 * 4000 = 148000 would
  // not survive in a 16-bit count.
  content.counts32.assign(content.counts.begin(), content.counts.end());
  for (std::uint32_t &count : content.counts32)
    count *= scale;
  return content;
}

// Each row bends one property of the block. The held load and the stepped read are compared only
// with each other here, so a row needs no expected values of its own.
const BlockCase Blocks[] = {
    {"16-bit counts", [] { return Counts16(49, 5); }},
    {"16-bit counts divided by an increment of 3",
     [] {
       // A scale of 300 keeps the largest possible count at 96 * 300 = 28800, inside 16 bits, and
       // makes every count a multiple of the increment 3.
       auto content = Counts16(49, 5, 300);
       content.countIncrement = 3;
       return content;
     }},
    {"32-bit counts beyond 16 bits", [] { return Counts32(49, 6, 4000); }},
    {"32-bit counts within 16 bits, increment 2",
     [] {
       // The largest possible count is 96 * 7 = 672. Some counts are odd, such as 37 * 7 = 259 at
       // pixel 1, channel 0, so both ways of reading must treat what the increment 2 leaves over
       // alike.
       auto content = Counts32(36, 4, 7);
       content.countIncrement = 2;
       return content;
     }},
    {"curves after the last row", [] { return Counts16(49 + 5, 5); }},
    {"a part of a curve after the last whole one",
     [] {
       // Three counts more than 25 curves of 4 channels, 103 in all, so the block ends one count
       // short of a 26th curve.
       auto content = Counts16(25, 4);
       content.counts.insert(content.counts.end(), {9, 8, 7});
       return content;
     }},
    {"an odd byte after the counts",
     [] {
       auto content = Counts16(16, 3);
       content.oddLength = true;
       return content;
     }},
    {"curves of 256 channels, a gap long enough to be skipped", [] { return Counts16(40 * 40, 256); }},
};

// Pixels to select: none, all, scattered, and runs apart by short and by long gaps.
std::vector<std::vector<std::uint8_t>> Masks(std::size_t pixels) {
  // All five start at zero and masks[0] is left so, as the case of nothing selected.
  std::vector<std::vector<std::uint8_t>> masks(5, std::vector<std::uint8_t>(pixels, 0));
  for (std::size_t p = 0; p < pixels; ++p) {
    masks[1][p] = 1;
    masks[2][p] = p % 3 == 1;
    // Runs of four selected and four skipped pixels: 0 to 3, 8 to 11 and so on, with the last
    // pixel always in, so that a walk must reach the end of the block.
    masks[3][p] = (p / 4) % 2 == 0 || p + 1 == pixels;
    // Three far-apart places: for 1600 pixels these are 0 to 2, 801 and 1598. With 256 channels of
    // 16 bits the first gap, 3 to 800, is 798 curves or 408576 bytes.
    masks[4][p] = p < 3 || (p > pixels / 2 && p < pixels / 2 + 2) || p + 2 == pixels;
  }
  return masks;
}

class SteppedRead : public ::testing::TestWithParam<BlockCase> {
protected:
  // GoogleTest makes a new fixture object for every test, so block.sdt of one row cannot be met by
  // another.
  flim::test::TempFolder folder_;
};

TEST_P(SteppedRead, GivesTheHeldSetsIntensitiesAndFiles) {
  const std::string path = folder_.File("block.sdt");
  ASSERT_TRUE(flim::WriteSdtFile(GetParam().content(), path));
  CFlimImage held;
  ASSERT_TRUE(held.LoadSdt(path.c_str())) << held.loadError();
  flim::HeldCurves heldCurves(held);
  // 5 channels of 16-bit counts make a curve of 10 bytes.
  const std::size_t curveBytes = static_cast<std::size_t>(held.channelCount()) * (held.countBits() / 8);
  // One byte is less than any curve and gives steps of a single curve. 3 * 10 + 1 = 31 bytes hold
  // three whole curves and one byte of a fourth, so the step size is no multiple of the curve and
  // falls within the runs of four in masks[3].
  for (const unsigned readers : {1u, 2u})
    for (const std::size_t step : {std::size_t{1}, 3 * curveBytes + 1, flim::kCurveStepBytes}) {
      SCOPED_TRACE("step of " + std::to_string(step) + " bytes, readers " + std::to_string(readers));
      std::unique_ptr<flim::PixelCurves> curves;
      CFlimImage stepped;
      // Blocks are numbered from 1. The empty braces pass no function to be told of steps. The
      // read fills curves, through which the writers below fetch the counts that stepped itself
      // does not hold.
      ASSERT_TRUE(stepped.Adopt(flim::ReadSdtInSteps(path, 1, curves, step, {}, readers)))
          << stepped.loadError();
      ASSERT_NE(curves, nullptr);
      // Without this check a read that simply held the whole block would pass every comparison
      // below.
      EXPECT_EQ(stepped.countsSize(), 0u) << "no counts held";
      EXPECT_EQ(stepped.pixelCount(), held.pixelCount());
      EXPECT_EQ(curves->Pixels(), heldCurves.Pixels());
      // Both intensities must be available after the one read, since stepped has no counts to work
      // them out from. The loop ends on Sum for both sets, so the writers below meet them in the
      // same mode.
      for (const flim::IntensityMode mode : {flim::IntensityMode::Peak, flim::IntensityMode::Sum}) {
        held.ComputeIntensity(mode);
        stepped.ComputeIntensity(mode);
        ASSERT_EQ(stepped.intensitySize(), held.intensitySize());
        EXPECT_EQ(
            std::vector<std::int32_t>(stepped.intensity(), stepped.intensity() + stepped.intensitySize()),
            std::vector<std::int32_t>(held.intensity(), held.intensity() + held.intensitySize()));
        EXPECT_EQ(stepped.maxIntensity(), held.maxIntensity());
        EXPECT_EQ(stepped.minIntensity(), held.minIntensity());
      }
      int m = 0;
      for (const std::vector<std::uint8_t> &mask : Masks(static_cast<std::size_t>(held.pixelCount()))) {
        SCOPED_TRACE("mask " + std::to_string(m++));
        const auto count = static_cast<std::int32_t>(std::count(mask.begin(), mask.end(), 1));
        // The three writers share these two paths, so each pair is compared before the next
        // overwrites it. Each write is asserted because files left by the writer before could
        // otherwise compare equal.
        const std::string a = folder_.File("held"), b = folder_.File("stepped");
        ASSERT_TRUE(flim::WriteDataSetFile(a, held, mask, count).ok());
        ASSERT_TRUE(flim::WriteDataSetFile(b, stepped, *curves, mask, count).ok());
        EXPECT_EQ(ReadBytes(b), ReadBytes(a)) << "data-set file";
        ASSERT_TRUE(flim::WritePixelExport(a, held, mask).ok());
        ASSERT_TRUE(flim::WritePixelExport(b, stepped, *curves, mask).ok());
        EXPECT_EQ(ReadBytes(b), ReadBytes(a)) << "pixel export";
        ASSERT_TRUE(flim::WritePixelsCsv(a, held, mask).ok());
        ASSERT_TRUE(flim::WritePixelsCsv(b, stepped, *curves, mask).ok());
        EXPECT_EQ(ReadBytes(b), ReadBytes(a)) << "pixel table";
        // Filled with different values, -1 and -2, so that a sum left unwritten on both sides
        // shows as a difference. The sums are compared exactly, without a tolerance.
        std::vector<double> heldSum(static_cast<std::size_t>(held.channelCount()), -1);
        std::vector<double> steppedSum(heldSum.size(), -2);
        std::string reason;
        flim::SumSelection(held, mask, heldSum);
        ASSERT_TRUE(flim::SumSelection(stepped, *curves, mask, steppedSum, reason)) << reason;
        EXPECT_EQ(steppedSum, heldSum) << "summed decay";
      }
    }
}

// Every step told to seen once, in order, with the held set's curves and their intensities, also where
// two threads read every other step.
TEST_P(SteppedRead, TellsOfEveryStepInOrder) {
  const std::string path = folder_.File("block.sdt");
  ASSERT_TRUE(flim::WriteSdtFile(GetParam().content(), path));
  CFlimImage held;
  ASSERT_TRUE(held.LoadSdt(path.c_str())) << held.loadError();
  const auto pixels = static_cast<std::size_t>(held.pixelCount());
  const auto channels = static_cast<std::size_t>(held.channelCount());
  held.ComputeIntensity(flim::IntensityMode::Sum);
  // Copied out before the mode changes, because intensity() answers for whichever mode was
  // computed last.
  const std::vector<std::int32_t> sums(held.intensity(), held.intensity() + held.intensitySize());
  held.ComputeIntensity(flim::IntensityMode::Peak);
  const std::vector<std::int32_t> peaks(held.intensity(), held.intensity() + held.intensitySize());
  const std::size_t curveBytes = channels * (held.countBits() / 8);
  for (const unsigned readers : {1u, 2u}) {
    SCOPED_TRACE("readers " + std::to_string(readers));
    // The pixel at which the next step has to start. A step that is repeated, left out or out of
    // turn differs from it.
    std::size_t next = 0;
    const flim::StepSeen seen = [&](const flim::SdtBlockInfo &, std::size_t first, std::size_t n,
                                    flim::CurveRef curves, const std::int32_t *stepSums,
                                    const std::int32_t *stepPeaks) {
      // An ASSERT here leaves only this function, not the test: the read goes on, and next stays
      // where it was, so the check after the read fails too.
      ASSERT_EQ(first, next) << "steps in order";
      // Checked before the loop, which indexes sums, peaks and the held curves by first + i.
      ASSERT_LE(first + n, pixels);
      next = first + n;
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(stepSums[i], sums[first + i]) << "pixel " << first + i;
        EXPECT_EQ(stepPeaks[i], peaks[first + i]) << "pixel " << first + i;
        // The step's arrays start at its own first pixel, the held ones at pixel 0. With first 4,
        // i 1 and 5 channels, curves[7] is compared with channel 2 of pixel 5.
        for (std::size_t c = 0; c < channels; ++c)
          EXPECT_EQ(curves[i * channels + c], held.Curve(first + i)[c])
              << "pixel " << first + i << ", channel " << c;
      }
    };
    std::unique_ptr<flim::PixelCurves> curves;
    ASSERT_TRUE(flim::ReadSdtInSteps(path, 1, curves, 2 * curveBytes, seen, readers));
    // The checks inside seen cover only the steps it is told of; this one catches a read that ends
    // early.
    EXPECT_EQ(next, pixels) << "every curve seen";
  }
}

// Runs both SteppedRead tests on every row. ValuesIn copies the rows during static initialization,
// so Blocks has to stay defined above this line.
INSTANTIATE_TEST_SUITE_P(Blocks, SteppedRead, ::testing::ValuesIn(Blocks));

TEST(SteppedReadOfZip, HoldsTheCountsAsALoadDoes) {
  flim::test::TempFolder folder;
  auto content = Counts16(36, 4);
  content.zip = true;
  const std::string path = folder.File("zip.sdt");
  ASSERT_TRUE(flim::WriteSdtFile(content, path));
  std::unique_ptr<flim::PixelCurves> curves;
  CFlimImage set;
  ASSERT_TRUE(set.Adopt(flim::ReadSdtInSteps(path, 1, curves))) << set.loadError();
  // A null curves after a successful read means that the counts are in the set itself, so a caller
  // has to look at it before choosing which writer overload to use.
  EXPECT_EQ(curves, nullptr) << "a ZIP block is inflated and held";
  ASSERT_EQ(set.countsSize(), content.counts.size());
  EXPECT_EQ(std::vector<std::uint16_t>(set.curves(), set.curves() + set.countsSize()), content.counts);
}

// A writer whose stream has failed ends the walk: no more curves are read or handed on for it.
TEST(SelectedCurves, StopAtTheFirstTakeThatAnswersFalse) {
  flim::test::TempFolder folder;
  const std::string path = folder.File("walk.sdt");
  ASSERT_TRUE(flim::WriteSdtFile(Counts16(36, 4), path));
  CFlimImage held;
  ASSERT_TRUE(held.LoadSdt(path.c_str())) << held.loadError();
  std::unique_ptr<flim::PixelCurves> stepped;
  CFlimImage streamed;
  // 8 bytes are one curve of 4 channels at 16 bits, so the stepped walk crosses a step border
  // between any two pixels.
  ASSERT_TRUE(streamed.Adopt(flim::ReadSdtInSteps(path, 1, stepped, 8))) << streamed.loadError();
  ASSERT_NE(stepped, nullptr);
  flim::HeldCurves heldCurves(held);
  std::vector<std::uint8_t> mask(held.pixelCount(), 0);
  for (const std::size_t p : {1u, 2u, 5u, 9u, 30u})
    mask[p] = 1;
  // Both kinds of curves go through the same base interface and must stop at the same place.
  for (flim::PixelCurves *curves : {static_cast<flim::PixelCurves *>(&heldCurves), stepped.get()}) {
    std::vector<std::size_t> taken;
    std::string reason;
    EXPECT_TRUE(curves->Selected(
        mask, mask.size(),
        [&](std::size_t p, flim::CurveRef) {
          taken.push_back(p);
          // False on the third call: pixel 5 is still recorded, while 9 and 30 must not be handed
          // over. Selected answers true all the same, as stopping on request is not a failed read.
          return taken.size() < 3;
        },
        reason));
    EXPECT_EQ(taken, (std::vector<std::size_t>{1, 2, 5}));
  }
}

TEST(SteppedReadRefusal, IsTheLoadsOwn) {
  flim::test::TempFolder folder;
  // With 3 channels, indices 9 and 10 belong to pixel 3, and 18 and 19 to pixel 6.
  auto content = Counts32(9, 3, 1);
  // pixels 3 and 6 pass 2^31 - 1: the first is named, whichever thread reads it
  for (const std::size_t at : {9, 10, 18, 19})
    content.counts32[at] = 0x80000000u;
  const std::string path = folder.File("overflow.sdt");
  ASSERT_TRUE(flim::WriteSdtFile(content, path));
  CFlimImage held;
  ASSERT_FALSE(held.LoadSdt(path.c_str()));
  std::unique_ptr<flim::PixelCurves> curves;
  // Steps of one curve make pixel 3 an odd step and pixel 6 an even one, so two threads taking
  // every other step each meet one of the bad pixels.
  for (const unsigned readers : {1u, 2u}) {
    SCOPED_TRACE("readers " + std::to_string(readers));
    std::vector<std::size_t> seenFirst;
    const flim::StepSeen seen = [&](const flim::SdtBlockInfo &, std::size_t first, std::size_t,
                                    flim::CurveRef, const std::int32_t *,
                                    const std::int32_t *) { seenFirst.push_back(first); };
    const flim::Result<flim::SdtRead> read = flim::ReadSdtInSteps(path, 1, curves, 1, seen, readers);
    ASSERT_FALSE(read);
    // The text is compared with that of the plain load, so the two ways must word a refusal alike.
    EXPECT_EQ(read.error(), held.loadError());
    EXPECT_EQ(seenFirst, (std::vector<std::size_t>{0, 1, 2})) << "the steps before the failing one only";
  }
  EXPECT_EQ(flim::ReadSdtInSteps(folder.File("none.sdt"), 1, curves).error(),
            "cannot open the file (No such file or directory)");
  EXPECT_EQ(flim::ReadSdtInSteps(path, 2, curves).error(), "there is no data block 2: the file has 1");
}

// What seen throws, on either thread, is thrown by the read, and no step after it is seen.
TEST(SteppedReadSeen, ThrowsWhatSeenThrows) {
  flim::test::TempFolder folder;
  const std::string path = folder.File("sample.sdt");
  ASSERT_TRUE(flim::WriteSdtFile(Counts16(40, 4), path));
  // One step is one curve of 4 * 2 bytes, so first is also the step's number. Throwing at 2 and at
  // 5 takes an even and an odd step, one for each of two readers.
  for (const unsigned readers : {1u, 2u})
    for (const std::size_t throwAt : {std::size_t{2}, std::size_t{5}}) {
      SCOPED_TRACE("readers " + std::to_string(readers) + ", thrown at step " + std::to_string(throwAt));
      std::size_t last = 0;
      const flim::StepSeen seen = [&](const flim::SdtBlockInfo &, std::size_t first, std::size_t,
                                      flim::CurveRef, const std::int32_t *, const std::int32_t *) {
        last = first;
        if (first == throwAt)
          throw std::runtime_error("seen gives up");
      };
      std::unique_ptr<flim::PixelCurves> curves;
      EXPECT_THROW(
          {
            try {
              // EXPECT_THROW checks only the type, so the text is checked in the inner catch,
              // which then rethrows for the outer check.
              static_cast<void>(flim::ReadSdtInSteps(path, 1, curves, 4 * 2, seen, readers));
            } catch (const std::runtime_error &error) {
              EXPECT_STREQ(error.what(), "seen gives up");
              throw;
            }
          },
          std::runtime_error);
      // A step seen after the throw would have overwritten last with its own number.
      EXPECT_EQ(last, throwAt);
    }
}

// The file cut short after its intensities were read: the writer that reads its curves again fails with
// the short block's reason and leaves the file it would have replaced as it was, nothing beside it.
TEST(SteppedReadOfAShrunkFile, FailsTheWriteAndKeepsTheOldFile) {
  flim::test::TempFolder folder;
  const std::string path = folder.File("sample.sdt");
  ASSERT_TRUE(flim::WriteSdtFile(Counts16(64 * 64, 64), path));
  std::unique_ptr<flim::PixelCurves> curves;
  CFlimImage stepped;
  ASSERT_TRUE(stepped.Adopt(flim::ReadSdtInSteps(path, 1, curves))) << stepped.loadError();
  stepped.ComputeIntensity(flim::IntensityMode::Sum);
  // Every pixel is selected, so the writers must ask for curves from the half that is cut off.
  const std::vector<std::uint8_t> all(static_cast<std::size_t>(stepped.pixelCount()), 1);
  const std::string out = folder.File("out.qor");
  flim::test::WriteBytes(out, "older");
  // The counts take 4096 * 64 * 2 = 524288 bytes, so halving the file removes many whole curves.
  // This has to come after Adopt, which needs the full block to succeed.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  const flim::Status saved = flim::WriteDataSetFile(out, stepped, *curves, all, stepped.pixelCount());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), flim::kSdtShortBlock);
  EXPECT_FALSE(flim::WritePixelExport(out, stepped, *curves, all).ok());
  EXPECT_FALSE(flim::WritePixelsCsv(out, stepped, *curves, all).ok());
  EXPECT_EQ(ReadBytes(out), "older");
  // A partly written temporary file left behind by any of the three failed writers would raise
  // this number.
  EXPECT_EQ(folder.EntryCount(), 2) << "the sample and the older file only";
  std::vector<double> sum(64);
  std::string reason;
  EXPECT_FALSE(flim::SumSelection(stepped, *curves, all, sum, reason));
  EXPECT_EQ(reason, flim::kSdtShortBlock);
}

} // namespace
