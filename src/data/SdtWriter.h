#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes SDT files in the full layout acquisition software writes: file header with revision and
// checksum, info and setup text blocks, one measurement description per data block, block headers and
// the data (plain, or as a one-entry ZIP archive). Used by the fixture tool, the tests and the benchmarks.
namespace flim {

struct SdtContent {
  int channels = 4;
  std::vector<std::uint16_t> counts;   // 16-bit counts, pixel after pixel
  std::vector<std::uint32_t> counts32; // when not empty, written instead of counts as a 32-bit block
  float timeRange = 5e-8f;             // seconds
  std::int16_t rangeDivisor = 1;
  std::uint16_t countIncrement = 1;
  std::uint16_t measMode = 0;
  int descriptionLength = 359;
  int scanWidth = 0; // image size written into the description for other readers; 0: square from the counts
  int scanHeight = 0;
  int blocks = 1;                  // further blocks hold the first block's counts plus their block index
  bool zip = false;                // the data block as a ZIP archive; the block length stays uncompressed
  bool oddLength = false;          // one extra byte after the counts, counted in the block length
  std::uint16_t extraTypeBits = 0; // or-ed into the block type word (other widths, LZ4)
};

// Where the writer put the parts of the first block, for tests that damage a file on purpose.
struct SdtPlacement {
  std::int64_t descriptionOffset = 0;
  std::int64_t blockHeaderOffset = 0;
  std::int64_t dataOffset = 0;
  std::int64_t storedBytes = 0; // bytes of the first block as stored (the archive for ZIP)
};

std::vector<std::uint8_t> SdtFileBytes(const SdtContent &content, SdtPlacement *placement = nullptr);
// False when the file cannot be written.
bool WriteSdtFile(const SdtContent &content, const std::string &path);
bool WriteBytes(const std::vector<std::uint8_t> &bytes, const std::string &path);

// A one-entry ZIP archive (deflated) holding bytes, as acquisition software stores a compressed block.
std::vector<std::uint8_t> ZipArchive(const std::uint8_t *bytes, std::size_t size);

} // namespace flim
