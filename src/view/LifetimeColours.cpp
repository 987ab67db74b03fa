#include "view/LifetimeColours.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace flim {

namespace {

constexpr double LowPercentile = 0.02;
constexpr double HighPercentile = 0.98;
constexpr double FullChannel = 255;

// Hue and value on the HSV model at full saturation: the strongest channel is the value, the middle one
// ramps between sectors, the third is dark. Not HlsToRgb: its rounding, right for the intensity map,
// lifts a dark channel to 1 (black would not be black) and has 121 levels of brightness, not 256.
ColourValue HueValueColour(double hueDegrees, double value) {
  const double sector = hueDegrees / 60.0;
  const double middle = value * (1.0 - std::abs(std::fmod(sector, 2.0) - 1.0));
  double rgb[3] = {0, 0, 0};
  const int whole = std::min(static_cast<int>(sector), 5);
  const int strong[6] = {0, 1, 1, 2, 2, 0};
  const int weak[6] = {1, 0, 2, 1, 0, 2};
  rgb[strong[whole]] = value;
  rgb[weak[whole]] = middle;
  const auto channel = [](double c) { return static_cast<int>(std::lround(c * FullChannel)); };
  return ColourFromRgb(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

// 0 at the short end of the range, 1 at the long end.
double RangeFraction(double lifetime, double minNs, double maxNs) {
  if (!(maxNs > minNs))
    return lifetime > minNs ? 1.0 : 0.0;
  return std::clamp((lifetime - minNs) / (maxNs - minNs), 0.0, 1.0);
}

double Value(double photons, double maxPhotons) {
  const double fraction = maxPhotons > 0 ? photons / maxPhotons : 0.0;
  // NaN photons fail the test too and stay black.
  return fraction > 0 ? std::min(fraction, 1.0) : 0.0;
}

double LargestFinite(const std::vector<double> &values) {
  double largest = 0;
  for (const double v : values)
    if (std::isfinite(v))
      largest = std::max(largest, v);
  return largest;
}

// Linear between the two order statistics around p (n - 1); reorders values.
double Percentile(std::vector<double> &values, double p) {
  const double position = p * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(position);
  const double fraction = position - static_cast<double>(below);
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(below);
  std::nth_element(values.begin(), at, values.end());
  if (fraction == 0)
    return *at;
  // nth_element leaves only larger or equal values after `at`: the next order statistic is their least.
  const double above = *std::min_element(at + 1, values.end());
  return *at + fraction * (above - *at);
}

} // namespace

ColourValue LifetimeColour(double lifetime, double minNs, double maxNs, double photons, double maxPhotons) {
  if (std::isnan(lifetime))
    return NoLifetimeColour;
  const double fraction = RangeFraction(lifetime, minNs, maxNs);
  return HueValueColour(ShortLifetimeHue + fraction * (LongLifetimeHue - ShortLifetimeHue),
                        Value(photons, maxPhotons));
}

ColourMap LifetimeColourMap(const std::vector<double> &lifetimes, const std::vector<double> &photons,
                            LifetimeRange range) {
  const double maxPhotons = LargestFinite(photons);
  ColourMap map(lifetimes.size());
  for (std::size_t i = 0; i < lifetimes.size(); ++i)
    map[i] =
        LifetimeColour(lifetimes[i], range.min, range.max, i < photons.size() ? photons[i] : 0.0, maxPhotons);
  return map;
}

LifetimeRange AutoRange(const std::vector<double> &values) {
  std::vector<double> finite;
  finite.reserve(values.size());
  std::copy_if(values.begin(), values.end(), std::back_inserter(finite),
               [](double v) { return std::isfinite(v); });
  if (finite.empty())
    return {};
  const double low = Percentile(finite, LowPercentile);
  return {low, Percentile(finite, HighPercentile)};
}

} // namespace flim
