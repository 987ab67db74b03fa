#pragma once

#include "data/CountArray.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The SDT reader: the data blocks of a file, each described by the headers and its own measurement
// description, and the counts of one block, checked against the file's real size before anything
// large is allocated. Every size and offset is carried in 64 bits.
namespace flim {

class ByteSource;

enum class SdtCompression { None, Zip, Lz4 };

// One data block as the file describes it.
struct SdtBlockInfo {
  int number = 0;                      // 1 for the first block of the chain
  int description = 0;                 // the description block its fields come from, counted from 0
  std::int64_t headerOffset = 0;       // where its 22-byte header stands
  std::int64_t dataOffset = 0;         // where its stored bytes start
  std::int64_t nextOffset = 0;         // the next block header, as the file says
  std::int64_t storedBytes = 0;        // bytes as stored: the block length, or the extent of a ZIP archive
  std::uint32_t length = 0;            // uncompressed length in bytes
  std::uint16_t type = 0;              // raw block type word
  std::uint16_t descriptionNumber = 0; // raw description number of the header
  int countBits = 0;                   // 16, 32, 64 (float) or 0 for a width the format does not define
  SdtCompression compression = SdtCompression::None;

  // From its description, as a data set of the block would hold them.
  std::int64_t countCount = 0; // counts the block holds
  std::int32_t pixelCount = 0; // whole curves among them
  std::int32_t width = 0;      // = height = the square side the pixels allow
  std::int32_t height = 0;
  std::int16_t channelCount = 0;
  float timeWindow = 0; // nanoseconds
  double channelWidth = 0;
  std::uint16_t countIncrement = 0;
  std::uint16_t measMode = 0;
  // The lowest and highest sync rate of the measurement (Hz), as stored; 0 where the description ends
  // before them. Not checked: whether they make a laser rate is the lifetime code's judgement.
  float minSyncRate = 0;
  float maxSyncRate = 0;

  // Sum and largest of all counts of the block, divided by the count increment. Known without loading
  // for uncompressed blocks; a ZIP block's are known once it is loaded (CountTotals of the data set).
  bool totalsKnown = false;
  std::uint64_t photonSum = 0;
  std::uint32_t peak = 0;

  // Why the block cannot be loaded; empty when it can.
  std::string refusal;
};

// Every data block of the file, following the chain of block headers from the first. Empty with the
// reason when the file's own headers are unusable; a chain that ends before the file header's block
// count also gives a reason. withTotals reads every uncompressed block once to learn its sum and peak.
std::vector<SdtBlockInfo> ListSdtBlocks(ByteSource &source, std::string *reason, bool withTotals = true);
std::vector<SdtBlockInfo> ListSdtBlocks(const char *path, std::string *reason, bool withTotals = true);

// Reports the progress of a load with the bytes done and the bytes in all (read and inflated), every
// few MiB; answering false stops the load, which then fails with kSdtCancelled.
using SdtProgress = std::function<bool(std::int64_t done, std::int64_t total)>;
inline constexpr const char *kSdtCancelled = "loading was cancelled";

struct SdtLoadOptions {
  int block = 1; // which data block, counted from 1
  SdtProgress progress;
  // With a progress hook, ZIP blocks longer than this are inflated in slices, so that the hook is
  // asked during the inflate; others in one go, which is faster but cannot be stopped midway (128 MiB
  // take about 0.15 s here, well within the half second a cancel may take).
  std::int64_t inflateInOneGoUpTo = std::int64_t{128} << 20;
  // Bytes the load may allocate for the block (its counts, and the compressed bytes of a ZIP block);
  // negative: the memory the system has available, less a margin (AvailableMemory). The memory of the
  // data set being replaced is not counted as available, since a refused load keeps it.
  std::int64_t memoryAvailable = -1;
};

// The counts of one block, divided by the count increment: 16-bit where every count fits, else 32-bit.
struct SdtCounts {
  CountArray<std::uint16_t> narrow;
  CountArray<std::uint32_t> wide;
  std::size_t size = 0;
};

// What a block's counts add up to, divided by the count increment, learned by reading them once in
// pieces without holding them: the sum and largest of all counts and of those of the whole curves, and
// the photon sums of the whole curves (a loaded set's intensities in sum mode) at their largest and
// smallest.
struct SdtBlockFigures {
  bool read = false; // every count was read, so the figures hold
  std::uint64_t sum = 0;
  std::uint32_t peak = 0;
  std::uint64_t curveSum = 0;
  std::uint32_t curvePeak = 0;
  std::uint64_t brightest = 0;
  std::uint64_t faintest = UINT64_MAX; // as long as there is no whole curve
};

// The figures of a block that ListSdtBlocks described and did not refuse. False with the reason its
// load would give, but for memory: a curve whose sum passes the range of an intensity is refused once
// every count was read (figures.read tells).
bool ScanSdtCounts(ByteSource &source, const SdtBlockInfo &block, SdtBlockFigures &figures,
                   std::string &reason);
// Block `block` of the file (counted from 1) described into info and scanned; false with the reason its
// load would give, but for memory.
bool ScanSdtBlock(ByteSource &source, int block, SdtBlockInfo &info, SdtBlockFigures &figures,
                  std::string &reason);
// The sum and peak of figures as the block's totals, where they hold.
void SetTotals(SdtBlockInfo &block, const SdtBlockFigures &figures);

// Reads block options.block: its description into info and its counts. False with the reason when the
// block cannot be read, or when a curve's photon sum would pass the 32-bit range of an intensity.
bool ReadSdtBlock(ByteSource &source, const SdtLoadOptions &options, SdtBlockInfo &info, SdtCounts &counts,
                  std::string &reason);

// What a read gives where the file ends before the block's counts do.
inline constexpr const char *kSdtShortBlock = "data block is shorter than its length";

// Block `block` of the file (counted from 1) described into info; false with the reason its load would
// give where there is no such block or it cannot be loaded (memory aside).
bool LocateSdtBlock(ByteSource &source, int block, SdtBlockInfo &info, std::string &reason);

// n counts divided in place by the count increment, as a load stores them.
void DivideCounts(std::uint16_t *counts, std::size_t n, std::uint32_t divisor);
void DivideCounts(std::uint32_t *counts, std::size_t n, std::uint32_t divisor);

// Whole curves first to first + n - 1 of an uncompressed block that LocateSdtBlock described, into out
// (n x channelCount counts of the block's width), divided by the count increment: the command line reads
// a block in steps this way instead of holding it. False with the reason a load would give where the
// file ends first or cannot be read, or where a 32-bit curve's photon sum passes the range of an
// intensity.
bool ReadSdtCurves(ByteSource &source, const SdtBlockInfo &block, std::size_t first, std::size_t n, void *out,
                   std::string &reason);

} // namespace flim
