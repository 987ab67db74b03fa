/*
 * Builds a whole SDT file as one vector of bytes and writes it to disk in a single step.
 * SdtFileBytes leaves 42 bytes free for the file header, appends the two texts, one description
 * per block and then the blocks, and fills in the header last, when the offsets and the first
 * block's length are known. Numbers are stored little-endian at an index for which the caller has
 * already sized the vector.
 */
#include "data/SdtWriter.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace flim {
namespace {

void Put16(std::vector<std::uint8_t> &b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Append(std::vector<std::uint8_t> &b, const std::string &text) {
  b.insert(b.end(), text.begin(), text.end());
}

const std::string kInfo = "*IDENTIFICATION\r\n  ID        : \x04SPC Setup & Data File\x04\r\n"
                          "  Title     : fixture\r\n  Version   : 1  830 M\r\n  Revision  : 12 bits ADC\r\n"
                          "  Date      : 2026-01-01\r\n  Time      : 12:00:00\r\n  Author    : Unknown\r\n"
                          "  Company   : Unknown\r\n  Contents  : \r\n*END\r\n\r\n";
const std::string kSetup = "*SETUP\r\n  SYS_PARA_BEGIN:\r\n  SYS_PARA_END:\r\n*END\r\n\r\n";

// Raw bytes of one block: the counts as stored, plus the odd byte when asked for.
std::vector<std::uint8_t> BlockBytes(const SdtContent &c, int block) {
  // The block index is added to each count, so blocks with the same content still differ. The
  // 16-bit sum wraps: 65535 in block 1 is stored as 0.
  std::vector<std::uint8_t> out;
  if (!c.counts32.empty()) {
    out.resize(c.counts32.size() * 4);
    for (std::size_t i = 0; i < c.counts32.size(); ++i)
      Put32(out, i * 4, c.counts32[i] + static_cast<std::uint32_t>(block));
  } else {
    out.resize(c.counts.size() * 2);
    for (std::size_t i = 0; i < c.counts.size(); ++i)
      Put16(out, i * 2, static_cast<std::uint16_t>(c.counts[i] + block));
  }
  // The extra byte enters the length in the block header, and with zip it is compressed along with
  // the counts.
  if (c.oddLength)
    out.push_back(0xAB);
  return out;
}

std::vector<std::uint8_t> Description(const SdtContent &c, std::size_t counts) {
  std::vector<std::uint8_t> d(static_cast<std::size_t>(std::max(c.descriptionLength, 0)), 0);
  // Drops a field that does not fit wholly into the description, so a short descriptionLength cuts
  // fields off instead of writing past the end. At length 177 the width at 173 is still written,
  // as 173 + 4 = 177, and the height at 177 is not.
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    if (at + 2 <= d.size())
      Put16(d, at, v);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    if (at + 4 <= d.size())
      Put32(d, at, v);
  };
  const char stamp[] = "12:00:00\0"
                       "2026-01-01\0"
                       "FIXTURE";
  std::memcpy(d.data(), stamp, std::min(sizeof stamp, d.size()));
  // Both the division and the root round down: 4096 counts in 4 channels are 1024 pixels and give
  // 32, while 1000 pixels give 31.
  const int side = static_cast<int>(std::sqrt(static_cast<double>(counts / std::max(c.channels, 1))));
  put16(36, c.measMode);
  put32(64, std::bit_cast<std::uint32_t>(c.timeRange));
  put16(68, static_cast<std::uint16_t>(c.rangeDivisor));
  put16(82, static_cast<std::uint16_t>(c.channels));
  put16(113, c.countIncrement);
  put32(173, static_cast<std::uint32_t>(c.scanWidth > 0 ? c.scanWidth : side));
  put32(177, static_cast<std::uint32_t>(c.scanHeight > 0 ? c.scanHeight : side));
  return d;
}

std::uint16_t BlockType(const SdtContent &c) {
  // 32-bit counts with zip give 0x1113. extraTypeBits can add bits but not clear them, and it
  // alters this word only, not the stored bytes.
  std::uint16_t type = 0x0013;
  if (!c.counts32.empty())
    type |= 0x0100;
  if (c.zip)
    type |= 0x1000;
  return static_cast<std::uint16_t>(type | c.extraTypeBits);
}

// Revision, pointers, counts of blocks, validity mark and the checksum that makes the words add to 0x55AA.
void FileHeader(std::vector<std::uint8_t> &f, std::size_t descOffset, const SdtContent &c, int blocks,
                std::size_t firstBlock, std::uint32_t blockLength) {
  Put16(f, 0, 0x024D);
  Put32(f, 2, 42);
  Put16(f, 6, static_cast<std::uint16_t>(kInfo.size()));
  Put32(f, 8, static_cast<std::uint32_t>(42 + kInfo.size()));
  Put16(f, 12, static_cast<std::uint16_t>(kSetup.size()));
  Put32(f, 14, static_cast<std::uint32_t>(firstBlock));
  Put16(f, 18, static_cast<std::uint16_t>(blocks));
  Put32(f, 20, blockLength);
  Put32(f, 24, static_cast<std::uint32_t>(descOffset));
  Put16(f, 28, static_cast<std::uint16_t>(blocks));
  Put16(f, 30, static_cast<std::uint16_t>(c.descriptionLength));
  Put16(f, 32, 0x5555);
  // The sum covers the 20 words before the checksum, so every other field has to be written first.
  // It wraps at 16 bits: for a sum of 0x6000 the stored word is 0xF5AA, and the two add to
  // 0x155AA, which is 0x55AA in 16 bits.
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 40; i += 2)
    sum = static_cast<std::uint16_t>(sum + (f[i] | f[i + 1] << 8));
  Put16(f, 40, static_cast<std::uint16_t>(0x55AA - sum));
}

