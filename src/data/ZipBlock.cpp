/*
 * Unpacks the one ZIP entry of a compressed data block and checks it against the block length and
 * the CRC. ReadEntry reads the local header; then either InflateInOneGo unpacks the whole stream
 * with libdeflate, or ZipStream works through it in slices with zlib, which also handles stored
 * entries. A stream that libdeflate refuses is run again through ZipStream to get a precise error.
 * ZipStream needs Start, then Read until the block length is reached, then Finish; its output
 * counts only once Finish has returned true, because the checksum is compared there.
 */
#include "data/ZipBlock.h"

#include "data/ByteSource.h"
#include "data/LittleEndian.h"
#include "data/LoadProgress.h"
#include "data/SdtFields.h"
#include "data/SdtReader.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>

namespace flim {
namespace {

bool Fail(std::string &error, std::string reason) {
  error = std::move(reason);
  return false;
}

constexpr const char *kTruncated = "ZIP archive of the data block is truncated";

std::string SizeMismatch(std::uint32_t held, std::uint32_t length) {
  return "ZIP archive holds " + std::to_string(held) + " bytes, the block length is " +
         std::to_string(length);
}

// What the local header of the archive says.
struct ZipEntry {
  std::int64_t payloadOffset = 0;
  // The compressed bytes: the packed size, or all the block stores after the header when the sizes
  // follow the data.
  std::int64_t inputBytes = 0;
  // Taken from the header only when sizesKnown; otherwise it stays 0 and the data descriptor
  // supplies the checksum.
  std::uint32_t crc = 0;
  bool sizesKnown = false;
  bool deflated = false;
};

bool ReadEntry(ByteSource &source, const SdtBlockInfo &block, ZipEntry &entry, std::string &error) {
  unsigned char h[zip::kLocalHeaderSize];
  const std::int64_t start = block.dataOffset;
  constexpr const char *notZip = "compressed data block is not a ZIP archive";
  // A block too short for the header is refused before the read, which would otherwise take in
  // bytes beyond the block.
  if (block.storedBytes < static_cast<std::int64_t>(sizeof h))
    return Fail(error, notZip);
  if (!ReadExactly(source, start, h, sizeof h, error, notZip))
    return false;
  if (U32(h) != zip::kLocalSignature)
    return Fail(error, notZip);
  const std::uint16_t flags = U16(h + zip::kFlags);
  const std::uint16_t method = U16(h + zip::kMethod);
  entry.payloadOffset =
      start + static_cast<std::int64_t>(sizeof h) + U16(h + zip::kNameLength) + U16(h + zip::kExtraLength);
  // Everything the block stores after the header, so it still includes the ZIP directory. For a
  // block at 1000 with 218 stored bytes and a 10-byte name, the payload starts at 1000 + 30 + 10 =
  // 1040 and 178 bytes are left; a packed size of 100 then narrows this below.
  entry.inputBytes = start + block.storedBytes - entry.payloadOffset;
  if (entry.inputBytes < 0)
    return Fail(error, kTruncated);
  if (flags & 1)
    return Fail(error, "ZIP archive of the data block is encrypted");
  if (method != 0 && method != 8)
    return Fail(error, "ZIP archive of the data block uses method " + std::to_string(method));
  // Flag bit 3 means that checksum and sizes come in a descriptor after the data, so the header's
  // own fields cannot be used.
  entry.sizesKnown = !(flags & 8);
  if (entry.sizesKnown) {
    entry.crc = U32(h + zip::kCrc);
    const std::int64_t packed = U32(h + zip::kPackedSize);
    if (U32(h + zip::kSize) != block.length)
      return Fail(error, SizeMismatch(U32(h + zip::kSize), block.length));
    if (packed > entry.inputBytes)
      return Fail(error, kTruncated);
    entry.inputBytes = packed;
  } else if (method == 0) {
    // Stored bytes have no end mark of their own, whereas a deflate stream shows where it ends and
    // so where the descriptor begins.
    return Fail(error, "ZIP archive of the data block has no sizes");
  }
  entry.deflated = method == 8;
  return true;
}

// The checksum of the data descriptor after the compressed bytes, with or without its signature.
bool ReadDescriptor(ByteSource &source, std::int64_t at, std::uint32_t length, std::uint32_t &crc,
                    std::string &error) {
  unsigned char d[16];
  // Without its signature the descriptor has 12 bytes, but 16 can be read in either case because
  // the ZIP directory follows it. Counted from p, the checksum is at 0, the packed size at 4 and
  // the full size at 8.
  if (!ReadExactly(source, at, d, sizeof d, error, kTruncated))
    return false;
  const unsigned char *p = U32(d) == zip::kDescriptorSignature ? d + 4 : d;
  crc = U32(p);
  if (U32(p + 8) != length)
    return Fail(error, SizeMismatch(U32(p + 8), length));
  return true;
}

bool CheckCrc(std::uint32_t crc, std::uint32_t expected, std::string &error) {
  return crc == expected || Fail(error, "ZIP archive of the data block is damaged (checksum mismatch)");
}

constexpr std::size_t kInputChunk = 256 * 1024;
constexpr std::size_t kOutputSlice = 256 * 1024;

// Inflates from the source in pieces straight into the caller's memory, asking the progress hook as
// it goes.
class ZipStream {
public:
  ZipStream(ByteSource &source, const ZipEntry &entry, std::uint32_t length, LoadProgress &progress)
      : source_(source), entry_(entry), expected_(length), progress_(progress),
        position_(entry.payloadOffset), inputLeft_(entry.inputBytes) {}
  // zlib's inflate state points back to its z_stream, so a copied stream would not work, and two
  // destructors would end the same state.
  ZipStream(const ZipStream &) = delete;
  ZipStream &operator=(const ZipStream &) = delete;
  ~ZipStream() {
    if (inflating_)
      inflateEnd(&z_);
  }

