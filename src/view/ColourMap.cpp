#include "view/ColourMap.h"

#include "data/FlimImage.h"
#include "view/HlsColour.h"

namespace flim {

ColourValue IntensityColour(std::int32_t intensity, std::int32_t maxIntensity) {
  std::int64_t lightness = 0;
  if (maxIntensity != 0)
    lightness = static_cast<std::int64_t>(intensity) * 240 / maxIntensity;
  return HlsToRgb(static_cast<std::int16_t>(MapHue), static_cast<std::int16_t>(lightness),
                  static_cast<std::int16_t>(MapSaturation));
}

ColourMap BuildColourMap(const CFlimImage &set, const std::vector<std::uint8_t> *mask) {
  const std::size_t count = set.pixelCount() > 0 ? static_cast<std::size_t>(set.pixelCount()) : 0;
  ColourMap map(count);
  const std::int32_t *intensity = set.intensity();
  const std::size_t known = intensity ? set.intensitySize() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (mask && i < mask->size() && (*mask)[i] != 0)
      map[i] = SelectionColour;
    else
      map[i] = IntensityColour(i < known ? intensity[i] : 0, set.maxIntensity());
  }
  return map;
}

} // namespace flim
