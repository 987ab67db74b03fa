#pragma once

// SDT fixtures built in code, so that every test shows the bytes that matter.
//
//   flim::test::SdtFixture f = flim::test::ImageFixture(2, 2, 4, [](int p, int c) { return p * 10 + c; });
//   f.countIncrement = 2;                              // any field of the file can be set
//   CFlimImage set;
//   ASSERT_TRUE(flim::test::LoadFixture(set, f));          // from memory, no file
//   std::string path = flim::test::WriteSdt(f, "sample.sdt"); // where a path is needed
//
// SdtFixture (= flim::SdtContent, see fixtures/SdtWriter.h) holds one data block of 16-bit counts (or 32-bit
// ones in counts32), pixel after pixel, plus the description fields: channels, timeRange (seconds),
// rangeDivisor, countIncrement, measMode, descriptionLength (359 by default; any length), blocks, zip,
// oddLength and extraTypeBits. Files are full SDT files, as acquisition software writes them.
//
// To damage a file on purpose, take SdtBytes with an SdtPlacement, change fields with Put16/Put32 at the
// offsets of data/SdtFields.h (sdt::...), and load the bytes from memory with LoadBytes (or write them with
// WriteFile where a path is needed).

#include "data/SdtFields.h"
#include "fixtures/SdtWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFlimImage;

namespace flim::test {

using SdtFixture = flim::SdtContent;
using SdtPlacement = flim::SdtPlacement;

// Offsets of the fields: sdt::kDescOffset, sdt::kChannels, sdt::kBlockLength, ...
namespace sdt = flim::sdt;

// Counts given per pixel and channel, pixelCount = width x height.
SdtFixture ImageFixture(int width, int height, int channels,
                        const std::function<std::uint16_t(int pixel, int channel)> &count);
// A single decay curve.
SdtFixture CurveFixture(const std::vector<std::uint16_t> &curve);

// The whole file; placement (if given) tells where the first block's parts went.
std::vector<std::uint8_t> SdtBytes(const SdtFixture &fixture, SdtPlacement *placement = nullptr);
// The same, with where the parts of every block went.
std::vector<std::uint8_t> SdtBytes(const SdtFixture &fixture, std::vector<SdtPlacement> &placements);

// Loads the file's bytes from memory as LoadSdt(path) loads a file.
bool LoadBytes(CFlimImage &set, const std::vector<std::uint8_t> &bytes);
bool LoadFixture(CFlimImage &set, const SdtFixture &fixture);

// A folder of its own for the running test, emptied when the test starts and removed when the program ends.
std::string TestDir();
// Writes into TestDir() and answers the full path.
std::string WriteSdt(const SdtFixture &fixture, const std::string &name);
std::string WriteFile(const std::vector<std::uint8_t> &bytes, const std::string &name);

void Put16(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint16_t value);
void Put32(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t value);

} // namespace flim::test
