/*
 * Sums the decay curves of selected pixels into a trace and supplies the arithmetic for background
 * level, saved values and track bar. Both SumSelection overloads share one loop; the shorter wraps
 * the set's own curves first. The other functions keep no state and work on their arguments alone.
 */
#include "trace/SumTrace.h"

#include "data/AddCounts.h"
#include "data/FlimImage.h"
#include "data/PixelCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace flim {
void SumSelection(const CFlimImage &set, const std::vector<std::uint8_t> &selectionMask,
                  std::vector<double> &sumTrace) {
  HeldCurves curves(set);
  std::string unused; // held curves are always read
  SumSelection(set, curves, selectionMask, sumTrace, unused);
}

bool SumSelection(const CFlimImage &set, PixelCurves &curves, const std::vector<std::uint8_t> &selectionMask,
                  std::vector<double> &sumTrace, std::string &reason) {
  const std::size_t channels = std::max<std::int16_t>(set.channelCount(), 0);
  const std::size_t used = std::min(channels, sumTrace.size());
  // Entries past the channel count keep their old values. Clearing comes before the early return,
  // so an empty selection still gives zeros.
  std::fill_n(sumTrace.begin(), used, 0.0);
  const std::size_t pixels = std::min(
      {static_cast<std::size_t>(std::max(set.pixelCount(), 0)), selectionMask.size(), curves.Pixels()});
  if (pixels == 0 || channels == 0)
    return true;
  return curves.Selected(
      selectionMask, pixels,
      [&](std::size_t, CurveRef curve) {
        AddCurve(sumTrace.data(), curve, used);
        return true;
      },
      reason);
}

void SubtractLevel(std::vector<double> &sumTrace, double level) {
  for (double &value : sumTrace)
    value -= level;
}

std::vector<double> ValuesToSave(const std::vector<double> &sumTrace) {
  std::vector<double> values(sumTrace.size());
  std::transform(sumTrace.begin(), sumTrace.end(), values.begin(), [](double v) { return v >= 0 ? v : 0.0; });
  return values;
}

std::int32_t Trunc(double value) {
  using Limits = std::numeric_limits<std::int32_t>;
  // Casting NaN or an out-of-range double to an integer is undefined, so those cases are settled
  // before the cast.
  if (std::isnan(value))
    return 0;
  if (value <= static_cast<double>(Limits::min()))
    return Limits::min();
  if (value >= static_cast<double>(Limits::max()))
    return Limits::max();
  return static_cast<std::int32_t>(value);
}

double LevelOfPosition(double axisMin, double axisMax, std::int32_t position) {
  // Mirrors the position within the axis: on 0 to 100, position 30 gives level 70.
  return axisMax + axisMin - position;
}

std::int32_t TickFrequency(std::int32_t minimum, std::int32_t maximum) {
  // The difference of two 32-bit values may need 64 bits; divided by 50 it fits again. Ranges
  // shorter than 50 give 0.
  const std::int64_t span = static_cast<std::int64_t>(maximum) - minimum;
  return static_cast<std::int32_t>(span / 50);
}

} // namespace flim
