/*
 * Writes decays as comma-separated tables with one row per channel. The pixel export meets its
 * data turned the other way: curves arrive one pixel at a time, so it gathers them all, with their
 * header cells, before the file is opened, then hands WriteTable a lambda that picks channel j out
 * of each curve. The sum exports need no gathering and reach the same WriteTable through
 * WriteSums.
 */
#include "export/Csv.h"

#include "data/FlimImage.h"
#include "data/PixelCurves.h"
#include "export/TextStream.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace flim {
namespace {

void WriteReal(TextStream &out, double value) {
  // The shortest exact form of a double has at most 24 characters, so the conversion cannot run
  // out of room and its error code is not looked at. to_chars ignores the locale: a decimal comma
  // would split the cell in two.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out << std::string_view(text, static_cast<std::size_t>(end - text));
}

// The header, then per channel its time and the cells that cells(out, channel) adds after it.
Status WriteTable(const std::string &path, const std::string &header, std::size_t channels,
                  double channelWidth, const std::function<void(TextStream &, std::size_t)> &cells) {
  TextStream out(path, OpenMode::Replace);
  out << "time_ns" << header;
  out.EndLine();
  for (std::size_t j = 0; j < channels && !out.failed(); ++j) {
    WriteReal(out, static_cast<double>(j) * channelWidth);
    cells(out, j);
    out.EndLine();
  }
  return out.Close();
}

template <typename Value>
Status WriteSums(const std::string &path, double channelWidth, const std::vector<Value> &sums) {
  return WriteTable(path, ",sum", sums.size(), channelWidth, [&sums](TextStream &out, std::size_t j) {
    out << ",";
    if constexpr (std::is_same_v<Value, double>)
      WriteReal(out, sums[j]);
    else
      out << sums[j];
  });
}

} // namespace

Status WritePixelsCsv(const std::string &path, const CFlimImage &set, const std::vector<std::uint8_t> &mask) {
  HeldCurves curves(set);
  return WritePixelsCsv(path, set, curves, mask);
}

Status WritePixelsCsv(const std::string &path, const CFlimImage &set, PixelCurves &source,
                      const std::vector<std::uint8_t> &mask) {
  const std::size_t channels = static_cast<std::size_t>(std::max<std::int16_t>(set.channelCount(), 0));
  // The smaller count keeps the walk inside both the mask and the image: a mask of 10 entries on
  // 16 pixels leaves the last 6 out.
  const std::size_t pixels = std::min(mask.size(), static_cast<std::size_t>(std::max(set.pixelCount(), 0)));
  const std::size_t width = static_cast<std::size_t>(std::max(set.width(), 1));
  // every column is needed for every row: curves read in steps are copied, in their own width
  const bool lasting = source.Lasting();
  std::vector<std::uint16_t> narrow;
  std::vector<std::uint32_t> wide;
  std::vector<CurveRef> curves;
  std::size_t copied = 0;
  std::string header;
  std::string reason;
  const bool read = source.Selected(
      mask, pixels,
      [&](std::size_t p, CurveRef curve) {
        // Pixels are numbered row by row: pixel 130 of an image 128 wide is headed x2_y1.
        header += ",x" + std::to_string(p % width) + "_y" + std::to_string(p / width);
        if (lasting) {
          curves.push_back(curve);
          return true;
        }
        curve.Visit([&](const auto *counts) {
          if constexpr (sizeof(*counts) == sizeof(std::uint16_t))
            narrow.insert(narrow.end(), counts, counts + channels);
          else
            wide.insert(wide.end(), counts, counts + channels);
        });
        ++copied;
        return true;
      },
      reason);
  if (!read)
    return Fail(std::move(reason));
  // References are made only now, since a growing vector moves its counts. One source must keep to
  // one width, as wide wins here when both hold curves. With 256 channels, curve 2 starts at count
  // 512.
  for (std::size_t i = 0; i < copied; ++i)
    curves.push_back(wide.empty() ? CurveRef(narrow.data() + i * channels)
                                  : CurveRef(wide.data() + i * channels));
  return WriteTable(path, header, channels, set.channelWidth(), [&curves](TextStream &out, std::size_t j) {
    for (const CurveRef &curve : curves)
      out << "," << curve[j];
  });
}

Status WriteSumsCsv(const std::string &path, double channelWidth, const std::vector<std::uint32_t> &sums) {
  return WriteSums(path, channelWidth, sums);
}

Status WriteSumsCsv(const std::string &path, double channelWidth, const std::vector<double> &sums) {
  return WriteSums(path, channelWidth, sums);
}

} // namespace flim
