#pragma once

#include "view/Colour.h"

#include <cstdint>
#include <vector>

class CFlimImage;

// The colour rule of the image view: a pixel's intensity relative to its set's brightest pixel sets the
// lightness of one nearly grey hue; a selected sample pixel shows in SelectionColour instead.
namespace flim {

using ColourMap = std::vector<ColourValue>;

inline constexpr int MapHue = 115;
inline constexpr int MapSaturation = 16;
inline constexpr ColourValue SelectionColour = 0x37F031;
inline constexpr ColourValue UniformColour = 0x854D14;
// Every cell of the 64 x 64 start grid, before any sample is loaded.
inline constexpr ColourValue StartColour = 0x0FFFFFFF;
inline constexpr int StartCells = 64 * 64;

// A set without counts (maxIntensity 0) has no relative intensity; its pixels take the colour of
// intensity 0, the darkest of the rule.
ColourValue IntensityColour(std::int32_t intensity, std::int32_t maxIntensity);

// One entry per pixel of the set; with a mask, a pixel whose mask entry is not 0 takes SelectionColour.
// Pixels beyond the set's intensity map (none computed yet) count as intensity 0.
ColourMap BuildColourMap(const CFlimImage &set, const std::vector<std::uint8_t> *mask);

} // namespace flim
