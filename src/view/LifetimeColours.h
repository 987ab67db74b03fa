#pragma once

#include "view/ColourMap.h"

#include <vector>

// The colour rule of a lifetime image: the hue tells the lifetime, from blue at the short end of a range
// through green to red at the long end (clamped outside it); the lightness tells the photon count
// relative to the brightest pixel, so dim pixels fade to black. A pixel without a lifetime is dark grey.
namespace flim {

inline constexpr ColourValue NoLifetimeColour = ColourFromRgb(64, 64, 64);
// Hues in degrees of the colour wheel: 240 is blue, 120 green, 0 red.
inline constexpr double ShortLifetimeHue = 240;
inline constexpr double LongLifetimeHue = 0;

struct LifetimeRange {
  double min = 0;
  double max = 0;
};

// A range whose max is not above its min puts every lifetime up to min at the short end and every
// longer one at the long end. maxPhotons not above 0 leaves every pixel black.
ColourValue LifetimeColour(double lifetime, double minNs, double maxNs, double photons, double maxPhotons);

// One entry per lifetime, lit relative to the largest finite photon count; a pixel beyond photons counts
// as 0 photons.
ColourMap LifetimeColourMap(const std::vector<double> &lifetimes, const std::vector<double> &photons,
                            LifetimeRange range);

// The 2nd and 98th percentiles of the finite values, interpolated between neighbours as the usual
// percentile is; {0, 0} when there is no finite value.
LifetimeRange AutoRange(const std::vector<double> &values);

} // namespace flim
