#include "data/SdtReader.h"

#include "data/Crc32.h"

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

bool ReadAt(std::FILE *file, std::int64_t offset, void *dst, std::size_t n) {
  if (offset < 0 || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
    return false;
  return std::fread(dst, 1, n, file) == n;
}

bool ReadBlockHeader(std::FILE *file, std::int64_t offset, std::int64_t fileSize, SdtBlock &block) {
  unsigned char h[kSdtBlockHeaderSize];
  if (offset < 0 || offset + kSdtBlockHeaderSize > fileSize || !ReadAt(file, offset, h, sizeof h))
    return false;
  block.headerOffset = offset;
  block.dataOffset = I32(h + 2);
  block.nextOffset = I32(h + 6);
  block.type = U16(h + 10);
  block.descriptionNumber = U16(h + 12);
  block.length = U32(h + 18);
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
                           std::to_string((block.type & kSdtWidthMask) >> 8) + ", neither 16 nor 32 bits");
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

bool ReadDescription(std::FILE *file, const unsigned char *head, SdtLayout &layout, std::string &error) {
  layout.descriptionOffset = I32(head + 24);
  layout.descriptionBlocks = I16(head + 28);
  layout.descriptionLength = I16(head + 30);
  if (layout.descriptionOffset < 0)
    return Fail(error, "negative measurement description offset");
  if (layout.descriptionLength < kSdtDescriptionUsed)
    return Fail(error, "measurement description of " + std::to_string(layout.descriptionLength) +
                           " bytes is shorter than the 115 bytes used");
  const std::int64_t kept = std::min(layout.descriptionLength, kSdtDescriptionKept);
  unsigned char d[kSdtDescriptionKept] = {};
  if (layout.descriptionOffset + kept > layout.fileSize ||
      !ReadAt(file, layout.descriptionOffset, d, static_cast<std::size_t>(kept)))
    return Fail(error, "measurement description lies beyond the end of the file");
  layout.measMode = U16(d + 36);
  layout.timeRange = F32(d + 64);
  layout.rangeDivisor = I16(d + 68);
  layout.channelCount = I16(d + 82);
  layout.countIncrement = U16(d + 113);
  if (layout.channelCount <= 0)
    return Fail(error, "channel count " + std::to_string(layout.channelCount) + " is not positive");
  if (layout.rangeDivisor <= 0)
    return Fail(error, "range divisor " + std::to_string(layout.rangeDivisor) + " is not positive");
  if (layout.countIncrement == 0)
    return Fail(error, "count increment is 0");
  return true;
}

// Delivers the uncompressed bytes of a ZIP-compressed block: one archive entry, stored or deflated,
// inflated from the file in pieces straight into the caller's memory.
class ZipStream {
public:
  ZipStream() = default;
  ZipStream(const ZipStream &) = delete;
  ZipStream &operator=(const ZipStream &) = delete;
  ~ZipStream() {
    if (inflating_)
      inflateEnd(&z_);
  }

  bool Open(std::FILE *file, const SdtLayout &layout, std::string &error);
  bool Read(unsigned char *dst, std::size_t n, std::string &error);
  bool Finish(std::string &error);

private:
  bool Refill();
  bool InflateSome(unsigned char *dst, std::size_t n, std::string &error);

  std::FILE *file_ = nullptr;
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

bool ZipStream::Open(std::FILE *file, const SdtLayout &layout, std::string &error) {
  file_ = file;
  expected_ = layout.block.length;
  unsigned char h[30];
  const std::int64_t start = layout.block.dataOffset;
  if (layout.storedBytes < 30 || !ReadAt(file, start, h, sizeof h) || U32(h) != 0x04034b50)
    return Fail(error, "compressed data block is not a ZIP archive");
  const std::uint16_t flags = U16(h + 6);
  const std::uint16_t method = U16(h + 8);
  payloadOffset_ = start + 30 + U16(h + 26) + U16(h + 28);
  inputLeft_ = start + layout.storedBytes - payloadOffset_;
  if (inputLeft_ < 0)
    return Fail(error, "ZIP archive of the data block is truncated");
  if (flags & 1)
    return Fail(error, "ZIP archive of the data block is encrypted");
  if (method != 0 && method != 8)
    return Fail(error, "ZIP archive of the data block uses method " + std::to_string(method));
  crcKnown_ = !(flags & 8);
  if (crcKnown_) {
    crcExpected_ = U32(h + 14);
    const std::int64_t packed = U32(h + 18);
    if (U32(h + 22) != expected_)
      return Fail(error, "ZIP archive holds " + std::to_string(U32(h + 22)) + " bytes, the block length is " +
                             std::to_string(expected_));
    if (packed > inputLeft_)
      return Fail(error, "ZIP archive of the data block is truncated");
    inputLeft_ = packed;
  } else if (method == 0) {
    return Fail(error, "ZIP archive of the data block has no sizes");
  }
  deflated_ = method == 8;
  if (fseeko(file, static_cast<off_t>(payloadOffset_), SEEK_SET) != 0)
    return Fail(error, "ZIP archive of the data block lies beyond the end of the file");
  input_ = std::make_unique_for_overwrite<unsigned char[]>(kInputChunk);
  if (deflated_) {
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
      return Fail(error, "cannot start decompression");
    inflating_ = true;
  }
  return true;
}

bool ZipStream::Refill() {
  if (inputLeft_ <= 0)
    return false;
  const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(inputLeft_, kInputChunk));
  if (std::fread(input_.get(), 1, n, file_) != n)
    return false;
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
    if (z_.avail_in == 0 && !Refill())
      return Fail(error, "ZIP archive of the data block is truncated");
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
    } else if (std::fread(dst + done, 1, piece, file_) != piece) {
      return Fail(error, "ZIP archive of the data block is truncated");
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
      if (z_.avail_in == 0 && !Refill())
        return Fail(error, "ZIP archive of the data block is truncated");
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
    if (!ReadAt(file_, payloadOffset_ + static_cast<std::int64_t>(z_.total_in), d, sizeof d))
      return Fail(error, "ZIP archive of the data block is truncated");
    const unsigned char *p = U32(d) == 0x08074b50 ? d + 4 : d;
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

// Byte source of the first block: the file itself or the archive it holds.
struct BlockBytes {
  std::FILE *file;
  ZipStream *zip;
  bool Read(void *dst, std::size_t n, std::string &error) {
    if (zip)
      return zip->Read(static_cast<unsigned char *>(dst), n, error);
    if (std::fread(dst, 1, n, file) != n)
      return Fail(error, "data block is shorter than its length");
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
  switch ((type & kSdtWidthMask) >> 8) {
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
  if (type & kSdtLz4)
    return SdtCompression::Lz4;
  if (type & kSdtZip)
    return SdtCompression::Zip;
  return SdtCompression::None;
}

std::int64_t SdtLayout::CountCount() const {
  return block.length / (block.CountBits() == 32 ? 4 : 2);
}

std::int64_t FileSize(std::FILE *file) {
  if (fseeko(file, 0, SEEK_END) != 0)
    return -1;
  return ftello(file);
}

bool ReadSdtLayout(std::FILE *file, SdtLayout &layout, std::string &error) {
  layout.fileSize = FileSize(file);
  unsigned char head[kSdtFileHeaderSize];
  if (layout.fileSize < kSdtFileHeaderSize || !ReadAt(file, 0, head, sizeof head))
    return Fail(error, "file is shorter than the 42-byte file header");
  layout.dataBlocks = I16(head + 18);
  if (!ReadDescription(file, head, layout, error))
    return false;
  // With several description blocks the bytes after the first one are the next description, so the
  // file header's pointer is the only guide; with one, the block header follows the description.
  const std::int64_t at =
      layout.descriptionBlocks > 1 ? I32(head + 14) : layout.descriptionOffset + layout.descriptionLength;
  if (!ReadBlockHeader(file, at, layout.fileSize, layout.block))
    return Fail(error, "data block header lies outside the file");
  layout.block.number = 1;
  return CheckBlock(layout, layout.block, layout.storedBytes, error);
}

bool ReadSdtCounts(std::FILE *file, const SdtLayout &layout, std::uint16_t *counts, std::string &error) {
  ZipStream zip;
  BlockBytes bytes{file, nullptr};
  if (layout.block.Compression() == SdtCompression::Zip) {
    if (!zip.Open(file, layout, error))
      return false;
    bytes.zip = &zip;
  } else if (fseeko(file, static_cast<off_t>(layout.block.dataOffset), SEEK_SET) != 0) {
    return Fail(error, "data block lies beyond the end of the file");
  }
  const bool read = layout.block.CountBits() == 32 ? Read32(bytes, layout, counts, error)
                                                   : Read16(bytes, layout, counts, error);
  return read && (!bytes.zip || zip.Finish(error));
}

std::vector<SdtBlock> ListSdtBlocks(std::FILE *file, const SdtLayout &layout) {
  std::vector<SdtBlock> blocks{layout.block};
  const int limit = std::max<int>(1, layout.dataBlocks);
  while (static_cast<int>(blocks.size()) < limit) {
    SdtBlock next;
    const std::int64_t at = blocks.back().nextOffset;
    // only forward, so that a looping chain ends
    if (at <= blocks.back().headerOffset || !ReadBlockHeader(file, at, layout.fileSize, next))
      break;
    next.number = static_cast<int>(blocks.size()) + 1;
    blocks.push_back(next);
  }
  return blocks;
}

} // namespace flim