// Raw deflate stream of bytes, as a ZIP entry holds it.
std::vector<std::uint8_t> Deflate(const std::uint8_t *bytes, std::size_t size) {
  z_stream z{};
  // Negative window bits give a stream without zlib's own header and trailer, which do not belong
  // in a ZIP entry.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate");
  // deflateBound covers the worst case, so the single Z_FINISH call has room for the whole stream;
  // total_out then trims the vector.
  std::vector<std::uint8_t> packed(deflateBound(&z, static_cast<uLong>(size)));
  z.next_in = const_cast<Bytef *>(bytes);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  return packed;
}

} // namespace

std::vector<std::uint8_t> ZipArchive(const std::uint8_t *bytes, std::size_t size) {
  const std::vector<std::uint8_t> packed = Deflate(bytes, size);
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(size)));
  const std::string name = "data_block";

  // Fields not set below stay zero, among them the flags at 6, which tells a reader that checksum
  // and sizes stand in this header.
  std::vector<std::uint8_t> a(30);
  Put32(a, 0, 0x04034b50);
  Put16(a, 4, 20);
  Put16(a, 8, 8);
  Put32(a, 14, crc);
  Put32(a, 18, static_cast<std::uint32_t>(packed.size()));
  Put32(a, 22, static_cast<std::uint32_t>(size));
  Put16(a, 26, static_cast<std::uint16_t>(name.size()));
  Append(a, name);
  a.insert(a.end(), packed.begin(), packed.end());
  // Offsets count from the start of the archive, not of the SDT file. With 100 packed bytes the
  // directory starts at 30 + 10 + 100 = 140, the end record at 140 + 46 + 10 = 196, and the
  // archive is 218 bytes long.
  const std::size_t central = a.size();
  a.resize(central + 46);
  Put32(a, central, 0x02014b50);
  Put16(a, central + 4, 20);
  Put16(a, central + 6, 20);
  Put16(a, central + 10, 8);
  Put32(a, central + 16, crc);
  Put32(a, central + 20, static_cast<std::uint32_t>(packed.size()));
  Put32(a, central + 24, static_cast<std::uint32_t>(size));
  Put16(a, central + 28, static_cast<std::uint16_t>(name.size()));
  Append(a, name);
  const std::size_t end = a.size();
  a.resize(end + 22);
  Put32(a, end, 0x06054b50);
  Put16(a, end + 8, 1);
  Put16(a, end + 10, 1);
  Put32(a, end + 12, static_cast<std::uint32_t>(end - central));
  Put32(a, end + 16, static_cast<std::uint32_t>(central));
  return a;
}

std::vector<std::uint8_t> SdtFileBytes(const SdtContent &c, SdtPlacement *placement) {
  const int blocks = std::max(c.blocks, 1);
  const std::size_t counts = c.counts32.empty() ? c.counts.size() : c.counts32.size();
  std::vector<std::uint8_t> f(42, 0);
  Append(f, kInfo);
  Append(f, kSetup);
  const std::size_t descOffset = f.size();
  const std::vector<std::uint8_t> desc = Description(c, counts);
  for (int i = 0; i < blocks; ++i)
    f.insert(f.end(), desc.begin(), desc.end());
  const std::size_t firstBlock = f.size();
  std::uint32_t firstLength = 0;
  for (int b = 0; b < blocks; ++b) {
    const std::vector<std::uint8_t> raw = BlockBytes(c, b);
    const std::vector<std::uint8_t> stored = c.zip ? ZipArchive(raw.data(), raw.size()) : raw;
    const std::size_t header = f.size();
    f.resize(header + 22, 0);
    const std::size_t data = f.size();
    Put16(f, header, static_cast<std::uint16_t>(b + 1));
    Put32(f, header + 2, static_cast<std::uint32_t>(data));
    // The next header follows the stored bytes directly, so under zip the compressed size counts
    // here. For the last block this is the end of the file.
    Put32(f, header + 6, static_cast<std::uint32_t>(data + stored.size()));
    Put16(f, header + 10, BlockType(c));
    Put16(f, header + 12, static_cast<std::uint16_t>(b));
    Put32(f, header + 14, static_cast<std::uint32_t>(b + 1));
    Put32(f, header + 18, static_cast<std::uint32_t>(raw.size()));
    f.insert(f.end(), stored.begin(), stored.end());
    if (b == 0) {
      firstLength = static_cast<std::uint32_t>(raw.size());
      if (placement)
        *placement = {static_cast<std::int64_t>(descOffset), static_cast<std::int64_t>(header),
                      static_cast<std::int64_t>(data), static_cast<std::int64_t>(stored.size())};
    }
  }
  FileHeader(f, descOffset, c, blocks, firstBlock, firstLength);
  return f;
}

bool WriteBytes(const std::vector<std::uint8_t> &bytes, const std::string &path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    return false;
  // Buffered bytes may fail to reach the disk only at the close, so its result decides. release()
  // takes the handle from the pointer first, which would otherwise close it a second time; on the
  // failure path above the pointer closes it.
  return std::fclose(file.release()) == 0;
}

bool WriteSdtFile(const SdtContent &content, const std::string &path) {
  return WriteBytes(SdtFileBytes(content), path);
}

} // namespace flim
