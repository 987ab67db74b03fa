#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFlimImage;

// The lifetime maps of a sample: per pixel of its image its photons, its (calibrated) phasor, the two
// apparent lifetimes and the mean arrival time, all from one pass over the counts.
namespace flim {

struct Calibration;
struct PhasorSetup;

// width x height values each, row after row; NaN where a pixel has no value. A map that was not asked
// for is empty.
struct PhasorMaps {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<double> photons; // after binning
  std::vector<double> g;
  std::vector<double> s;
  std::vector<double> tauPhase;      // ns
  std::vector<double> tauModulation; // ns
  std::vector<double> meanArrival;   // ns after the instrument's own; NaN throughout without a calibration
};

// Which maps to compute besides photons: the phasor with both lifetimes, the mean arrival time.
struct MapParts {
  bool phasor = true;
  bool meanArrival = true;
};

PhasorMaps ComputePhasorMaps(const CFlimImage &sample, const PhasorSetup &setup,
                             const Calibration &calibration, MapParts parts = {});
// The same into maps, whose storage is reused: maps made again and again (a threshold, a bin size or a
// harmonic being tried) then touch no fresh memory, which costs as much as the sums themselves.
void ComputePhasorMaps(const CFlimImage &sample, const PhasorSetup &setup, const Calibration &calibration,
                       MapParts parts, PhasorMaps &maps);

// The apparent lifetimes of a phasor at w (rad/ns): phase s / (w g), modulation
// sqrt(1 / (g^2 + s^2) - 1) / w; both NaN where g <= 0 or g^2 + s^2 > 1 (no decay lies there).
struct ApparentLifetimes {
  double phase;
  double modulation;
};
ApparentLifetimes LifetimesOf(double g, double s, double omega);

// Whether the phasor (pg, ps) lies within distance r of (g, s): never for a negative radius or a phasor
// that is not a number. Squares, not hypot: a cursor dragged over a megapixel image asks this a million
// times a step, and hypot's care for overflow costs several times the comparison.
inline bool InCircle(double pg, double ps, double g, double s, double r) {
  const double dg = pg - g;
  const double ds = ps - s;
  return r >= 0 && dg * dg + ds * ds <= r * r;
}

// 1 for each pixel whose phasor lies within distance r of (g, s), 0 for all others and for pixels
// without a phasor: width x height bytes.
std::vector<std::uint8_t> SelectInCircle(const PhasorMaps &maps, double g, double s, double r);

} // namespace flim
