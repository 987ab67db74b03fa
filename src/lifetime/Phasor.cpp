/*
 * Settles the frequency and limits of a phasor analysis and gives the ideal phasor of a single
 * exponential. ResolvePhasor checks the options, takes the frequency from the time window, the
 * file's sync rates or the typed value, and fills a PhasorSetup in MHz, ns and rad/ns. The typed
 * value is passed on unchecked by FrequencyMhz, so the test after that call is what refuses a bad
 * one.
 */
#include "lifetime/Phasor.h"

#include "data/FlimImage.h"
#include "lifetime/RealText.h"

#include <cmath>
#include <numbers>
#include <string>

namespace flim {
namespace {

constexpr double kLowestRateHz = 1e5;
constexpr double kHighestRateHz = 1e10;
// Largest gap between the two rates as a share of the maximum: 0.8 MHz at 80 MHz.
constexpr double kRateSpread = 0.01;

bool PlausibleRate(double hz) {
  return std::isfinite(hz) && hz >= kLowestRateHz && hz <= kHighestRateHz;
}

Result<double> FrequencyMhz(const CFlimImage &sample, const PhasorOptions &options) {
  switch (options.frequency) {
  case FrequencySource::Window:
    // One period fills the window, so a window of 12.5 ns gives 80 MHz.
    if (const double window = TimeWindowNs(sample); window > 0)
      return 1000 / window;
    return Fail("the sample has no time window to take the frequency from");
  case FrequencySource::File:
    if (const std::optional<double> mhz = LaserRateMhz(sample))
      return *mhz;
    return Fail("the file holds no valid laser repetition rate (sync rates " +
                RealText(sample.minSyncRate()) + " and " + RealText(sample.maxSyncRate()) + " Hz)");
  case FrequencySource::Typed:
    return options.typedMhz;
  }
  return Fail("unknown frequency source");
}

} // namespace

std::optional<double> LaserRateMhz(float minSyncRateHz, float maxSyncRateHz) {
  const double low = minSyncRateHz;
  const double high = maxSyncRateHz;
  // Both rates must be plausible and agree; a single good one is not enough.
  if (!PlausibleRate(low) || !PlausibleRate(high) || std::abs(high - low) > kRateSpread * high)
    return std::nullopt;
  // The mean, from Hz to MHz: 79.9e6 and 80.1e6 give 80.
  return (low + high) / 2 / 1e6;
}

std::optional<double> LaserRateMhz(const CFlimImage &set) {
  return LaserRateMhz(set.minSyncRate(), set.maxSyncRate());
}

double TimeWindowNs(const CFlimImage &set) {
  return set.channelCount() * set.channelWidth();
}

PhasorPoint LifetimePhasor(double lifetimeNs, double omega) {
  // The product is dimensionless, so lifetime in ns needs omega in rad/ns. A product of 1 gives
  // (0.5, 0.5), a lifetime of 0 gives (1, 0).
  const double wt = omega * lifetimeNs;
  const double scale = 1 / (1 + wt * wt);
  return {scale, wt * scale};
}

Result<PhasorSetup> ResolvePhasor(const CFlimImage &sample, const PhasorOptions &options) {
  if (options.harmonic < 1)
    return Fail("the harmonic must be 1 or more, not " + std::to_string(options.harmonic));
  if (options.bin < 0)
    return Fail("the bin size must be 0 or more, not " + std::to_string(options.bin));
  // Comparisons with NaN are false, so such a threshold could not sort pixels; infinities are let
  // through.
  if (std::isnan(options.minPhotons))
    return Fail("the photon threshold must be a number");
  const Result<double> frequency = FrequencyMhz(sample, options);
  if (!frequency)
    return Fail(frequency.error());
  // The negated > also catches NaN.
  if (!(*frequency > 0) || !std::isfinite(*frequency))
    return Fail("the frequency must be above 0 MHz, not " + RealText(*frequency));
  PhasorSetup setup;
  setup.source = options.frequency;
  setup.frequencyMhz = *frequency;
  setup.harmonic = options.harmonic;
  // MHz / 1000 is periods per ns: 80 MHz at harmonic 1 gives 0.5027 rad/ns. The harmonic enters
  // here only, while frequencyMhz keeps the base frequency.
  setup.omega = 2 * std::numbers::pi * options.harmonic * (*frequency / 1000);
  setup.bin = options.bin;
  setup.minPhotons = options.minPhotons;
  setup.channels = sample.channelCount();
  setup.channelWidthNs = sample.channelWidth();
  return setup;
}

} // namespace flim
