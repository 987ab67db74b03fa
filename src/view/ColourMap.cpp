#include "view/ColourMap.h"

#include "data/FlimImage.h"
#include "view/HlsColour.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace flim {

namespace {

constexpr int FullLightness = 240;

ColourValue LightnessColour(std::int64_t lightness) {
  return HlsToRgb(static_cast<std::int16_t>(MapHue), static_cast<std::int16_t>(lightness),
                  static_cast<std::int16_t>(MapSaturation));
}

// intensity x 240 / maxIntensity, truncated. A division in doubles, several times faster on a whole image
// than one in 64-bit integers and the same whole part: intensity x 240 and the largest intensity are exact
// in a double, and a quotient that is no whole number lies at least 1 / maxIntensity (> 2^-31) from one,
// far more than the division's rounding error near 240 (2^-45), so truncating gives the integer quotient.
std::int64_t Lightness(std::int32_t intensity, std::int32_t maxIntensity) {
  return maxIntensity == 0 ? 0
                           : static_cast<std::int64_t>(static_cast<double>(FullLightness) * intensity /
                                                       static_cast<double>(maxIntensity));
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

// From the table where the lightness is in it (an intensity above the largest is converted).
using LightnessTable = std::array<ColourValue, FullLightness + 1>;
ColourValue TableColour(std::int64_t lightness, const LightnessTable &colours) {
  return lightness >= 0 && lightness <= FullLightness ? colours[static_cast<std::size_t>(lightness)]
                                                      : LightnessColour(lightness);
}

} // namespace

ColourValue IntensityColour(std::int32_t intensity, std::int32_t maxIntensity) {
  return TableColour(Lightness(intensity, maxIntensity), LightnessColours());
}

ColourMap BuildColourMap(const CFlimImage &set, const std::vector<std::uint8_t> *mask) {
  const std::size_t count = set.pixelCount() > 0 ? static_cast<std::size_t>(set.pixelCount()) : 0;
  ColourMap map(count);
  const std::int32_t *intensity = set.intensity();
  const std::size_t known = intensity ? std::min(set.intensitySize(), count) : 0;
  const std::int32_t maxIntensity = set.maxIntensity();
  const auto &colours = LightnessColours();
  for (std::size_t i = 0; i < known; ++i)
    map[i] = TableColour(Lightness(intensity[i], maxIntensity), colours);
  std::fill(map.begin() + static_cast<std::ptrdiff_t>(known), map.end(), IntensityColour(0, maxIntensity));
  if (mask) {
    const std::size_t masked = std::min(mask->size(), count);
    for (std::size_t i = 0; i < masked; ++i)
      if ((*mask)[i] != 0)
        map[i] = SelectionColour;
  }
  return map;
}

} // namespace flim
