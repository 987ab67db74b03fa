#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The part of an SDT file the data set needs, decoded and checked against the file's real size before
// anything large is allocated. Every size and offset is carried in 64 bits.
namespace flim {

class ByteSource;

enum class SdtCompression { None, Zip, Lz4 };

// One data block header as it stands in the file.
struct SdtBlock {
  int number = 0;                // 1 for the first block header read
  std::int64_t headerOffset = 0; // where the 22-byte header stands
  std::int64_t dataOffset = 0;   // where its stored bytes start
  std::int64_t nextOffset = 0;   // the next block header, as the file says
  std::uint32_t length = 0;      // uncompressed length in bytes
  std::uint16_t type = 0;        // raw block type word
  std::uint16_t descriptionNumber = 0;

  // Bits per count: 16, 32, 64 (float) or 0 for a width the file format does not define.
  int CountBits() const;
  SdtCompression Compression() const;
};

// Everything the data set takes from the file, except the counts.
struct SdtLayout {
  std::int64_t fileSize = 0;
  std::int16_t descriptionBlocks = 0;
  std::int16_t dataBlocks = 0;
  std::int64_t descriptionOffset = 0;
  std::int64_t descriptionLength = 0;
  std::uint16_t measMode = 0;
  float timeRange = 0;
  std::int16_t rangeDivisor = 0;
  std::int16_t channelCount = 0;
  std::uint16_t countIncrement = 0;
  SdtBlock block; // the first data block
  // Bytes of the first block as stored: the block length, or the archive's extent for a ZIP block.
  std::int64_t storedBytes = 0;

  // Counts the first block holds once expanded to one count per entry.
  std::int64_t CountCount() const;
};

// Reads the headers and the description and checks that the first data block can be read whole.
// False with a reason in error when not.
bool ReadSdtLayout(ByteSource &source, SdtLayout &layout, std::string &error);

// Reads the counts of the first data block, divided by the count increment, into counts, which holds
// layout.CountCount() entries (plus one spare entry for an odd ZIP block length).
bool ReadSdtCounts(ByteSource &source, const SdtLayout &layout, std::uint16_t *counts, std::string &error);

// Every data block header of the file, following the chain from the first one; stops at the first
// header that does not lie inside the file.
std::vector<SdtBlock> ListSdtBlocks(ByteSource &source, const SdtLayout &layout);

} // namespace flim
