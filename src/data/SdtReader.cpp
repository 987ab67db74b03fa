#include "data/SdtReader.h"

#include "data/ByteSource.h"
#include "data/LittleEndian.h"
#include "data/LoadProgress.h"
#include "data/MemoryBudget.h"
#include "data/SdtFields.h"
#include "data/ZipBlock.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

static_assert(std::endian::native == std::endian::little, "counts are read straight into memory");

namespace flim {
namespace {

bool Fail(std::string &error, std::string reason) {
  error = std::move(reason);
  return false;
}

// What the file header says about where the descriptions and the blocks stand.
struct FileFrame {
  std::int64_t size = 0;
  int dataBlocks = 1;   // as the header counts them, at least 1
  int descriptions = 1; // at least 1
  std::int64_t descOffset = 0;
  std::int64_t descLength = 0;
  std::int64_t firstHeader = 0;
};

constexpr const char *kDescBeyond = "measurement description lies beyond the end of the file";
constexpr const char *kHeaderOutside = "data block header lies outside the file";
constexpr const char *kShortBlock = kSdtShortBlock;

// A real as a reason shows it: "nan", "inf" and "-inf" included.
std::string Printed(long double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%Lg", value);
  return text;
}

std::int64_t DescKept(const FileFrame &frame) {
  return std::min(frame.descLength, static_cast<std::int64_t>(sdt::kDescKept));
}

bool ReadFrame(ByteSource &source, FileFrame &frame, std::string &error) {
  frame.size = source.Size();
  constexpr const char *shortHeader = "file is shorter than the 42-byte file header";
  unsigned char head[sdt::kFileHeaderSize];
  if (frame.size < static_cast<std::int64_t>(sizeof head))
    return Fail(error, shortHeader);
  if (!ReadExactly(source, 0, head, sizeof head, error, shortHeader))
    return false;
  frame.dataBlocks = std::max<int>(1, I16(head + sdt::kDataBlocks));
  const std::int16_t descriptions = I16(head + sdt::kDescBlocks);
  frame.descriptions = std::max<int>(1, descriptions);
  frame.descOffset = I32(head + sdt::kDescOffset);
  frame.descLength = I16(head + sdt::kDescLength);
  constexpr auto used = static_cast<std::int64_t>(sdt::kDescUsed);
  if (frame.descOffset < 0)
    return Fail(error, "negative measurement description offset");
  if (frame.descLength < used)
    return Fail(error, "measurement description of " + std::to_string(frame.descLength) +
                           " bytes is shorter than the " + std::to_string(used) + " bytes used");
  if (frame.descOffset + DescKept(frame) > frame.size)
    return Fail(error, kDescBeyond);
  // With several descriptions the bytes after the first one are the next description, so the file
  // header's pointer is the only guide; with one, the block header follows the description.
  frame.firstHeader =
      descriptions > 1 ? I32(head + sdt::kFirstBlockHeader) : frame.descOffset + frame.descLength;
  return true;
}

// The fields of description `index` into block; false with the refusal.
bool ReadDescription(ByteSource &source, const FileFrame &frame, int index, SdtBlockInfo &block,
                     std::string &error) {
  const std::int64_t offset = frame.descOffset + index * frame.descLength;
  const std::int64_t kept = DescKept(frame);
  unsigned char d[sdt::kDescKept] = {};
  if (offset + kept > frame.size)
    return Fail(error, kDescBeyond);
  if (!ReadExactly(source, offset, d, static_cast<std::size_t>(kept), error, kDescBeyond))
    return false;
  block.measMode = U16(d + sdt::kMeasMode);
  const float timeRange = F32(d + sdt::kTimeRange);
  const std::int16_t rangeDivisor = I16(d + sdt::kRangeDivisor);
  block.channelCount = I16(d + sdt::kChannels);
  block.countIncrement = U16(d + sdt::kCountIncrement);
  // the bytes beyond a short description stay 0
  block.minSyncRate = F32(d + sdt::kMinSyncRate);
  block.maxSyncRate = F32(d + sdt::kMaxSyncRate);
  if (block.channelCount <= 0)
    return Fail(error, "channel count " + std::to_string(block.channelCount) + " is not positive");
  if (rangeDivisor <= 0)
    return Fail(error, "range divisor " + std::to_string(rangeDivisor) + " is not positive");
  if (block.countIncrement == 0)
    return Fail(error, "count increment is 0");
  // every time a data set shows and writes would be "nan" or "inf"
  if (!std::isfinite(timeRange))
    return Fail(error, "time range " + Printed(timeRange) + " is not a finite number");
  // in extended precision, rounded once; the channel width comes from the rounded window
  const long double window = static_cast<long double>(timeRange) / rangeDivisor * 1e9L;
  block.timeWindow = static_cast<float>(window);
  if (!std::isfinite(block.timeWindow))
    return Fail(error, "time window of " + Printed(window) + " ns passes the range of a 32-bit float");
  block.channelWidth = static_cast<double>(block.timeWindow) / block.channelCount;
  return true;
}

bool ReadBlockHeader(ByteSource &source, std::int64_t offset, std::int64_t fileSize, SdtBlockInfo &block,
                     std::string &error) {
  unsigned char h[sdt::kBlockHeaderSize];
  if (offset < 0 || offset + static_cast<std::int64_t>(sizeof h) > fileSize)
    return Fail(error, kHeaderOutside);
  if (!ReadExactly(source, offset, h, sizeof h, error, kHeaderOutside))
    return false;
  block.headerOffset = offset;
  block.dataOffset = I32(h + sdt::kDataOffset);
  block.nextOffset = I32(h + sdt::kNextBlock);
  block.type = U16(h + sdt::kBlockType);
  block.descriptionNumber = U16(h + sdt::kBlockDescription);
  block.length = U32(h + sdt::kBlockLength);
  switch ((block.type & sdt::kWidthMask) >> sdt::kWidthShift) {
  case 0:
    block.countBits = 16;
    break;
  case 1:
    block.countBits = 32;
    break;
  case 2:
    block.countBits = 64;
    break;
  default:
    block.countBits = 0;
  }
  block.compression = block.type & sdt::kLz4Bit   ? SdtCompression::Lz4
                      : block.type & sdt::kZipBit ? SdtCompression::Zip
                                                  : SdtCompression::None;
  return true;
}

// Deflate cannot shrink data by more than about 1032:1; a larger claim is a damaged or hostile file,
// refused before the claimed size is allocated.
constexpr std::int64_t kMaxDeflateRatio = 1032;

bool CheckBlock(const FileFrame &frame, SdtBlockInfo &block, std::string &error) {
  if (block.compression == SdtCompression::Lz4)
    return Fail(error, "data block is LZ4-compressed");
  if (block.countBits == 64)
    return Fail(error, "data block holds 64-bit float counts");
  if (block.countBits == 0)
    return Fail(error, "data block has count width code " +
                           std::to_string((block.type & sdt::kWidthMask) >> sdt::kWidthShift) +
                           ", neither 16 nor 32 bits");
  if (block.dataOffset < 0)
    return Fail(error, "negative data block offset " + std::to_string(block.dataOffset));
  if (block.compression == SdtCompression::Zip) {
    if (block.storedBytes <= 0)
      return Fail(error, "compressed data block lies beyond the end of the file");
    if (static_cast<std::int64_t>(block.length) > block.storedBytes * kMaxDeflateRatio + 1024)
      return Fail(error, "compressed data block of " + std::to_string(block.storedBytes) +
                             " bytes cannot hold " + std::to_string(block.length) + " bytes");
    return true;
  }
  if (block.dataOffset + block.storedBytes > frame.size)
    return Fail(error, "data block of " + std::to_string(block.storedBytes) + " bytes at offset " +
                           std::to_string(block.dataOffset) + " lies beyond the end of the file (" +
                           std::to_string(frame.size) + " bytes)");
  return true;
}

// Everything about a block that its header and description tell, and whether it can be loaded.
void DescribeBlock(ByteSource &source, const FileFrame &frame, SdtBlockInfo &block) {
  if (block.compression == SdtCompression::Zip) {
    const bool nextInFile = block.nextOffset > block.dataOffset && block.nextOffset <= frame.size;
    block.storedBytes = (nextInFile ? block.nextOffset : frame.size) - block.dataOffset;
  } else {
    block.storedBytes = block.length;
  }
  // a description number the file does not have falls back to the first, as single-description
  // files are read
  block.description = block.descriptionNumber < frame.descriptions ? block.descriptionNumber : 0;
  if (!ReadDescription(source, frame, block.description, block, block.refusal))
    return;
  // the archive's own header says how much it inflates to: checked before anything is allocated
  if (CheckBlock(frame, block, block.refusal) && block.compression == SdtCompression::Zip)
    CheckZipEntry(source, block, block.refusal);
  if (block.countBits == 0)
    return;
  block.countCount = block.length / (block.countBits / 8);
  block.pixelCount = static_cast<std::int32_t>(block.countCount / block.channelCount);
  block.width = static_cast<std::int32_t>(std::sqrt(static_cast<double>(block.pixelCount)));
  block.height = block.width;
}

// Blocks 1 to upTo (fewer where the chain ends first, with the reason in error).
std::vector<SdtBlockInfo> WalkBlocks(ByteSource &source, const FileFrame &frame, int upTo,
                                     std::string &error) {
  std::vector<SdtBlockInfo> blocks;
  std::int64_t at = frame.firstHeader;
  const int limit = std::min(frame.dataBlocks, upTo);
  while (static_cast<int>(blocks.size()) < limit) {
    // only forward, so that a looping chain ends
    if (!blocks.empty() && at <= blocks.back().headerOffset) {
      error = "the chain of data block headers turns back after block " + std::to_string(blocks.size());
      break;
    }
    SdtBlockInfo block;
    if (!ReadBlockHeader(source, at, frame.size, block, error))
      break;
    block.number = static_cast<int>(blocks.size()) + 1;
    DescribeBlock(source, frame, block);
    at = block.nextOffset;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

bool Fill(ByteSource &source, const SdtLoadOptions &options, const SdtBlockInfo &block, unsigned char *out,
          const std::function<void(std::int64_t)> &onFilled, std::string &error) {
  const int bytesPerCount = block.countBits / 8;
  const std::int64_t plainBytes = block.countCount * bytesPerCount; // an odd last byte belongs to no count
  const bool zip = block.compression == SdtCompression::Zip;
  LoadProgress progress(options.progress, zip ? block.storedBytes + block.length : plainBytes);
  if (!zip)
    return ReadInSteps(source, block.dataOffset, out, plainBytes, progress, kShortBlock, error, onFilled);
  const bool inOneGo = !progress.hooked() || block.length <= options.inflateInOneGoUpTo;
  return InflateZipBlock(source, block, inOneGo, out, progress, onFilled, error);
}

// Divides 16-bit counts in place as they arrive.
struct NarrowPass {
  std::uint16_t *counts;
  std::int64_t n;
  std::uint16_t divisor;
  std::int64_t done = 0;

  void Run(std::int64_t filledBytes) {
    const std::int64_t end = std::min(n, filledBytes / 2);
    if (end > done)
      DivideCounts(counts + done, static_cast<std::size_t>(end - done), divisor);
    done = std::max(done, end);
  }
};

// Divides 32-bit counts in place as they arrive, and learns what the data set needs of them: the
// largest count, and the first whole curve whose sum passes the range of a 32-bit intensity.
struct WidePass {
  std::uint32_t *counts;
  std::int64_t n;
  std::int64_t channels;
  std::int64_t curveCounts; // counts of the whole curves
  std::uint32_t divisor;
  std::int64_t done = 0;
  std::uint32_t largest = 0;
  std::uint64_t curveSum = 0;
  std::int64_t overflowPixel = -1;
  std::uint64_t overflowSum = 0;

  void Run(std::int64_t filledBytes) {
    const std::int64_t end = std::min(n, filledBytes / 4);
    while (done < end) {
      // up to the end of the current curve, so that the inner loop stays branch-free
      const std::int64_t curveEnd = done < curveCounts ? (done / channels + 1) * channels : n;
      const std::int64_t stop = std::min(end, curveEnd);
      curveSum += divisor == 1 ? Scan(done, stop) : DivideAndScan(done, stop);
      if (stop == curveEnd && stop <= curveCounts) {
        if (curveSum > static_cast<std::uint64_t>(INT32_MAX) && overflowPixel < 0) {
          overflowPixel = stop / channels - 1;
          overflowSum = curveSum;
        }
        curveSum = 0;
      }
      done = stop;
    }
  }

  std::uint64_t Scan(std::int64_t from, std::int64_t to) {
    std::uint64_t sum = 0;
    std::uint32_t top = largest;
    for (std::int64_t i = from; i < to; ++i) {
      sum += counts[i];
      top = std::max(top, counts[i]);
    }
    largest = top;
    return sum;
  }
  std::uint64_t DivideAndScan(std::int64_t from, std::int64_t to) {
    DivideCounts(counts + from, static_cast<std::size_t>(to - from), divisor);
    return Scan(from, to);
  }
};

} // namespace

void DivideCounts(std::uint16_t *counts, std::size_t n, std::uint32_t divisor) {
  if (divisor != 1) // dividing by one changes nothing
    for (std::size_t i = 0; i < n; ++i)
      counts[i] = static_cast<std::uint16_t>(counts[i] / divisor);
}

void DivideCounts(std::uint32_t *counts, std::size_t n, std::uint32_t divisor) {
  if (divisor != 1)
    for (std::size_t i = 0; i < n; ++i)
      counts[i] /= divisor;
}

namespace {

std::string OverflowReason(std::uint64_t sum, std::int64_t pixel) {
  return "photon sum " + std::to_string(sum) + " of pixel " + std::to_string(pixel) +
         " passes the 32-bit range of an intensity";
}

std::string CannotAllocate(const SdtBlockInfo &block) {
  return "data block of " + std::to_string(block.length) + " bytes cannot be allocated";
}

std::string Size(std::int64_t bytes) {
  if (bytes < (1 << 20))
    return std::to_string(bytes) + " bytes";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

// Refuses a block whose arrays would not fit in the memory available, before anything is allocated.
// Where several processes load at once, a block beyond this one's share is refused to be run again
// alone, when the others are done.
bool WithinBudget(const SdtLoadOptions &options, const SdtBlockInfo &block, std::int64_t countBytes,
                  std::string &error) {
  const std::int64_t need = countBytes + (block.compression == SdtCompression::Zip ? block.storedBytes : 0);
  if (const MemoryShare share = CurrentMemoryShare();
      options.memoryAvailable < 0 && share.share >= 0 && need > share.share && need <= share.whole) {
    NoteShareRefusal();
    return Fail(error, "data block " + std::to_string(block.number) + " needs " + Size(need) +
                           " of memory, more than its share of " + Size(share.share) +
                           " beside the other files loaded at once");
  }
  const std::int64_t available = options.memoryAvailable >= 0 ? options.memoryAvailable : AvailableMemory();
  if (need <= available)
    return true;
  return Fail(error, "data block " + std::to_string(block.number) + " needs " + Size(need) +
                         " of memory, only " + Size(available) + " are available");
}

bool Read16(ByteSource &source, const SdtLoadOptions &options, const SdtBlockInfo &block, SdtCounts &counts,
            std::string &error) {
  const auto n = static_cast<std::size_t>(block.countCount);
  // one spare entry takes the odd last byte of a compressed block
  if (!WithinBudget(options, block, static_cast<std::int64_t>(n + 1) * 2, error))
    return false;
  CountArray<std::uint16_t> fresh = AllocateCounts<std::uint16_t>(n + 1);
  if (!fresh)
    return Fail(error, CannotAllocate(block));
  NarrowPass pass{fresh.get(), block.countCount, block.countIncrement};
  if (!Fill(
          source, options, block, reinterpret_cast<unsigned char *>(fresh.get()),
          [&pass](std::int64_t filled) { pass.Run(filled); }, error))
    return false;
  counts = {std::move(fresh), nullptr, n};
  return true;
}

bool Read32(ByteSource &source, const SdtLoadOptions &options, const SdtBlockInfo &block, SdtCounts &counts,
            std::string &error) {
  const auto n = static_cast<std::size_t>(block.countCount);
  // one spare entry takes the last bytes of a compressed block whose length is not a multiple of 4
  if (!WithinBudget(options, block, static_cast<std::int64_t>(n + 1) * 4, error))
    return false;
  CountArray<std::uint32_t> fresh = AllocateCounts<std::uint32_t>(n + 1);
  if (!fresh)
    return Fail(error, CannotAllocate(block));
  WidePass pass{fresh.get(), block.countCount, block.channelCount,
                static_cast<std::int64_t>(block.pixelCount) * block.channelCount, block.countIncrement};
  if (!Fill(
          source, options, block, reinterpret_cast<unsigned char *>(fresh.get()),
          [&pass](std::int64_t filled) { pass.Run(filled); }, error))
    return false;
  if (pass.overflowPixel >= 0)
    return Fail(error, OverflowReason(pass.overflowSum, pass.overflowPixel));
  if (pass.largest > std::numeric_limits<std::uint16_t>::max()) {
    counts = {nullptr, std::move(fresh), n};
    return true;
  }
  // counts that fit 16 bits are kept in 16 bits, as those of a 16-bit block
  CountArray<std::uint16_t> narrow = NarrowCounts(std::move(fresh), n);
  if (!narrow)
    return Fail(error, CannotAllocate(block));
  counts = {std::move(narrow), nullptr, n};
  return true;
}

// Counts as they arrive piece after piece, divided by the increment: the sum and largest of all of
// them and of the whole curves, the photon sum of each whole curve, and the first of those that passes
// the range of an intensity.
template <typename Count> class CountScan {
public:
  explicit CountScan(const SdtBlockInfo &block)
      : n_(block.countCount), channels_(block.channelCount),
        curveCounts_(static_cast<std::int64_t>(block.pixelCount) * block.channelCount),
        divisor_(block.countIncrement) {}

  // The next bytes of the block: whole counts, but for an odd end of the last piece.
  void Take(const unsigned char *bytes, std::size_t size) {
    std::int64_t m = std::min(static_cast<std::int64_t>(size / sizeof(Count)), n_ - done_);
    while (m > 0) {
      const bool inCurves = done_ < curveCounts_;
      const std::int64_t take = inCurves ? std::min(m, channels_ - done_ % channels_) : m;
      Segment(bytes, take, inCurves);
      bytes += take * static_cast<std::int64_t>(sizeof(Count));
      done_ += take;
      m -= take;
      if (inCurves && done_ % channels_ == 0)
        EndCurve();
    }
  }

  const SdtBlockFigures &figures() const { return figures_; }
  std::int64_t overflowPixel() const { return overflowPixel_; }
  std::uint64_t overflowSum() const { return overflowSum_; }

private:
  // The divisor settled outside the loop over the counts, which then runs in vector steps.
  template <typename Divide>
  static void Add(const unsigned char *bytes, std::int64_t k, Divide divide, std::uint64_t &sum,
                  std::uint32_t &peak) {
    for (std::int64_t i = 0; i < k; ++i) {
      Count count;
      std::memcpy(&count, bytes + i * static_cast<std::int64_t>(sizeof count), sizeof count);
      const std::uint32_t v = divide(count);
      sum += v;
      peak = std::max(peak, v);
    }
  }

  void Segment(const unsigned char *bytes, std::int64_t k, bool inCurves) {
    std::uint64_t sum = 0;
    std::uint32_t peak = 0;
    if (divisor_ == 1)
      Add(
          bytes, k, [](std::uint32_t v) { return v; }, sum, peak);
    else
      Add(
          bytes, k, [d = divisor_](std::uint32_t v) { return v / d; }, sum, peak);
    figures_.sum += sum;
    figures_.peak = std::max(figures_.peak, peak);
    if (!inCurves)
      return;
    curve_ += sum;
    figures_.curveSum += sum;
    figures_.curvePeak = std::max(figures_.curvePeak, peak);
  }

  void EndCurve() {
    if (curve_ > static_cast<std::uint64_t>(INT32_MAX) && overflowPixel_ < 0) {
      overflowPixel_ = done_ / channels_ - 1;
      overflowSum_ = curve_;
    }
    figures_.brightest = std::max(figures_.brightest, curve_);
    figures_.faintest = std::min(figures_.faintest, curve_);
    curve_ = 0;
  }

  const std::int64_t n_;
  const std::int64_t channels_;
  const std::int64_t curveCounts_;
  const std::uint32_t divisor_;
  std::int64_t done_ = 0;
  std::uint64_t curve_ = 0;
  std::int64_t overflowPixel_ = -1;
  std::uint64_t overflowSum_ = 0;
  SdtBlockFigures figures_;
};

// The block's stored bytes, a piece at a time: read as they stand, or inflated.
bool ReadPieces(ByteSource &source, const SdtBlockInfo &block,
                const std::function<void(const unsigned char *, std::size_t)> &take, std::string &error) {
  constexpr std::size_t kPiece = 1 << 20;
  auto piece = std::make_unique_for_overwrite<unsigned char[]>(kPiece);
  if (block.compression == SdtCompression::Zip)
    return StreamZipBlock(
        source, block, piece.get(), kPiece, [&](std::size_t n) { take(piece.get(), n); }, error);
  const std::int64_t bytes = block.countCount * (block.countBits / 8);
  for (std::int64_t at = 0; at < bytes; at += kPiece) {
    const auto m = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, bytes - at));
    if (!ReadExactly(source, block.dataOffset + at, piece.get(), m, error, kShortBlock))
      return false;
    take(piece.get(), m);
  }
  return true;
}

template <typename Count>
bool Scan(ByteSource &source, const SdtBlockInfo &block, SdtBlockFigures &figures, std::string &error) {
  CountScan<Count> scan(block);
  const bool read = ReadPieces(
      source, block, [&scan](const unsigned char *bytes, std::size_t n) { scan.Take(bytes, n); }, error);
  figures = scan.figures();
  figures.read = read;
  if (read && scan.overflowPixel() >= 0)
    return Fail(error, OverflowReason(scan.overflowSum(), scan.overflowPixel()));
  return read;
}

// Block `number` of the file with its description, and whether it can be loaded; false with the
// reason where there is no such block, or where it cannot.
bool LocateBlock(ByteSource &source, int number, SdtBlockInfo &info, std::string &reason) {
  FileFrame frame;
  if (!ReadFrame(source, frame, reason))
    return false;
  if (number < 1 || number > frame.dataBlocks)
    return Fail(reason, "there is no data block " + std::to_string(number) + ": the file has " +
                            std::to_string(frame.dataBlocks));
  std::string error;
  std::vector<SdtBlockInfo> blocks = WalkBlocks(source, frame, number, error);
  if (static_cast<int>(blocks.size()) < number)
    return Fail(reason, error);
  info = std::move(blocks.back());
  return info.refusal.empty() || Fail(reason, info.refusal);
}

} // namespace

std::vector<SdtBlockInfo> ListSdtBlocks(ByteSource &source, std::string *reason, bool withTotals) {
  FileFrame frame;
  std::string error;
  if (!ReadFrame(source, frame, error)) {
    if (reason)
      *reason = error;
    return {};
  }
  std::vector<SdtBlockInfo> blocks = WalkBlocks(source, frame, INT_MAX, error);
  if (reason)
    *reason = static_cast<int>(blocks.size()) < frame.dataBlocks ? error : "";
  if (withTotals)
    for (SdtBlockInfo &block : blocks)
      if (block.refusal.empty() && block.compression == SdtCompression::None) {
        SdtBlockFigures figures;
        std::string refusal;
        // a curve beyond the range of an intensity is the load's refusal, not the listing's
        if (!ScanSdtCounts(source, block, figures, refusal) && !figures.read)
          block.refusal = refusal;
        SetTotals(block, figures);
      }
  return blocks;
}

std::vector<SdtBlockInfo> ListSdtBlocks(const char *path, std::string *reason, bool withTotals) {
  FileSource file;
  std::string error;
  bool notRegular = false;
  if (!file.Open(path, error, &notRegular)) {
    if (reason)
      *reason = OpenRefusal(error, notRegular);
    return {};
  }
  return ListSdtBlocks(file, reason, withTotals);
}

bool ReadSdtBlock(ByteSource &source, const SdtLoadOptions &options, SdtBlockInfo &info, SdtCounts &counts,
                  std::string &reason) {
  if (!LocateBlock(source, options.block, info, reason))
    return false;
  return info.countBits == 32 ? Read32(source, options, info, counts, reason)
                              : Read16(source, options, info, counts, reason);
}

bool ScanSdtCounts(ByteSource &source, const SdtBlockInfo &block, SdtBlockFigures &figures,
                   std::string &reason) {
  return block.countBits == 32 ? Scan<std::uint32_t>(source, block, figures, reason)
                               : Scan<std::uint16_t>(source, block, figures, reason);
}

bool ScanSdtBlock(ByteSource &source, int block, SdtBlockInfo &info, SdtBlockFigures &figures,
                  std::string &reason) {
  figures = {};
  return LocateBlock(source, block, info, reason) && ScanSdtCounts(source, info, figures, reason);
}

bool LocateSdtBlock(ByteSource &source, int block, SdtBlockInfo &info, std::string &reason) {
  return LocateBlock(source, block, info, reason);
}

bool ReadSdtCurves(ByteSource &source, const SdtBlockInfo &block, std::size_t first, std::size_t n, void *out,
                   std::string &reason) {
  const auto channels = static_cast<std::size_t>(block.channelCount);
  const auto bytesPerCount = static_cast<std::size_t>(block.countBits / 8);
  const std::size_t counts = n * channels;
  const auto offset = block.dataOffset + static_cast<std::int64_t>(first * channels * bytesPerCount);
  if (!ReadExactly(source, offset, out, counts * bytesPerCount, reason, kShortBlock))
    return false;
  const auto filled = static_cast<std::int64_t>(counts * bytesPerCount);
  if (block.countBits != 32) {
    NarrowPass{static_cast<std::uint16_t *>(out), static_cast<std::int64_t>(counts), block.countIncrement}
        .Run(filled);
    return true;
  }
  WidePass pass{static_cast<std::uint32_t *>(out), static_cast<std::int64_t>(counts),
                static_cast<std::int64_t>(channels), static_cast<std::int64_t>(counts), block.countIncrement};
  pass.Run(filled);
  if (pass.overflowPixel >= 0)
    return Fail(reason,
                OverflowReason(pass.overflowSum, static_cast<std::int64_t>(first) + pass.overflowPixel));
  return true;
}

void SetTotals(SdtBlockInfo &block, const SdtBlockFigures &figures) {
  block.totalsKnown = figures.read;
  block.photonSum = figures.read ? figures.sum : 0;
  block.peak = figures.read ? figures.peak : 0;
}

} // namespace flim
