/*
 * Turns the contents of an SDT file into text, either from a set already loaded or by scanning the
 * file without keeping its counts. Both ways fill the same DataSetFigures and print through
 * DataSetLines, which keeps their output in one format. ReportFile lists the blocks first, scans
 * the others for their totals, then scans the requested one for its data set lines, and formats
 * the block lines last, when the totals and refusals have been entered.
 */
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

// Formats one piece of at most 511 characters. snprintf returns the length the text would have
// needed, or a negative number on an error; the clamp turns 600 into 511 and -1 into 0, so that
// append stays within the buffer.
template <typename... Args> void Append(std::string &out, const char *format, Args... args) {
  char line[512];
  const int n = std::snprintf(line, sizeof line, format, args...);
  out.append(line, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
}

// Totals over all counts the set holds, including those after the last whole curve, unlike the
// countSum line of DataSetReport.
void Take(SdtBlockInfo &block, const CFlimImage &set) {
  const CountTotals totals = TotalsOf(set);
  block.totalsKnown = true;
  block.photonSum = totals.sum;
  block.peak = totals.peak;
}

// The data set lines, from a loaded set or from a scan of its block.
struct DataSetFigures {
  // Both users fill this struct by position, so a field moved or inserted here must be moved in
  // FiguresOf and DataSetReport too.
  std::int32_t pixelCount, width, height;
  std::int16_t channelCount;
  double channelWidth;
  float timeWindow;
  std::uint16_t countDivisor, measMode;
  std::int32_t maxIntensity, minIntensity;
  CountTotals totals; // over the whole curves: counts after the last one belong to no pixel
};

std::string DataSetLines(const DataSetFigures &f) {
  std::string out;
  Append(out, "pixelCount: %d\nwidth: %d\nheight: %d\nchannelCount: %d\n", f.pixelCount, f.width, f.height,
         f.channelCount);
  // 17 significant digits bring a double back exactly when the text is read again, and 9 do the
  // same for a float.
  Append(out, "channelWidth: %.17g\ntimeWindow: %.9g\ncountDivisor: %u\nmeasMode: %u\n", f.channelWidth,
         static_cast<double>(f.timeWindow), f.countDivisor, f.measMode);
  Append(out, "maxIntensity: %d\nminIntensity: %d\ncountSum: %llu\nmaxCount: %u\n", f.maxIntensity,
         f.minIntensity, static_cast<unsigned long long>(f.totals.sum), f.totals.peak);
  return out;
}

// As a load of the block and ComputeIntensity in sum mode give them: the map's minimum starts at 65000,
// so a set of no pixel or of brighter ones says 65000.
DataSetFigures FiguresOf(const SdtBlockInfo &b, const SdtBlockFigures &f) {
  // The block's countIncrement serves as the divisor, as in CFlimImage::Adopt. The minimum is
  // limited while still 64 bits wide, so its cast cannot wrap: 1200 stays 1200, 70000 becomes
  // 65000.
  return {b.pixelCount,
          b.width,
          b.height,
          b.channelCount,
          b.channelWidth,
          b.timeWindow,
          b.countIncrement,
          b.measMode,
          static_cast<std::int32_t>(f.brightest),
          static_cast<std::int32_t>(std::min<std::uint64_t>(f.faintest, 65000)),
          {f.curveSum, f.curvePeak}};
}

// The blocks but `except` with their totals, each read once in pieces; a block that cannot be read is
// refused with the reason.
void ScanOthers(ByteSource &source, std::vector<SdtBlockInfo> &blocks, int except) {
  for (SdtBlockInfo &b : blocks) {
    // A block already refused has no counts worth reading, and `except` is scanned by the caller,
    // which would otherwise read it twice.
    if (!b.refusal.empty() || b.number == except)
      continue;
    SdtBlockFigures figures;
    static_cast<void>(ScanSdtCounts(source, b, figures, b.refusal)); // the reason stays on its line
    SetTotals(b, figures);
  }
}

} // namespace

// Only pixels times channels counts enter the totals, which leaves out those behind the last whole
// curve. The intensity limits are those of the set's latest ComputeIntensity.
std::string DataSetReport(const CFlimImage &set) {
  const std::size_t n =
      static_cast<std::size_t>(set.pixelCount()) * static_cast<std::size_t>(set.channelCount());
  return DataSetLines({set.pixelCount(), set.width(), set.height(), set.channelCount(), set.channelWidth(),
                       set.timeWindow(), set.countDivisor(), set.measMode(), set.maxIntensity(),
                       set.minIntensity(), TotalsOf(set, n)});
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
    // Appended directly rather than through Append, whose buffer would cut a long reason.
    if (!b.refusal.empty())
      out += ", refused: " + b.refusal;
    out += '\n';
  }
  return out;
}

// Fills in only the block the set was loaded from, and leaves totals that are already known alone.
void TakeTotals(std::vector<SdtBlockInfo> &blocks, const CFlimImage &set) {
  for (SdtBlockInfo &b : blocks)
    if (b.number == set.block() && !b.totalsKnown)
      Take(b, set);
}

std::string LoadBlockQuietly(CFlimImage &set, const std::string &path, int block) {
  SdtLoadOptions options;
  options.block = block;
  // When the read failed, Adopt leaves the set's earlier data in place and stores the reason,
  // which is what is returned here.
  return set.Adopt(ReadSdtFile(path.c_str(), options, OpenFailure::Quiet)) ? std::string() : set.loadError();
}

FileReport ReportFile(const std::string &path, int block) {
  FileReport report;
  FileSource file;
  std::string error;
  bool notRegular = false;
  if (!file.Open(path.c_str(), error, &notRegular)) {
    report.refusal = OpenRefusal(error, notRegular);
    return report;
  }
  std::vector<SdtBlockInfo> blocks = ListSdtBlocks(file, nullptr, false);
  ScanOthers(file, blocks, block);
  SdtBlockInfo info;
  SdtBlockFigures figures;
  // On failure the reason goes straight into report.refusal and dataSet stays empty; the block
  // lines are still made below.
  if (ScanSdtBlock(file, block, info, figures, report.refusal))
    report.dataSet = DataSetLines(FiguresOf(info, figures));
  // ScanOthers left this block out, so its totals come from the scan just made.
  for (SdtBlockInfo &b : blocks)
    if (b.number == block)
      SetTotals(b, figures);
  report.blocks = BlockReport(blocks);
  return report;
}

} // namespace flim
