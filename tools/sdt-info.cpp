// Prints what the data set makes of an SDT file, one "name: value" line each, and the data block headers.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "data/SdtReader.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace {

const char *CompressionName(flim::SdtCompression c) {
  switch (c) {
  case flim::SdtCompression::Zip:
    return "zip";
  case flim::SdtCompression::Lz4:
    return "lz4";
  default:
    return "none";
  }
}

// The block lines come from the headers alone, so they are shown for refused files too.
void PrintBlocks(const char *path) {
  flim::FileSource file;
  std::string error;
  if (!file.Open(path, error))
    return;
  flim::SdtLayout layout;
  if (!flim::ReadSdtLayout(file, layout, error) && layout.block.number != 1)
    return;
  for (const flim::SdtBlock &b : flim::ListSdtBlocks(file, layout)) {
    std::printf(
        "block %d: offset %lld, length %u, type 0x%04x, countBits %d, compression %s, description %u\n",
        b.number, static_cast<long long>(b.dataOffset), b.length, b.type, b.CountBits(),
        CompressionName(b.Compression()), b.descriptionNumber);
  }
}

void PrintDataSet(const CFlimImage &set) {
  std::uint64_t sum = 0;
  unsigned largest = 0;
  const std::size_t n =
      static_cast<std::size_t>(set.pixelCount()) * static_cast<std::size_t>(set.channelCount());
  for (std::size_t i = 0; i < n; ++i) {
    sum += set.curves()[i];
    largest = std::max<unsigned>(largest, set.curves()[i]);
  }
  std::printf("pixelCount: %d\nwidth: %d\nheight: %d\nchannelCount: %d\n", set.pixelCount(), set.width(),
              set.height(), set.channelCount());
  std::printf("channelWidth: %.17g\ntimeWindow: %.9g\ncountDivisor: %u\nmeasMode: %u\n", set.channelWidth(),
              static_cast<double>(set.timeWindow()), set.countDivisor(), set.measMode());
  std::printf("maxIntensity: %d\nminIntensity: %d\ncountSum: %llu\nmaxCount: %u\n", set.maxIntensity(),
              set.minIntensity(), static_cast<unsigned long long>(sum), largest);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: sdt-info FILE\n";
    return 2;
  }
  CFlimImage set;
  if (!set.LoadSdt(argv[1])) {
    std::cerr << argv[1] << ": " << set.loadError() << "\n";
    PrintBlocks(argv[1]);
    return 1;
  }
  set.ComputeIntensity(1);
  PrintDataSet(set);
  PrintBlocks(argv[1]);
  return 0;
}
