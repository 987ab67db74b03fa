#pragma once

// SDT fixtures built in code, so that every test shows the bytes that matter.
//
//   flim::test::SdtFixture f = flim::test::ImageFixture(2, 2, 4, [](int p, int c) { return p * 10 + c; });
//   f.countIncrement = 2;                              // any field of the file can be set
//   std::string path = flim::test::WriteSdt(f, "sample.sdt");
//   CFlimImage set;
//   ASSERT_TRUE(set.LoadSdt(path.c_str()));
//
// SdtFixture (= flim::SdtContent, see fixtures/SdtWriter.h) holds one data block of 16-bit counts (or 32-bit ones
// in counts32), pixel after pixel, plus the description fields: channels, timeRange (seconds), rangeDivisor,
// countIncrement, measMode, descriptionLength (359 by default; any length), blocks, zip, oddLength and
// extraTypeBits. Files are full SDT files, as acquisition software writes them.
//
// To damage a file on purpose, take SdtBytes with an SdtPlacement, change fields with Put16/Put32 at the
// offsets below, and write the bytes with WriteFile.

#include "fixtures/SdtWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace flim::test {

using SdtFixture = flim::SdtContent;
using SdtPlacement = flim::SdtPlacement;

// Offsets of the fields the reader uses.
namespace sdt {
inline constexpr std::size_t kFirstBlockHeader = 14; // file header: offset of the first block header
inline constexpr std::size_t kDataBlocks = 18;       // file header: number of data blocks
inline constexpr std::size_t kDescOffset = 24;       // file header: offset of the description
inline constexpr std::size_t kDescBlocks = 28;       // file header: number of description blocks
inline constexpr std::size_t kDescLength = 30;       // file header: length of one description
inline constexpr std::size_t kMeasMode = 36;         // description fields, from its start
inline constexpr std::size_t kTimeRange = 64;
inline constexpr std::size_t kRangeDivisor = 68;
inline constexpr std::size_t kChannels = 82;
inline constexpr std::size_t kCountIncrement = 113;
inline constexpr std::size_t kDataOffset = 2; // block header fields, from its start
inline constexpr std::size_t kNextBlock = 6;
inline constexpr std::size_t kBlockType = 10;
inline constexpr std::size_t kBlockLength = 18;
} // namespace sdt

// Counts given per pixel and channel, pixelCount = width x height.
SdtFixture ImageFixture(int width, int height, int channels,
                        const std::function<std::uint16_t(int pixel, int channel)> &count);
// A single decay curve.
SdtFixture CurveFixture(const std::vector<std::uint16_t> &curve);

// The whole file; placement (if given) tells where the first block's parts went.
std::vector<std::uint8_t> SdtBytes(const SdtFixture &fixture, SdtPlacement *placement = nullptr);

// A folder of its own for the running test, emptied when the test starts and removed when the program ends.
std::string TestDir();
// Writes into TestDir() and answers the full path.
std::string WriteSdt(const SdtFixture &fixture, const std::string &name);
std::string WriteFile(const std::vector<std::uint8_t> &bytes, const std::string &name);

void Put16(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint16_t value);
void Put32(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t value);

} // namespace flim::test
