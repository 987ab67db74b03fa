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
  const std::size_t known = intensity ? std::min(set.intensitySize(), count) : 0;
  const std::int32_t maxIntensity = set.maxIntensity();
  const auto &colours = LightnessColours();
  // A division in doubles instead of one in 64-bit integers, several times faster on a whole image and
  // the same whole part: intensity x 240 and the largest intensity are exact in a double, and a quotient
  // that is no whole number lies at least 1 / maxIntensity (> 2^-31) from one, far more than the
  // division's rounding error near 240 (2^-45), so truncating gives the integer quotient.
  const double full = FullLightness;
  for (std::size_t i = 0; i < known; ++i) {
    const std::int32_t value = intensity[i];
    const auto lightness =
        maxIntensity == 0 ? 0 : static_cast<std::int64_t>(full * value / static_cast<double>(maxIntensity));
    map[i] = lightness >= 0 && lightness <= FullLightness ? colours[static_cast<std::size_t>(lightness)]
                                                          : LightnessColour(lightness);
  }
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
