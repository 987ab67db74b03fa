#pragma once

#include <cstdint>
#include <vector>

// Counts that look like a real measurement, for the demo files, the fixture tool and the benchmarks:
// cells whose pixels decay with two lifetimes, convolved with a Gaussian instrument response,
// with Poisson noise drawn from a fixed seed.
namespace flim {

enum class SyntheticKind {
  Sample,     // cell-like intensity pattern, two-lifetime decays
  Reference,  // the instrument response itself (one curve per pixel, usually a single curve)
  Background, // a dim, flat image
};

struct SyntheticOptions {
  SyntheticKind kind = SyntheticKind::Sample;
  int width = 128;
  int height = 128;
  int channels = 256;
  double timeWindowNs = 12.5;
  std::uint32_t seed = 20260101;
  double peakPhotons = 60;  // expected peak count of the brightest pixel's curve
  double irfCentreNs = 1.5; // instrument response: Gaussian centre and width
  double irfSigmaNs = 0.12;
};

// width x height curves of channels counts, pixel after pixel.
std::vector<std::uint16_t> SyntheticCounts(const SyntheticOptions &options);

} // namespace flim
