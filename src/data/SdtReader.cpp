#include "data/SdtReader.h"

#include "data/ByteSource.h"
#include "data/Crc32.h"
#include "data/SdtFields.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

static_assert(std::endian::native == std::endian::little, "counts are read straight into memory");

namespace flim {
namespace {

std::uint16_t U16(const unsigned char *p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::int16_t I16(const unsigned char *p) {
  return static_cast<std::int16_t>(U16(p));
}
std::uint32_t U32(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t I32(const unsigned char *p) {
  return static_cast<std::int32_t>(U32(p));
}
float F32(const unsigned char *p) {
  return std::bit_cast<float>(U32(p));
}

bool Fail(std::string &error, std::string reason) {
  error = std::move(reason);
  return false;
}

// n bytes at offset, or false with the reason: pastEnd when the source ends first, the system's own
// when the device fails.
bool Fetch(ByteSource &source, std::int64_t offset, void *dst, std::size_t n, std::string &error,
           const char *pastEnd) {
  switch (source.ReadAt(offset, dst, n)) {
  case ReadResult::Whole:
    return true;
  case ReadResult::PastEnd:
    return Fail(error, pastEnd);
  case ReadResult::DeviceError:
    break;
  }
  return Fail(error, "the file cannot be read (" + source.ErrorText() + ")");
}

constexpr const char *kHeaderOutside = "data block header lies outside the file";

bool ReadBlockHeader(ByteSource &source, std::int64_t offset, std::int64_t fileSize, SdtBlock &block,
                     std::string &error) {
  unsigned char h[sdt::kBlockHeaderSize];
  if (offset < 0 || offset + static_cast<std::int64_t>(sizeof h) > fileSize)
    return Fail(error, kHeaderOutside);
  if (!Fetch(source, offset, h, sizeof h, error, kHeaderOutside))
    return false;
  block.headerOffset = offset;
  block.dataOffset = I32(h + sdt::kDataOffset);
  block.nextOffset = I32(h + sdt::kNextBlock);
  block.type = U16(h + sdt::kBlockType);
  block.descriptionNumber = U16(h + sdt::kBlockDescription);
  block.length = U32(h + sdt::kBlockLength);
  return true;
}

// Deflate cannot shrink data by more than about 1032:1; a larger claim is a damaged or hostile file,
// refused before the claimed size is allocated.
constexpr std::int64_t kMaxDeflateRatio = 1032;

bool CheckBlock(const SdtLayout &layout, const SdtBlock &block, std::int64_t &stored, std::string &error) {
  if (block.Compression() == SdtCompression::Lz4)
    return Fail(error, "data block is LZ4-compressed");
  if (block.CountBits() == 64)
    return Fail(error, "data block holds 64-bit float counts");
  if (block.CountBits() == 0)
    return Fail(error, "data block has count width code " +
                           std::to_string((block.type & sdt::kWidthMask) >> sdt::kWidthShift) +
                           ", neither 16 nor 32 bits");
  if (block.dataOffset < 0)
    return Fail(error, "negative data block offset " + std::to_string(block.dataOffset));
  const std::int64_t fileSize = layout.fileSize;
  if (block.Compression() == SdtCompression::Zip) {
    const bool nextInFile = block.nextOffset > block.dataOffset && block.nextOffset <= fileSize;
    stored = (nextInFile ? block.nextOffset : fileSize) - block.dataOffset;
    if (stored <= 0)
      return Fail(error, "compressed data block lies beyond the end of the file");
    if (static_cast<std::int64_t>(block.length) > stored * kMaxDeflateRatio + 1024)
      return Fail(error, "compressed data block of " + std::to_string(stored) + " bytes cannot hold " +
                             std::to_string(block.length) + " bytes");
    return true;
  }
  stored = block.length;
  if (block.dataOffset + stored > fileSize)
    return Fail(error, "data block of " + std::to_string(stored) + " bytes at offset " +
                           std::to_string(block.dataOffset) + " lies beyond the end of the file (" +
                           std::to_string(fileSize) + " bytes)");
  return true;
}

bool ReadDescription(ByteSource &source, const unsigned char *head, SdtLayout &layout, std::string &error) {
  layout.descriptionOffset = I32(head + sdt::kDescOffset);
  layout.descriptionBlocks = I16(head + sdt::kDescBlocks);
  layout.descriptionLength = I16(head + sdt::kDescLength);
  constexpr auto used = static_cast<std::int64_t>(sdt::kDescUsed);
  if (layout.descriptionOffset < 0)
    return Fail(error, "negative measurement description offset");
  if (layout.descriptionLength < used)
    return Fail(error, "measurement description of " + std::to_string(layout.descriptionLength) +
                           " bytes is shorter than the " + std::to_string(used) + " bytes used");
  const std::int64_t kept = std::min(layout.descriptionLength, static_cast<std::int64_t>(sdt::kDescKept));
  constexpr const char *beyond = "measurement description lies beyond the end of the file";
  unsigned char d[sdt::kDescKept] = {};
  if (layout.descriptionOffset + kept > layout.fileSize)
    return Fail(error, beyond);
  if (!Fetch(source, layout.descriptionOffset, d, static_cast<std::size_t>(kept), error, beyond))
    return false;
  layout.measMode = U16(d + sdt::kMeasMode);
  layout.timeRange = F32(d + sdt::kTimeRange);
  layout.rangeDivisor = I16(d + sdt::kRangeDivisor);
  layout.channelCount = I16(d + sdt::kChannels);
  layout.countIncrement = U16(d + sdt::kCountIncrement);
  if (layout.channelCount <= 0)
    return Fail(error, "channel count " + std::to_string(layout.channelCount) + " is not positive");
  if (layout.rangeDivisor <= 0)
    return Fail(error, "range divisor " + std::to_string(layout.rangeDivisor) + " is not positive");
  if (layout.countIncrement == 0)
    return Fail(error, "count increment is 0");
  return true;
}

constexpr const char *kZipTruncated = "ZIP archive of the data block is truncated";

// Delivers the uncompressed bytes of a ZIP-compressed block: one archive entry, stored or deflated,
// inflated from the source in pieces straight into the caller's memory.
class ZipStream {
public:
  explicit ZipStream(ByteSource &source) : source_(source) {}
  ZipStream(const ZipStream &) = delete;
  ZipStream &operator=(const ZipStream &) = delete;
  ~ZipStream() {
    if (inflating_)
      inflateEnd(&z_);
  }

  bool Open(const SdtLayout &layout, std::string &error);
  bool Read(unsigned char *dst, std::size_t n, std::string &error);
  bool Finish(std::string &error);

private:
  bool Refill(std::string &error);
  bool InflateSome(unsigned char *dst, std::size_t n, std::string &error);

  ByteSource &source_;
  std::int64_t position_ = 0; // next stored byte to read
  std::int64_t inputLeft_ = 0;
  std::int64_t payloadOffset_ = 0;
  std::uint32_t expected_ = 0;
  std::uint32_t crcExpected_ = 0;
  bool crcKnown_ = false;
  bool deflated_ = false;
  bool inflating_ = false;
  bool ended_ = false;
  std::uint32_t crc_ = 0;
  std::unique_ptr<unsigned char[]> input_;
  z_stream z_{};
};

constexpr std::size_t kInputChunk = 256 * 1024;
constexpr std::size_t kOutputSlice = 256 * 1024;

bool ZipStream::Open(const SdtLayout &layout, std::string &error) {
  expected_ = layout.block.length;
  unsigned char h[zip::kLocalHeaderSize];
  const std::int64_t start = layout.block.dataOffset;
  constexpr const char *notZip = "compressed data block is not a ZIP archive";
  if (layout.storedBytes < static_cast<std::int64_t>(sizeof h))
    return Fail(error, notZip);
  if (!Fetch(source_, start, h, sizeof h, error, notZip))
    return false;
  if (U32(h) != zip::kLocalSignature)
    return Fail(error, notZip);
  const std::uint16_t flags = U16(h + zip::kFlags);
  const std::uint16_t method = U16(h + zip::kMethod);
  payloadOffset_ =
      start + static_cast<std::int64_t>(sizeof h) + U16(h + zip::kNameLength) + U16(h + zip::kExtraLength);
  inputLeft_ = start + layout.storedBytes - payloadOffset_;
  if (inputLeft_ < 0)
    return Fail(error, kZipTruncated);
  if (flags & 1)
    return Fail(error, "ZIP archive of the data block is encrypted");
  if (method != 0 && method != 8)
    return Fail(error, "ZIP archive of the data block uses method " + std::to_string(method));
  crcKnown_ = !(flags & 8);
  if (crcKnown_) {
    crcExpected_ = U32(h + zip::kCrc);
    const std::int64_t packed = U32(h + zip::kPackedSize);
    if (U32(h + zip::kSize) != expected_)
      return Fail(error, "ZIP archive holds " + std::to_string(U32(h + zip::kSize)) +
                             " bytes, the block length is " + std::to_string(expected_));
    if (packed > inputLeft_)
      return Fail(error, kZipTruncated);
    inputLeft_ = packed;
  } else if (method == 0) {
    return Fail(error, "ZIP archive of the data block has no sizes");
  }
  deflated_ = method == 8;
  position_ = payloadOffset_;
  input_ = std::make_unique_for_overwrite<unsigned char[]>(kInputChunk);
  if (deflated_) {
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
      return Fail(error, "cannot start decompression");
    inflating_ = true;
  }
  return true;
}

bool ZipStream::Refill(std::string &error) {
  if (inputLeft_ <= 0)
    return Fail(error, kZipTruncated);
  const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(inputLeft_, kInputChunk));
  if (!Fetch(source_, position_, input_.get(), n, error, kZipTruncated))
    return false;
  position_ += static_cast<std::int64_t>(n);
  inputLeft_ -= static_cast<std::int64_t>(n);
  z_.next_in = input_.get();
  z_.avail_in = static_cast<uInt>(n);
  return true;
}

bool ZipStream::InflateSome(unsigned char *dst, std::size_t n, std::string &error) {
  z_.next_out = dst;
  z_.avail_out = static_cast<uInt>(n);
  while (z_.avail_out > 0) {
    if (ended_)
      return Fail(error, "ZIP archive holds fewer bytes than the block length " + std::to_string(expected_));
    if (z_.avail_in == 0 && !Refill(error))
      return false;
    const int r = inflate(&z_, Z_NO_FLUSH);
    if (r == Z_STREAM_END)
      ended_ = true;
    else if (r != Z_OK && r != Z_BUF_ERROR)
      return Fail(error, std::string("ZIP archive of the data block is damaged (") +
                             (z_.msg ? z_.msg : "inflate error") + ")");
  }
  return true;
}

bool ZipStream::Read(unsigned char *dst, std::size_t n, std::string &error) {
  for (std::size_t done = 0; done < n;) {
    const std::size_t piece = std::min(kOutputSlice, n - done);
    if (deflated_) {
      if (!InflateSome(dst + done, piece, error))
        return false;
    } else {
      if (!Fetch(source_, position_, dst + done, piece, error, kZipTruncated))
        return false;
      position_ += static_cast<std::int64_t>(piece);
    }
    // checked while the slice is still in cache
    crc_ = Crc32(crc_, dst + done, piece);
    done += piece;
  }
  return true;
}

bool ZipStream::Finish(std::string &error) {
  if (deflated_ && !ended_) {
    unsigned char extra;
    z_.next_out = &extra;
    z_.avail_out = 1;
    while (!ended_) {
      if (z_.avail_in == 0 && !Refill(error))
        return false;
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (z_.avail_out == 0)
        return Fail(error, "ZIP archive holds more bytes than the block length " + std::to_string(expected_));
      if (r == Z_STREAM_END)
        ended_ = true;
      else if (r != Z_OK && r != Z_BUF_ERROR)
        return Fail(error, "ZIP archive of the data block is damaged");
    }
  }
  if (!crcKnown_) {
    // sizes and checksum follow the compressed bytes, with or without their signature
    unsigned char d[16];
    if (!Fetch(source_, payloadOffset_ + static_cast<std::int64_t>(z_.total_in), d, sizeof d, error,
               kZipTruncated))
      return false;
    const unsigned char *p = U32(d) == zip::kDescriptorSignature ? d + 4 : d;
    crcExpected_ = U32(p);
    if (U32(p + 8) != expected_)
      return Fail(error, "ZIP archive holds " + std::to_string(U32(p + 8)) + " bytes, the block length is " +
                             std::to_string(expected_));
  }
  if (crc_ != crcExpected_)
    return Fail(error, "ZIP archive of the data block is damaged (checksum mismatch)");
  return true;
}

void Divide(std::uint16_t *counts, std::int64_t n, std::uint16_t divisor) {
  if (divisor == 1)
    return; // dividing by one changes nothing
  for (std::int64_t i = 0; i < n; ++i)
    counts[i] = static_cast<std::uint16_t>(counts[i] / divisor);
}

// Byte source of the first block: the stored bytes themselves or the archive they hold.
struct BlockBytes {
  ByteSource &source;
  std::int64_t position;
  ZipStream *zip;
  bool Read(void *dst, std::size_t n, std::string &error) {
    if (zip)
      return zip->Read(static_cast<unsigned char *>(dst), n, error);
    if (!Fetch(source, position, dst, n, error, "data block is shorter than its length"))
      return false;
    position += static_cast<std::int64_t>(n);
    return true;
  }
};

bool Read16(BlockBytes &bytes, const SdtLayout &layout, std::uint16_t *counts, std::string &error) {
  const std::int64_t n = layout.CountCount();
  // the whole block in one read; an odd last byte belongs to no count
  std::size_t want = static_cast<std::size_t>(n) * 2;
  if (bytes.zip)
    want = layout.block.length; // the spare entry takes an odd last byte, so the archive is read whole
  if (!bytes.Read(counts, want, error))
    return false;
  Divide(counts, n, layout.countIncrement);
  return true;
}

bool Read32(BlockBytes &bytes, const SdtLayout &layout, std::uint16_t *counts, std::string &error) {
  const std::int64_t n = layout.CountCount();
  constexpr std::int64_t kChunk = 16384;
  auto chunk = std::make_unique_for_overwrite<std::uint32_t[]>(kChunk);
  std::uint32_t largest = 0;
  for (std::int64_t at = 0; at < n; at += kChunk) {
    const std::int64_t m = std::min(kChunk, n - at);
    if (!bytes.Read(chunk.get(), static_cast<std::size_t>(m) * 4, error))
      return false;
    for (std::int64_t i = 0; i < m; ++i) {
      const std::uint32_t v = chunk[i] / layout.countIncrement;
      largest = std::max(largest, v);
      counts[at + i] = static_cast<std::uint16_t>(v);
    }
  }
  if (bytes.zip && layout.block.length % 4 != 0 && !bytes.Read(chunk.get(), layout.block.length % 4, error))
    return false;
  if (largest > std::numeric_limits<std::uint16_t>::max())
    return Fail(error, "counts exceed 16 bits (largest " + std::to_string(largest) + ")");
  return true;
}

} // namespace

int SdtBlock::CountBits() const {
  switch ((type & sdt::kWidthMask) >> sdt::kWidthShift) {
  case 0:
    return 16;
  case 1:
    return 32;
  case 2:
    return 64;
  default:
    return 0;
  }
}

SdtCompression SdtBlock::Compression() const {
  if (type & sdt::kLz4Bit)
    return SdtCompression::Lz4;
  if (type & sdt::kZipBit)
    return SdtCompression::Zip;
  return SdtCompression::None;
}

std::int64_t SdtLayout::CountCount() const {
  return block.length / (block.CountBits() == 32 ? 4 : 2);
}

bool ReadSdtLayout(ByteSource &source, SdtLayout &layout, std::string &error) {
  layout.fileSize = source.Size();
  constexpr const char *shortHeader = "file is shorter than the 42-byte file header";
  unsigned char head[sdt::kFileHeaderSize];
  if (layout.fileSize < static_cast<std::int64_t>(sizeof head))
    return Fail(error, shortHeader);
  if (!Fetch(source, 0, head, sizeof head, error, shortHeader))
    return false;
  layout.dataBlocks = I16(head + sdt::kDataBlocks);
  if (!ReadDescription(source, head, layout, error))
    return false;
  // With several description blocks the bytes after the first one are the next description, so the
  // file header's pointer is the only guide; with one, the block header follows the description.
  const std::int64_t at = layout.descriptionBlocks > 1 ? I32(head + sdt::kFirstBlockHeader)
                                                       : layout.descriptionOffset + layout.descriptionLength;
  if (!ReadBlockHeader(source, at, layout.fileSize, layout.block, error))
    return false;
  layout.block.number = 1;
  return CheckBlock(layout, layout.block, layout.storedBytes, error);
}

bool ReadSdtCounts(ByteSource &source, const SdtLayout &layout, std::uint16_t *counts, std::string &error) {
  ZipStream zip(source);
  BlockBytes bytes{source, layout.block.dataOffset, nullptr};
  if (layout.block.Compression() == SdtCompression::Zip) {
    if (!zip.Open(layout, error))
      return false;
    bytes.zip = &zip;
  }
  const bool read = layout.block.CountBits() == 32 ? Read32(bytes, layout, counts, error)
                                                   : Read16(bytes, layout, counts, error);
  return read && (!bytes.zip || zip.Finish(error));
}

std::vector<SdtBlock> ListSdtBlocks(ByteSource &source, const SdtLayout &layout) {
  std::vector<SdtBlock> blocks{layout.block};
  const int limit = std::max<int>(1, layout.dataBlocks);
  std::string ignored;
  while (static_cast<int>(blocks.size()) < limit) {
    SdtBlock next;
    const std::int64_t at = blocks.back().nextOffset;
    // only forward, so that a looping chain ends
    if (at <= blocks.back().headerOffset || !ReadBlockHeader(source, at, layout.fileSize, next, ignored))
      break;
    next.number = static_cast<int>(blocks.size()) + 1;
    blocks.push_back(next);
  }
  return blocks;
}

} // namespace flim
