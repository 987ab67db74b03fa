/*
 * Turns a pixel selection into text output, either one line of counts per selected pixel or one
 * total per channel. The row export passes each curve from its source straight to a replacing
 * stream, so no full table is built. The totals are built in memory by ChannelSums and handed to
 * WriteChannelSums as a separate step. Both paths bound the mask by the set's own pixel count, so
 * the two may differ in size.
 */
#include "export/PixelExport.h"

#include "data/AddCounts.h"
#include "data/FlimImage.h"
#include "data/PixelCurves.h"
#include "export/TextStream.h"
#include "export/Writers.h"

#include <algorithm>
#include <cstddef>

namespace flim {

namespace {

std::size_t Channels(const CFlimImage &set) {
  return static_cast<std::size_t>(std::max<std::int16_t>(set.channelCount(), 0));
}

std::size_t SelectablePixels(const CFlimImage &set, const std::vector<std::uint8_t> &mask) {
  // A negative pixel count becomes 0 before the cast, which would turn -1 into a huge size. With
  // 100 mask entries and 64 pixels, 64 are visited.
  return std::min(mask.size(), static_cast<std::size_t>(std::max(set.pixelCount(), 0)));
}

} // namespace

Status WritePixelExport(const std::string &path, const CFlimImage &set,
                        const std::vector<std::uint8_t> &mask) {
  HeldCurves curves(set);
  return WritePixelExport(path, set, curves, mask);
}

Status WritePixelExport(const std::string &path, const CFlimImage &set, PixelCurves &curves,
                        const std::vector<std::uint8_t> &mask) {
  TextStream out(path, OpenMode::Replace);
  const std::size_t channels = Channels(set);
  std::string reason;
  const bool read = curves.Selected(
      mask, SelectablePixels(set, mask),
      [&](std::size_t, CurveRef curve) {
        curve.Visit([&](const auto *counts) { out.WriteCounts(counts, channels, "   ").EndLine(); });
        return !out.failed();
      },
      reason);
  // an unclosed stream leaves the old file in place
  if (!read)
    return Fail(std::move(reason));
  return out.Close();
}

std::vector<std::uint32_t> ChannelSums(const CFlimImage &set, const std::vector<std::uint8_t> &mask,
                                       bool wholeSingleCurve) {
  std::vector<std::uint32_t> sums(Channels(set), 0);
  if (sums.empty())
    return sums;
  // The mask is not consulted here: otherwise a lone curve would count only when mask[0] is set.
  if (wholeSingleCurve && set.pixelCount() == 1) {
    AddCurve(sums.data(), set.Curve(0), sums.size()); // unsigned: wraps modulo 2^32
    return sums;
  }
  const std::size_t pixels = SelectablePixels(set, mask);
  for (std::size_t i = 0; i < pixels; ++i) {
    if (mask[i] != 0)
      AddCurve(sums.data(), set.Curve(i), sums.size());
  }
  return sums;
}

Status WriteChannelSums(const std::string &fileName, VectorForm form,
                        const std::vector<std::uint32_t> &sums) {
  return WriteVectorExport(fileName, form, sums.data(), static_cast<std::int32_t>(sums.size()));
}

} // namespace flim
