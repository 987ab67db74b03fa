/*
 * Saves one data set as text in a fixed order: head, sizes, time axis, curve lines, intensity map.
 * Both overloads end in the one that takes a PixelCurves, and the sections share a single
 * TextStream that is opened before the first curve is read. The loops over pixels and rows ask
 * that stream whether it failed, and the final status is that of Close(), which a curve that
 * cannot be read never reaches.
 */
#include "export/DataSetFile.h"

#include "data/FlimImage.h"
#include "data/PixelCurves.h"
#include "export/TextStream.h"

#include <algorithm>
#include <cstddef>

namespace flim {

namespace {

void WriteTimeAxis(TextStream &out, std::int16_t channels, double channelWidth) {
  // A running sum, as the fitting programs that read this file build their own axis.
  double t = 0;
  for (std::int32_t i = 0; i < channels; ++i) {
    // The first channel stands at 0, so 4 channels of 0.5 give 0, 0.5, 1 and 1.5.
    if (i > 0)
      t += channelWidth;
    out << t << " ";
  }
  out.EndLine();
}

bool WriteSelectedCurves(TextStream &out, const CFlimImage &set, PixelCurves &curves,
                         const std::vector<std::uint8_t> &mask, std::string &reason) {
  const auto channels = static_cast<std::size_t>(std::max<std::int16_t>(set.channelCount(), 0));
  const std::size_t pixels = std::min(mask.size(), static_cast<std::size_t>(std::max(set.pixelCount(), 0)));
  return curves.Selected(
      mask, pixels,
      [&](std::size_t p, CurveRef curve) {
        // The index counts from 0 along the rows, in step with r * width + c of the intensity map.
        out << static_cast<std::int32_t>(p) << " ";
        curve.Visit([&](const auto *counts) { out.WriteCounts(counts, channels, " ").EndLine(); });
        return !out.failed();
      },
      reason);
}

void WriteIntensityMap(TextStream &out, const CFlimImage &set) {
  out << "Intensity map:\n";
  const std::int32_t *intensity = set.intensity();
  // A missing map counts as zero known values, so the test in the loop also keeps the null pointer
  // from being read.
  const std::size_t known = intensity == nullptr ? 0 : set.intensitySize();
  const auto width = static_cast<std::size_t>(std::max(set.width(), 0));
  const auto height = static_cast<std::size_t>(std::max(set.height(), 0));
  for (std::size_t r = 0; r < height && !out.failed(); ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      const std::size_t i = r * width + c;
      // A map not computed yet reads as zeros rather than past its end.
      out << (i < known ? intensity[i] : 0) << " ";
    }
    out.EndLine();
  }
}

} // namespace

Status WriteDataSetFile(const std::string &path, const CFlimImage &set, const std::vector<std::uint8_t> &mask,
                        std::int32_t selectedCount) {
  HeldCurves curves(set);
  return WriteDataSetFile(path, set, curves, mask, selectedCount);
}

// selectedCount is not compared with the mask: the caller has to count only the non-zero entries
// below pixelCount(), or the head disagrees with the lines that follow.
Status WriteDataSetFile(const std::string &path, const CFlimImage &set, PixelCurves &curves,
                        const std::vector<std::uint8_t> &mask, std::int32_t selectedCount) {
  TextStream out(path, OpenMode::Replace);
  out << "Comment line 1\nComment line 2\nFLIM Image\n";
  (out << set.width() << " " << set.height()).EndLine();
  (out << set.channelCount()).EndLine();
  (out << selectedCount).EndLine();
  WriteTimeAxis(out, set.channelCount(), set.channelWidth());
  // an unclosed stream leaves the older file in place
  if (std::string reason; !WriteSelectedCurves(out, set, curves, mask, reason))
    return Fail(std::move(reason));
  WriteIntensityMap(out, set);
  return out.Close();
}

} // namespace flim
