/*
 * Fills an image with Poisson-distributed photon counts around a mean computed for each pixel and
 * channel. One generator, seeded from the options, serves first the cells and then the counts in
 * pixel and channel order, so an added or reordered draw shifts the ones after it. Reference and
 * background images skip the cells and use the same mean curve in every pixel.
 */
#include "data/SyntheticSample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace flim {
namespace {

constexpr double kShortLifetimeNs = 0.45;
constexpr double kLongLifetimeNs = 2.6;

// Exponential decay of lifetime tau started by a Gaussian pulse, sampled at channel centres,
// scaled to a peak of 1 (the closed form of the convolution).
std::vector<double> DecayShape(const SyntheticOptions &s, double tau) {
  std::vector<double> shape(static_cast<std::size_t>(s.channels));
  const double dt = s.timeWindowNs / s.channels;
  const double sg = s.irfSigmaNs;
  for (int i = 0; i < s.channels; ++i) {
    const double t = (i + 0.5) * dt - s.irfCentreNs;
    const double lead = std::exp(-t / tau + sg * sg / (2 * tau * tau));
    shape[static_cast<std::size_t>(i)] = 0.5 * lead * std::erfc((sg / tau - t / sg) / std::sqrt(2.0));
  }
  // Each shape is scaled on its own, so the share in SyntheticCounts divides the peak height
  // between the two lifetimes, not the photons: at equal shares the slower decay holds more of
  // them.
  const double peak = *std::max_element(shape.begin(), shape.end());
  for (double &v : shape)
    v = peak > 0 ? v / peak : 0;
  return shape;
}

std::vector<double> IrfShape(const SyntheticOptions &s) {
  std::vector<double> shape(static_cast<std::size_t>(s.channels));
  const double dt = s.timeWindowNs / s.channels;
  for (int i = 0; i < s.channels; ++i) {
    // The sampled maximum is just below 1 unless a channel centre meets the pulse: by default
    // channel 30 is centred at 1.489 ns, which gives 0.996.
    const double z = ((i + 0.5) * dt - s.irfCentreNs) / s.irfSigmaNs;
    shape[static_cast<std::size_t>(i)] = std::exp(-0.5 * z * z);
  }
  return shape;
}

struct Cell {
  // Centre and half-axes are in pixels; brightness runs from 0.5 to 1 and shortShare from 0.2 to
  // 0.8.
  double x, y, rx, ry, brightness, shortShare;
};

// A few elliptical cells with brighter nuclei; each cell has its own mix of the two lifetimes.
std::vector<Cell> Cells(int width, int height, std::mt19937 &rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Cell> cells;
  const int n = std::max(3, width * height / 900);
  for (int i = 0; i < n; ++i) {
    const double r = 0.06 + 0.08 * unit(rng);
    // A braced list is evaluated left to right, which fixes the field each draw goes to.
    cells.push_back({unit(rng) * width, unit(rng) * height, r * width * (0.8 + 0.4 * unit(rng)),
                     r * height * (0.8 + 0.4 * unit(rng)), 0.5 + 0.5 * unit(rng), 0.2 + 0.6 * unit(rng)});
  }
  return cells;
}

// Relative brightness and short-lifetime share of one pixel.
std::pair<double, double> PixelLook(const std::vector<Cell> &cells, int x, int y) {
  double brightness = 0.04;
  double share = 0.5;
  for (const Cell &c : cells) {
    const double dx = (x - c.x) / c.rx;
    const double dy = (y - c.y) / c.ry;
    const double d2 = dx * dx + dy * dy;
    if (d2 >= 1)
      continue;
    const double nucleus = d2 < 0.2 ? 1.0 : 0.55;
    // Where cells overlap, the brightest look wins and nothing is added up. A cell of brightness
    // 0.8 gives 0.8 in its nucleus and 0.44 around it, both above the 0.04 of the empty
    // background.
    if (c.brightness * nucleus > brightness) {
      brightness = c.brightness * nucleus;
      share = d2 < 0.2 ? c.shortShare * 0.5 : c.shortShare;
    }
  }
  return {brightness, share};
}

std::uint16_t Draw(std::mt19937 &rng, double mean) {
  // The distribution requires a mean above 0; this path takes no number from rng.
  if (mean <= 0)
    return 0;
  std::poisson_distribution<int> poisson(mean);
  return static_cast<std::uint16_t>(std::min(poisson(rng), int{std::numeric_limits<std::uint16_t>::max()}));
}

} // namespace

std::vector<std::uint16_t> SyntheticCounts(const SyntheticOptions &s) {
  std::mt19937 rng(s.seed);
  const std::size_t channels = static_cast<std::size_t>(std::max(s.channels, 1));
  const std::size_t pixels = static_cast<std::size_t>(std::max(s.width, 0)) * std::max(s.height, 0);
  std::vector<std::uint16_t> counts(pixels * channels);
  if (s.kind != SyntheticKind::Sample) {
    const std::vector<double> irf = IrfShape(s);
    for (std::size_t p = 0; p < pixels; ++p)
      for (std::size_t c = 0; c < channels; ++c)
        counts[p * channels + c] =
            Draw(rng, s.kind == SyntheticKind::Reference ? s.peakPhotons * irf[c] : s.peakPhotons);
    return counts;
  }
  const std::vector<double> fast = DecayShape(s, kShortLifetimeNs);
  const std::vector<double> slow = DecayShape(s, kLongLifetimeNs);
  const std::vector<Cell> cells = Cells(s.width, s.height, rng);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const auto [brightness, share] = PixelLook(cells, x, y);
      // The index is widened before it is multiplied, so large images do not overflow an int. At
      // width 128 and 256 channels, x = 2, y = 1 starts at 130 * 256 = 33280.
      const std::size_t base = (static_cast<std::size_t>(y) * s.width + x) * channels;
      for (std::size_t c = 0; c < channels; ++c) {
        const double shape = share * fast[c] + (1 - share) * slow[c];
        counts[base + c] = Draw(rng, s.peakPhotons * brightness * shape);
      }
    }
  }
  return counts;
}

} // namespace flim
