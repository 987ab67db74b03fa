#pragma once

#include "base/Result.h"

#include <optional>

class CFlimImage;

// The settings of a phasor analysis and the modulation frequency they lead to. Times are in ns and
// frequencies in GHz inside the computation (so that w t is in radians); the user types MHz.
namespace flim {

// Where the modulation frequency comes from: one period per time window, the laser repetition rate
// stored in the file, or a value the user typed.
enum class FrequencySource { Window, File, Typed };

struct PhasorOptions {
  int harmonic = 1; // whole multiples of the frequency, 1 or more
  FrequencySource frequency = FrequencySource::Window;
  double typedMhz = 0;   // FrequencySource::Typed only
  int bin = 0;           // each pixel sums the (2 bin + 1) x (2 bin + 1) square around it
  double minPhotons = 1; // fewer photons (after binning): no phasor and no lifetimes
};

// The laser repetition rate stored in the file, in MHz: the mean of the smallest and largest sync rate
// seen during the measurement. None unless both are finite, both lie between 0.1 MHz and 10 GHz and
// they differ by at most 1 % of the larger: anything else is an unset or damaged field, not a rate.
std::optional<double> LaserRateMhz(float minSyncRateHz, float maxSyncRateHz);
std::optional<double> LaserRateMhz(const CFlimImage &set);

// channelCount x channelWidth, in ns.
double TimeWindowNs(const CFlimImage &set);

// A point of the phasor plot.
struct PhasorPoint {
  double g = 0;
  double s = 0;
};
// Where a single exponential decay of the lifetime lies at w (rad/ns): on the semicircle,
// (1, w tau) / (1 + (w tau)^2).
PhasorPoint LifetimePhasor(double lifetimeNs, double omega);

// The options checked against a sample and the frequency they resolve to.
struct PhasorSetup {
  FrequencySource source = FrequencySource::Window;
  double frequencyMhz = 0; // the fundamental; the phasor is taken at harmonic x frequencyMhz
  int harmonic = 1;
  double omega = 0; // 2 pi harmonic frequencyMhz / 1000, rad/ns
  int bin = 0;
  double minPhotons = 1;
  int channels = 0;
  double channelWidthNs = 0;
};

// Fails on a harmonic below 1, a negative bin size, a frequency that is not above 0 (typed, or a
// sample without time channels), or frequency "file" on a file without a valid laser rate.
Result<PhasorSetup> ResolvePhasor(const CFlimImage &sample, const PhasorOptions &options);

} // namespace flim
