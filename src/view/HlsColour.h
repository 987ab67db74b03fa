#pragma once

#include <cstdint>

// Hue/lightness/saturation on a 0..240 scale to a colour value 0x00BBGGRR.
namespace flim {

// A wider value handed in counts by its low 16 bits, as for any 16-bit argument.
std::uint32_t HlsToRgb(std::int16_t hue, std::int16_t lightness, std::int16_t saturation);

// One channel before scaling to 0..255: a ramp between m1 and m2 over a twelfth of the circle, or a
// plateau. The ramp keeps its fraction.
double HueToRgb(double m1, double m2, double h);

} // namespace flim
