#pragma once

#include <cstdint>

namespace flim {

// 0x00BBGGRR, red in the low byte; the top byte carries no colour.
using ColourValue = std::uint32_t;

constexpr int RedOf(ColourValue colour) {
  return static_cast<int>(colour & 0xFF);
}
constexpr int GreenOf(ColourValue colour) {
  return static_cast<int>((colour >> 8) & 0xFF);
}
constexpr int BlueOf(ColourValue colour) {
  return static_cast<int>((colour >> 16) & 0xFF);
}

constexpr ColourValue ColourFromRgb(int red, int green, int blue) {
  return static_cast<ColourValue>(red & 0xFF) | static_cast<ColourValue>(green & 0xFF) << 8 |
         static_cast<ColourValue>(blue & 0xFF) << 16;
}

} // namespace flim
