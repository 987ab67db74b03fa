#include "app/FLIMForm.h"

#include "platform/DrawGrid.h"
#include "view/ColourMap.h"

#include <QAction>

#include <algorithm>
#include <cmath>
#include <vector>

// Contrast for dim or sparse images, on the grid only: the colour maps, LMaxInt, "Select" and every
// output keep the colour rule of the full range. The other two modes feed the same rule with other
// values: intensities cut at a level, or their square roots.
namespace {

// Square roots carried in fixed point, so that small counts keep their steps (the root of 3 is not 2).
constexpr double RootScale = 1024;

std::int32_t Root(std::int32_t intensity) {
  return static_cast<std::int32_t>(std::sqrt(static_cast<double>(std::max(intensity, 0))) * RootScale);
}

// The intensity at or above which the brightest 0.5 % of the pixels lie; at least 1 when anything is
// lit, so that an image of more than 99.5 % empty pixels shows its lit ones white.
std::int32_t SaturationLevel(const CFlimImage &set) {
  const std::size_t n = std::min<std::size_t>(set.intensity() ? set.intensitySize() : 0,
                                              static_cast<std::size_t>(std::max(set.pixelCount(), 0)));
  if (n == 0)
    return 0;
  std::vector<std::int32_t> values(set.intensity(), set.intensity() + n);
  const std::size_t saturated = n / 200;
  const auto level = values.begin() + static_cast<std::ptrdiff_t>(n - 1 - saturated);
  std::nth_element(values.begin(), level, values.end());
  return set.maxIntensity() > 0 ? std::max(*level, 1) : *level;
}

} // namespace

void TFLIMForm::mContrastClick(flim::Contrast contrast) {
  SetContrast(contrast);
  DGImage->Invalidate();
}

void TFLIMForm::PrepareContrast() {
  if (contrast() != flim::Contrast::Saturated)
    return;
  saturationLevel_ = SaturationLevel(ViewedSet());
}

void TFLIMForm::ContrastColours(const CFlimImage &set, const std::vector<std::uint8_t> *mask,
                                std::size_t first, int count, flim::ColourValue *colours) const {
  if (contrast() == flim::Contrast::FullRange || !set.intensity())
    return;
  const bool saturate = contrast() == flim::Contrast::Saturated;
  const std::int32_t rootOfMax = Root(set.maxIntensity());
  for (int i = 0; i < count; ++i) {
    const std::size_t index = first + static_cast<std::size_t>(i);
    if (index >= set.intensitySize())
      return;
    if (mask && index < mask->size() && (*mask)[index] != 0)
      continue;
    const std::int32_t intensity = set.intensity()[index];
    colours[i] = saturate ? flim::IntensityColour(std::min(intensity, saturationLevel_), saturationLevel_)
                          : flim::IntensityColour(Root(intensity), rootOfMax);
  }
}
