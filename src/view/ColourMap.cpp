#include "view/ColourMap.h"

#include "data/FlimImage.h"
#include "view/HlsColour.h"

#include <array>

namespace flim {

namespace {

constexpr int FullLightness = 240;

ColourValue LightnessColour(std::int64_t lightness) {
  return HlsToRgb(static_cast<std::int16_t>(MapHue), static_cast<std::int16_t>(lightness),
                  static_cast<std::int16_t>(MapSaturation));
}

std::int64_t Lightness(std::int32_t intensity, std::int32_t maxIntensity) {
  return maxIntensity == 0 ? 0 : static_cast<std::int64_t>(intensity) * FullLightness / maxIntensity;
}

// The map's colours by lightness, made once: a map of a whole image would otherwise convert the same
// 241 colours hundreds of thousands of times.
const std::array<ColourValue, FullLightness + 1> &LightnessColours() {
  static const auto colours = [] {
    std::array<ColourValue, FullLightness + 1> c{};
    for (int l = 0; l <= FullLightness; ++l)
      c[static_cast<std::size_t>(l)] = LightnessColour(l);
    return c;
  }();
  return colours;
}

} // namespace

ColourValue IntensityColour(std::int32_t intensity, std::int32_t maxIntensity) {
  const std::int64_t lightness = Lightness(intensity, maxIntensity);
  if (lightness >= 0 && lightness <= FullLightness)
    return LightnessColours()[static_cast<std::size_t>(lightness)];
  return LightnessColour(lightness);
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
