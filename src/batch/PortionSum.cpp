#include "batch/PortionSum.h"

#include "data/AddCounts.h"
#include "view/Selection.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace flim::batch {
namespace {

// Below this, a band per intensity; above, 32 bands per octave.
constexpr std::int32_t kExactBelow = 64;
constexpr int kBandsPerOctave = 32;
constexpr std::size_t kBandCount = kExactBelow + (31 - 6 + 1) * kBandsPerOctave;
// The band sums may take this much memory; beyond it the trace is summed as usual.
constexpr std::size_t kBandBytes = std::size_t{16} << 20;

// 16-bit curves a 32-bit sum takes before it could pass 2^32 - 1.
constexpr std::uint32_t kCurvesIn32Bits = 65536;

} // namespace

void PortionSum::Band::Fold() {
  for (std::size_t j = 0; j < recent.size(); ++j)
    sums[j] += recent[j];
  std::fill(recent.begin(), recent.end(), 0);
  recentCurves = 0;
}

PortionSum::PortionSum(double portion, IntensityMode mode)
    : portion_(portion), mode_(mode),
      // a negative portion, or none at all, would let the brightest so far reject what it ends up selecting
      usable_(std::isfinite(portion) && portion >= 0), bands_(kBandCount) {}

std::size_t PortionSum::BandOf(std::int32_t intensity) {
  if (intensity < kExactBelow)
    return static_cast<std::size_t>(std::max(intensity, 0));
  const auto v = static_cast<std::uint32_t>(intensity);
  const int octave = std::bit_width(v) - 1; // 6 and up
  const auto within = static_cast<std::size_t>((v >> (octave - 5)) & (kBandsPerOctave - 1));
  return static_cast<std::size_t>(kExactBelow) + static_cast<std::size_t>(octave - 6) * kBandsPerOctave +
         within;
}

void PortionSum::Take(const SdtBlockInfo &block, std::size_t first, std::size_t n, CurveRef curves,
                      const std::int32_t *sums, const std::int32_t *peaks) {
  if (!usable_)
    return;
  channels_ = static_cast<std::size_t>(std::max<std::int16_t>(block.channelCount, 0));
  imagePixels_ = static_cast<std::size_t>(std::max(block.width, 0)) *
                 static_cast<std::size_t>(std::max(block.height, 0));
  const std::int32_t *intensity = mode_ == IntensityMode::Sum ? sums : peaks;
  for (std::size_t i = 0; i < n; ++i) {
    brightest_ = std::max(brightest_, intensity[i]);
    photons_ += static_cast<std::uint64_t>(std::max(sums[i], 0));
  }
  // nothing at or below the portion of the brightest so far can be selected once all are seen
  const long double below = SelectThreshold(brightest_, portion_);
  // an intensity is at or below it exactly when it is at or below its whole part (it is not negative)
  const auto cut = static_cast<std::int32_t>(std::min<long double>(std::floor(below), INT32_MAX));
  const std::size_t end = std::min(first + n, imagePixels_);
  curves.Visit([&](const auto *counts) {
    for (std::size_t p = first; p < end; ++p) {
      const std::int32_t value = intensity[p - first];
      if (value <= cut)
        continue;
      Band &band = bands_[BandOf(value)];
      constexpr bool narrow = sizeof(*counts) == sizeof(std::uint16_t);
      if (band.sums.empty()) {
        if (++bandsHeld_ * channels_ * (sizeof(std::uint64_t) + sizeof(std::uint32_t)) > kBandBytes) {
          usable_ = false;
          bands_.clear();
          return;
        }
        band.sums.assign(channels_, 0);
        if (narrow)
          band.recent.assign(channels_, 0);
      }
      band.lowest = std::min(band.lowest, value);
      band.highest = std::max(band.highest, value);
      const auto *curve = counts + (p - first) * channels_;
      if constexpr (narrow) {
        AddCounts(band.recent.data(), curve, channels_);
        if (++band.recentCurves == kCurvesIn32Bits)
          band.Fold();
      } else {
        AddCounts(band.sums.data(), curve, channels_);
      }
    }
  });
}

bool PortionSum::Finish(const CFlimImage &set, PixelCurves &curves, std::vector<double> &trace,
                        std::string &reason) {
  const long double threshold = SelectThreshold(set.maxIntensity(), portion_);
  // the set's channels, also where no step was seen (a block without a whole curve)
  channels_ = static_cast<std::size_t>(std::max<std::int16_t>(set.channelCount(), 0));
  std::vector<std::uint64_t> total(channels_, 0);
  std::vector<bool> boundary(bands_.size(), false);
  bool anyBoundary = false;
  for (std::size_t b = 0; b < bands_.size(); ++b) {
    Band &band = bands_[b];
    band.Fold();
    if (band.sums.empty() || static_cast<long double>(band.highest) <= threshold)
      continue;
    if (static_cast<long double>(band.lowest) > threshold) {
      for (std::size_t j = 0; j < channels_; ++j)
        total[j] += band.sums[j];
    } else {
      boundary[b] = true;
      anyBoundary = true;
    }
  }
  bool read = true;
  if (anyBoundary) {
    const std::int32_t *intensity = set.intensity();
    const std::size_t pixels = std::min(imagePixels_, set.intensitySize());
    std::vector<std::uint8_t> again(pixels, 0);
    for (std::size_t p = 0; p < pixels; ++p)
      again[p] = static_cast<long double>(intensity[p]) > threshold && boundary[BandOf(intensity[p])];
    read = curves.Selected(
        again, std::min(pixels, curves.Pixels()),
        [&](std::size_t, CurveRef curve) {
          AddCurve(total.data(), curve, channels_);
          return true;
        },
        reason);
  }
  const std::size_t used = std::min(channels_, trace.size());
  for (std::size_t j = 0; j < used; ++j)
    trace[j] = static_cast<double>(total[j]);
  return read;
}

} // namespace flim::batch
