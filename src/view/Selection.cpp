/*
 * Keeps a pixel mask, its count and an optional colour map in step while pixels are toggled,
 * cleared, carried to another sample or picked by intensity. Toggling and picking write single
 * entries in place and stop at the shorter of mask and map; clearing and carrying size the mask
 * first, because the map is then rebuilt from it. CellCurve stands apart and looks up a curve by
 * column and row.
 */
#include "view/Selection.h"

#include "data/FlimImage.h"

#include <algorithm>

namespace flim {
namespace {

std::int32_t IntensityOf(const CFlimImage &set, std::size_t index) {
  return set.intensity() && index < set.intensitySize() ? set.intensity()[index] : 0;
}

// Pixels a selection can change: those of its mask that its picture, where it has one, also holds.
std::size_t Reach(const Selection &selection) {
  return selection.colours ? std::min(selection.mask.size(), selection.colours->size())
                           : selection.mask.size();
}

} // namespace

// Selection comes by value but holds references, so writes through the copy reach the caller's
// mask and count.
bool TogglePixel(Selection selection, const CFlimImage &sample, std::size_t index) {
  if (index >= Reach(selection))
    return false;
  const bool selected = selection.mask[index] == 0;
  selection.mask[index] = selected ? 1 : 0;
  if (selection.colours)
    (*selection.colours)[index] =
        selected ? SelectionColour : IntensityColour(IntensityOf(sample, index), sample.maxIntensity());
  selection.selectedCount += selected ? 1 : -1;
  return selected;
}

void ClearSelection(Selection selection, const CFlimImage &sample) {
  selection.mask.assign(static_cast<std::size_t>(std::max(sample.pixelCount(), 0)), 0);
  selection.selectedCount = 0;
  RecolourSelection(selection, sample);
}

void RecolourSelection(Selection selection, const CFlimImage &sample) {
  if (selection.colours)
    *selection.colours = BuildColourMap(sample, &selection.mask);
}

void CarrySelection(Selection selection, const CFlimImage &sample) {
  // Entries keep their index, not their column and row, and a smaller sample drops those past its
  // end; the old count may then be too high, hence the recount.
  selection.mask.resize(static_cast<std::size_t>(std::max(sample.pixelCount(), 0)), 0);
  selection.selectedCount = static_cast<std::int32_t>(std::count_if(
      selection.mask.begin(), selection.mask.end(), [](std::uint8_t entry) { return entry != 0; }));
  RecolourSelection(selection, sample);
}

long double SelectThreshold(std::int32_t maxIntensity, double portion) {
  return static_cast<long double>(maxIntensity) * static_cast<long double>(portion);
}

void SelectAbove(Selection selection, const CFlimImage &sample, long double threshold) {
  const std::size_t width = sample.width() > 0 ? static_cast<std::size_t>(sample.width()) : 0;
  const std::size_t height = sample.height() > 0 ? static_cast<std::size_t>(sample.height()) : 0;
  const std::size_t reach = Reach(selection);
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      const std::size_t index = r * width + c;
      // index only grows, so the first one out of reach ends the whole scan.
      if (index >= reach)
        return;
      if (static_cast<long double>(IntensityOf(sample, index)) <= threshold)
        continue;
      if (selection.colours)
        (*selection.colours)[index] = SelectionColour;
      if (selection.mask[index] == 0) {
        selection.mask[index] = 1;
        ++selection.selectedCount;
      }
    }
  }
}

CurveRef CellCurve(const CFlimImage &set, int column, int row, bool shareSingle) {
  if (!set.Curve(0) || set.channelCount() <= 0)
    return nullptr;
  // Comes before the bounds check, so a cell outside the one-pixel image, even a negative one,
  // still gets the shared curve.
  if (shareSingle && set.pixelCount() == 1)
    return set.Curve(0);
  if (column < 0 || row < 0 || column >= set.width() || row >= set.height())
    return nullptr;
  return set.Curve(static_cast<std::size_t>(row) * static_cast<std::size_t>(set.width()) +
                   static_cast<std::size_t>(column));
}

} // namespace flim
