#include "view/HlsColour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace flim {

namespace {

constexpr std::int64_t FullScale = 240;
constexpr std::int64_t FullChannel = 255;
constexpr std::int64_t HalfScale = 120;
constexpr std::int64_t Third = 80;

// HueToRgb always answers a whole multiple of 1/40 (m1, m2 and h are integers), so 40 v rounds back to
// that integer without error; scaling it in integers then truncates the exact quotient. A floating-point
// (v * 255 + 120) / 240 can land just below a whole number and lose a step.
std::int64_t ScaleChannel(double v) {
  const auto fortieths = static_cast<std::int64_t>(std::llround(v * 40.0));
  return (fortieths * FullChannel + 4800) / 9600;
}

std::uint32_t Clamp(std::int64_t channel) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(channel, 0, FullChannel));
}

} // namespace

double HueToRgb(double m1, double m2, double h) {
  if (h < 0)
    h += 240;
  if (h > 240)
    h -= 240;
  if (h < 40)
    return m1 + ((m2 - m1) * h + 20) / 40;
  if (h < 120)
    return m2;
  if (h < 160)
    return m1 + ((m2 - m1) * (160 - h) + 20) / 40;
  return m1;
}

std::uint32_t HlsToRgb(std::int16_t hue, std::int16_t lightness, std::int16_t saturation) {
  const std::int64_t h = hue;
  const std::int64_t l = lightness;
  const std::int64_t s = saturation;
  std::int64_t r = 0;
  std::int64_t g = 0;
  std::int64_t b = 0;
  if (s == 0) {
    r = g = b = l * FullChannel / FullScale;
  } else {
    const std::int64_t m2 = l <= HalfScale ? (l * (s + FullScale) + HalfScale) / FullScale
                                           : l + s - (l * s + HalfScale) / FullScale;
    const std::int64_t m1 = 2 * l - m2;
    const auto dm1 = static_cast<double>(m1);
    const auto dm2 = static_cast<double>(m2);
    r = ScaleChannel(HueToRgb(dm1, dm2, static_cast<double>(h + Third)));
    g = ScaleChannel(HueToRgb(dm1, dm2, static_cast<double>(h)));
    b = ScaleChannel(HueToRgb(dm1, dm2, static_cast<double>(h - Third)));
  }
  return Clamp(r) + (Clamp(g) << 8) + (Clamp(b) << 16);
}

} // namespace flim
