#include "data/DataSetReport.h"

#include "data/ByteSource.h"
#include "data/FlimImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace flim {
namespace {

const char *CompressionName(SdtCompression c) {
  switch (c) {
  case SdtCompression::Zip:
    return "zip";
  case SdtCompression::Lz4:
    return "lz4";
  default:
    return "none";
  }
}

template <typename... Args> void Append(std::string &out, const char *format, Args... args) {
  char line[512];
  const int n = std::snprintf(line, sizeof line, format, args...);
  out.append(line, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
}

void Take(SdtBlockInfo &block, const CFlimImage &set) {
  const CountTotals totals = TotalsOf(set);
  block.totalsKnown = true;
  block.photonSum = totals.sum;
  block.peak = totals.peak;
}

} // namespace

std::string DataSetReport(const CFlimImage &set) {
  // over the whole curves: counts after the last one belong to no pixel
  const std::size_t n =
      static_cast<std::size_t>(set.pixelCount()) * static_cast<std::size_t>(set.channelCount());
  const CountTotals totals = TotalsOf(set, n);
  std::string out;
  Append(out, "pixelCount: %d\nwidth: %d\nheight: %d\nchannelCount: %d\n", set.pixelCount(), set.width(),
         set.height(), set.channelCount());
  Append(out, "channelWidth: %.17g\ntimeWindow: %.9g\ncountDivisor: %u\nmeasMode: %u\n", set.channelWidth(),
         static_cast<double>(set.timeWindow()), set.countDivisor(), set.measMode());
  Append(out, "maxIntensity: %d\nminIntensity: %d\ncountSum: %llu\nmaxCount: %u\n", set.maxIntensity(),
         set.minIntensity(), static_cast<unsigned long long>(totals.sum), totals.peak);
  return out;
}

std::string BlockReport(const std::vector<SdtBlockInfo> &blocks) {
  std::string out;
  for (const SdtBlockInfo &b : blocks) {
    Append(out,
           "block %d: offset %lld, length %u, type 0x%04x, countBits %d, compression %s, description %u, "
           "stored %lld, pixels %d, width %d, height %d, channels %d, channelWidth %.17g, timeWindow %.9g",
           b.number, static_cast<long long>(b.dataOffset), b.length, b.type, b.countBits,
           CompressionName(b.compression), b.descriptionNumber, static_cast<long long>(b.storedBytes),
           b.pixelCount, b.width, b.height, b.channelCount, b.channelWidth,
           static_cast<double>(b.timeWindow));
    if (b.totalsKnown)
      Append(out, ", sum %llu, peak %u", static_cast<unsigned long long>(b.photonSum), b.peak);
    if (!b.refusal.empty())
      out += ", refused: " + b.refusal;
    out += '\n';
  }
  return out;
}

void LoadTotals(const char *path, std::vector<SdtBlockInfo> &blocks, int except) {
  for (SdtBlockInfo &b : blocks) {
    if (b.totalsKnown || !b.refusal.empty() || b.number == except)
      continue;
    CFlimImage scratch;
    SdtLoadOptions options;
    options.block = b.number;
    if (scratch.LoadSdt(path, options))
      Take(b, scratch);
    else
      b.refusal = scratch.loadError();
  }
}

void TakeTotals(std::vector<SdtBlockInfo> &blocks, const CFlimImage &set) {
  for (SdtBlockInfo &b : blocks)
    if (b.number == set.block() && !b.totalsKnown)
      Take(b, set);
}

std::string LoadBlockQuietly(CFlimImage &set, const std::string &path, int block) {
  SdtLoadOptions options;
  options.block = block;
  return set.Adopt(ReadSdtFile(path.c_str(), options, OpenFailure::Quiet)) ? std::string() : set.loadError();
}

FileReport ReportFile(const std::string &path, int block) {
  std::vector<SdtBlockInfo> blocks = ListSdtBlocks(path.c_str(), nullptr);
  // the other blocks first, so that no two are held at once
  LoadTotals(path.c_str(), blocks, block);
  FileReport report;
  CFlimImage set;
  report.refusal = LoadBlockQuietly(set, path, block);
  if (report.refusal.empty()) {
    set.ComputeIntensity(flim::IntensityMode::Sum);
    report.dataSet = DataSetReport(set);
    TakeTotals(blocks, set);
  }
  report.blocks = BlockReport(blocks);
  return report;
}

} // namespace flim
