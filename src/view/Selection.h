#pragma once

#include "data/FlimImage.h"
#include "view/ColourMap.h"

#include <cstdint>
#include <vector>

// The pixel selection of the sample set: its mask, count and the selected entries of the sample's
// colour map always change together here, so they cannot drift apart. Without a colour map (a
// selection with no picture, as on the command line) only mask and count change.
namespace flim {

struct Selection {
  std::vector<std::uint8_t> &mask;
  std::int32_t &selectedCount;
  ColourMap *colours = nullptr;
};

// Toggles pixel index and recolours it (SelectionColour, or its intensity colour in the current display
// mode). An index outside the mask or the map changes nothing and answers false; otherwise answers
// whether the pixel is now selected.
bool TogglePixel(Selection selection, const CFlimImage &sample, std::size_t index);

// A fresh selection over the sample: pixelCount clear mask entries, count 0 and every pixel in its
// intensity colour.
void ClearSelection(Selection selection, const CFlimImage &sample);

// The colours anew from the sample's current intensities; selected pixels stay in SelectionColour.
void RecolourSelection(Selection selection, const CFlimImage &sample);

// The selection carried over to another sample (another block of the same image): the mask sized to its
// pixelCount (new pixels clear), the count recounted and the colours rebuilt.
void CarrySelection(Selection selection, const CFlimImage &sample);

// maxIntensity x portion in extended precision: with portion 0.7 and maximum 1000 it stays just below
// 700, where a double product would round to 700 exactly and miss the pixel of 700.
long double SelectThreshold(std::int32_t maxIntensity, double portion);

// Adds every image pixel (row by row within width x height) whose intensity is strictly above the
// threshold; pixels at or below keep their state.
void SelectAbove(Selection selection, const CFlimImage &sample, long double threshold);

// Each pixel of the selection takes the state wanted(selected now, in mask) says, recoloured and counted
// as a toggle would; pixels beyond mask count as not in it. One pass, for masks of whole images.
template <typename Wanted>
void SetPixels(Selection selection, const CFlimImage &sample, const std::vector<std::uint8_t> &mask,
               Wanted wanted);

// The curve to preview for a cell of a set, or a null curve when the set has no curve there. A set of
// one curve answers that curve for every cell when shareSingle is set.
CurveRef CellCurve(const CFlimImage &set, int column, int row, bool shareSingle);

template <typename Wanted>
void SetPixels(Selection selection, const CFlimImage &sample, const std::vector<std::uint8_t> &mask,
               Wanted wanted) {
  const std::size_t reach =
      selection.colours ? std::min(selection.mask.size(), selection.colours->size()) : selection.mask.size();
  const std::int32_t *intensity = sample.intensity();
  const std::size_t mapped = intensity ? sample.intensitySize() : 0;
  for (std::size_t i = 0; i < reach; ++i) {
    const bool selected = selection.mask[i] != 0;
    const bool now = wanted(selected, i < mask.size() && mask[i] != 0);
    if (now == selected)
      continue;
    selection.mask[i] = now ? 1 : 0;
    selection.selectedCount += now ? 1 : -1;
    if (selection.colours)
      (*selection.colours)[i] =
          now ? SelectionColour : IntensityColour(i < mapped ? intensity[i] : 0, sample.maxIntensity());
  }
}

} // namespace flim