  bool Start(std::string &error);
  bool Read(unsigned char *dst, std::size_t n, const std::function<void(std::int64_t)> &onFilled,
            std::string &error);
  bool Finish(std::string &error);

private:
  bool Refill(std::string &error);
  bool InflateSome(unsigned char *dst, std::size_t n, std::string &error);

  ByteSource &source_;
  // Held by reference, like the source and the progress, so all three must outlive the stream.
  const ZipEntry &entry_;
  std::uint32_t expected_;
  LoadProgress &progress_;
  std::int64_t position_; // next stored byte to read
  std::int64_t inputLeft_;
  // Set once inflateInit2 has succeeded, so that the destructor ends only a state that exists.
  bool inflating_ = false;
  bool ended_ = false;
  // Running checksum of the output, carried across slices and across calls of Read.
  std::uint32_t crc_ = 0;
  std::unique_ptr<unsigned char[]> input_;
  z_stream z_{};
};

bool ZipStream::Start(std::string &error) {
  input_ = std::make_unique_for_overwrite<unsigned char[]>(kInputChunk);
  if (entry_.deflated) {
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
      return Fail(error, "cannot start decompression");
    inflating_ = true;
  }
  return true;
}

bool ZipStream::Refill(std::string &error) {
  if (inputLeft_ <= 0)
    return Fail(error, kTruncated);
  // Overwrites the input buffer, so it is called only when zlib has used up the previous chunk. A
  // payload of 600 KiB arrives as 256, 256 and 88 KiB.
  const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(inputLeft_, kInputChunk));
  if (!ReadExactly(source_, position_, input_.get(), n, error, kTruncated))
    return false;
  position_ += static_cast<std::int64_t>(n);
  inputLeft_ -= static_cast<std::int64_t>(n);
  z_.next_in = input_.get();
  z_.avail_in = static_cast<uInt>(n);
  return progress_.Advance(static_cast<std::int64_t>(n)) || Fail(error, kSdtCancelled);
}

bool ZipStream::InflateSome(unsigned char *dst, std::size_t n, std::string &error) {
  z_.next_out = dst;
  z_.avail_out = static_cast<uInt>(n);
  // Succeeds only with exactly n bytes written. A stream that ends just as dst is full leaves the
  // loop normally; one that ends earlier comes round again and is reported as too short.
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

bool ZipStream::Read(unsigned char *dst, std::size_t n, const std::function<void(std::int64_t)> &onFilled,
                     std::string &error) {
  for (std::size_t done = 0; done < n;) {
    const std::size_t piece = std::min(kOutputSlice, n - done);
    if (entry_.deflated) {
      if (!InflateSome(dst + done, piece, error))
        return false;
    } else {
      if (!ReadExactly(source_, position_, dst + done, piece, error, kTruncated))
        return false;
      position_ += static_cast<std::int64_t>(piece);
    }
    // checked while the slice is still in cache
    crc_ = libdeflate_crc32(crc_, dst + done, piece);
    done += piece;
    // Reports the bytes filled since this call began, not since the block began: for n = 600 KiB
    // it gets 262144, 524288 and 614400. They are reported before the checksum of the whole entry
    // has been compared.
    onFilled(static_cast<std::int64_t>(done));
    if (!progress_.Advance(static_cast<std::int64_t>(piece)))
      return Fail(error, kSdtCancelled);
  }
  return true;
}

bool ZipStream::Finish(std::string &error) {
  if (entry_.deflated && !ended_) {
    // After the last byte of the block the stream may still owe its end mark. One spare byte of
    // output lets zlib run on to it, and if that byte gets filled the stream is longer than the
    // block.
    unsigned char extra;
    z_.next_out = &extra;
    z_.avail_out = 1;
    while (!ended_) {
      if (z_.avail_in == 0 && !Refill(error))
        return false;
      const int r = inflate(&z_, Z_NO_FLUSH);
      // Tested before the result, since the surplus byte and the end of the stream can come from
      // the same call.
      if (z_.avail_out == 0)
        return Fail(error, "ZIP archive holds more bytes than the block length " + std::to_string(expected_));
      if (r == Z_STREAM_END)
        ended_ = true;
      else if (r != Z_OK && r != Z_BUF_ERROR)
        return Fail(error, "ZIP archive of the data block is damaged");
    }
  }
  std::uint32_t expected = entry_.crc;
  // The descriptor starts where the deflate stream stopped, which is total_in and not position_:
  // the latter has already moved past the whole chunk read into the buffer. A stream of 100 bytes
  // from 1040 puts it at 1140.
  if (!entry_.sizesKnown &&
      !ReadDescriptor(source_, entry_.payloadOffset + static_cast<std::int64_t>(z_.total_in), expected_,
                      expected, error))
    return false;
  return CheckCrc(crc_, expected, error);
}

struct FreeDecompressor {
  void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

// The whole stream in one call: a whole load of a 128 MiB block of measured-like counts takes 0.63 x
// the time of zlib alone inflating it. retry is set where the stream itself was refused, so that the
// sliced inflate can name the fault.
bool InflateInOneGo(ByteSource &source, const SdtBlockInfo &block, const ZipEntry &entry, unsigned char *out,
                    LoadProgress &progress, std::string &error, bool &retry) {
  const auto inputBytes = static_cast<std::size_t>(entry.inputBytes);
  // Allocated without throwing so that a lack of memory becomes a reason in error. The minimum of
  // 1 keeps an empty payload from asking for zero bytes.
  std::unique_ptr<unsigned char[]> input(
      new (std::nothrow) unsigned char[std::max<std::size_t>(inputBytes, 1)]);
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> inflater(libdeflate_alloc_decompressor());
  if (!input || !inflater)
    return Fail(error,
                "compressed data block of " + std::to_string(inputBytes) + " bytes cannot be allocated");
  if (!ReadInSteps(source, entry.payloadOffset, input.get(), entry.inputBytes, progress, kTruncated, error))
    return false;
  std::size_t used = 0;
  // With no pointer for the output size, libdeflate accepts only a stream that yields exactly
  // block.length bytes, so both shorter and longer ones end up in the retry. used receives the
  // compressed bytes consumed, as the input may run on past the stream.
  if (libdeflate_deflate_decompress_ex(inflater.get(), input.get(), inputBytes, out, block.length, &used,
                                       nullptr) != LIBDEFLATE_SUCCESS) {
    retry = true;
    return false;
  }
  std::uint32_t expected = entry.crc;
  if (!entry.sizesKnown && !ReadDescriptor(source, entry.payloadOffset + static_cast<std::int64_t>(used),
                                           block.length, expected, error))
    return false;
  std::uint32_t crc = 0;
  // The checksum goes in steps so that the progress hook can still cancel after the inflate, which
  // cannot be interrupted itself.
  for (std::int64_t at = 0; at < block.length; at += LoadProgress::kStep) {
    const std::int64_t m = std::min<std::int64_t>(LoadProgress::kStep, block.length - at);
    crc = libdeflate_crc32(crc, out + at, static_cast<std::size_t>(m));
    if (!progress.Advance(m))
      return Fail(error, kSdtCancelled);
  }
  return CheckCrc(crc, expected, error);
}

} // namespace

bool InflateZipBlock(ByteSource &source, const SdtBlockInfo &block, bool inOneGo, unsigned char *out,
                     LoadProgress &progress, const std::function<void(std::int64_t)> &onFilled,
                     std::string &error) {
  ZipEntry entry;
  if (!ReadEntry(source, block, entry, error))
    return false;
  if (inOneGo && entry.deflated) {
    bool retry = false;
    if (InflateInOneGo(source, block, entry, out, progress, error, retry)) {
      // Called once with the full length, and only after the checksum has matched, unlike the
      // slice-by-slice reports of ZipStream.
      onFilled(block.length);
      return true;
    }
    // Failed reads, failed allocations, a cancel and a wrong checksum already carry their reason;
    // a second pass is made only for a refused stream.
    if (!retry)
      return false;
    progress.Restart();
  }
  // Starts again at the first payload byte and overwrites out from its beginning, so nothing of a
  // failed first attempt is kept.
  ZipStream stream(source, entry, block.length, progress);
  return stream.Start(error) && stream.Read(out, block.length, onFilled, error) && stream.Finish(error);
}

bool CheckZipEntry(ByteSource &source, const SdtBlockInfo &block, std::string &error) {
  // Only the local header is examined, so damage in the compressed bytes themselves does not show
  // here.
  ZipEntry entry;
  return ReadEntry(source, block, entry, error);
}

bool StreamZipBlock(ByteSource &source, const SdtBlockInfo &block, unsigned char *piece,
                    std::size_t pieceBytes, const std::function<void(std::size_t)> &take,
                    std::string &error) {
  ZipEntry entry;
  if (!ReadEntry(source, block, entry, error))
    return false;
  LoadProgress unhooked({}, 0);
  ZipStream stream(source, entry, block.length, unhooked);
  if (!stream.Start(error))
    return false;
  // pieceBytes must be above 0, or the loop would not advance. A block of 600000 bytes with pieces
  // of 262144 comes as 262144, 262144 and 75712.
  for (std::int64_t at = 0; at < block.length;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(pieceBytes, block.length - at));
    if (!stream.Read(
            piece, n, [](std::int64_t) {}, error))
      return false;
    // The next Read overwrites piece, so take has to finish with the bytes before it returns. It
    // sees them before Finish has checked the entry, so a caller must discard what it gathered
    // when the result is false.
    take(n);
    at += static_cast<std::int64_t>(n);
  }
  return stream.Finish(error);
}

} // namespace flim
