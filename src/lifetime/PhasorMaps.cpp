#include "lifetime/PhasorMaps.h"

#include "data/FlimImage.h"
#include "lifetime/Binning.h"
#include "lifetime/Calibration.h"
#include "lifetime/CurveSums.h"
#include "lifetime/Phasor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace flim {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// Unbinned maps are made this many pixels at a time, sums and all, while their sums are in the cache:
// a second pass over maps of 2 MB each would cost a tenth of the sums again.
constexpr std::size_t kChunk = 4096;

// One computation of maps: the sums of cosines and sines go into g and s, the first moment into
// meanArrival, and become what those hold in place.
struct Pass {
  const CFlimImage &sample;
  const PhasorSetup &setup;
  const Calibration &calibration;
  PhasorMaps &maps;
  bool phasor;
  bool moment;
  ChannelTables tables = TablesFor(setup);
  SumsKernel kernel = FastestKernel(sample);
};

// A map not asked for is emptied, its storage kept.
void SizeMaps(const Pass &pass) {
  PhasorMaps &maps = pass.maps;
  const std::size_t n = maps.width * maps.height;
  maps.photons.resize(n);
  for (std::vector<double> *map :
       {&maps.g, &maps.s, &maps.tauPhase, &maps.tauModulation, &maps.meanArrival}) {
    if (map == &maps.meanArrival ? pass.moment : pass.phasor)
      map->resize(n);
    else
      map->clear();
  }
}

void Sum(const Pass &pass, std::size_t first, std::size_t count) {
  PhasorMaps &maps = pass.maps;
  PixelSums out;
  out.photons = maps.photons.data() + first;
  if (pass.phasor) {
    out.cosine = maps.g.data() + first;
    out.sine = maps.s.data() + first;
  }
  if (pass.moment)
    out.moment = maps.meanArrival.data() + first;
  SumCurves(pass.sample, first, count, pass.tables, out, pass.kernel);
}

void Bin(PhasorMaps &maps, int bin) {
  for (std::vector<double> *map : {&maps.photons, &maps.g, &maps.s, &maps.meanArrival}) {
    if (!map->empty())
      BoxSum(*map, maps.width, maps.height, static_cast<std::size_t>(bin));
  }
}

bool Counted(double photons, const PhasorSetup &setup) {
  return photons >= setup.minPhotons && photons > 0;
}

// The sums become the calibrated phasor: rotated by the phase shift and scaled by the modulation factor.
void FinishPhasor(const Pass &pass, std::size_t first, std::size_t end) {
  PhasorMaps &maps = pass.maps;
  const double a = pass.calibration.modulationFactor * std::cos(pass.calibration.phaseShift);
  const double b = pass.calibration.modulationFactor * std::sin(pass.calibration.phaseShift);
  for (std::size_t i = first; i < end; ++i) {
    const double photons = maps.photons[i];
    if (!Counted(photons, pass.setup)) {
      maps.g[i] = maps.s[i] = maps.tauPhase[i] = maps.tauModulation[i] = kNone;
      continue;
    }
    const double g = maps.g[i] / photons;
    const double s = maps.s[i] / photons;
    maps.g[i] = a * g - b * s;
    maps.s[i] = b * g + a * s;
    const ApparentLifetimes tau = LifetimesOf(maps.g[i], maps.s[i], pass.setup.omega);
    maps.tauPhase[i] = tau.phase;
    maps.tauModulation[i] = tau.modulation;
  }
}

void FinishMeanArrival(const Pass &pass, std::size_t first, std::size_t end) {
  PhasorMaps &maps = pass.maps;
  const double dt = pass.setup.channelWidthNs;
  for (std::size_t i = first; i < end; ++i) {
    const double photons = maps.photons[i];
    maps.meanArrival[i] = Counted(photons, pass.setup)
                              ? dt * (maps.meanArrival[i] / photons) - pass.calibration.instrumentMeanNs
                              : kNone;
  }
}

void Finish(const Pass &pass, std::size_t first, std::size_t end) {
  if (pass.phasor)
    FinishPhasor(pass, first, end);
  if (pass.moment)
    FinishMeanArrival(pass, first, end);
}

} // namespace

PhasorMaps ComputePhasorMaps(const CFlimImage &sample, const PhasorSetup &setup,
                             const Calibration &calibration, MapParts parts) {
  PhasorMaps maps;
  ComputePhasorMaps(sample, setup, calibration, parts, maps);
  return maps;
}

void ComputePhasorMaps(const CFlimImage &sample, const PhasorSetup &setup, const Calibration &calibration,
                       MapParts parts, PhasorMaps &maps) {
  maps.width = static_cast<std::size_t>(std::max(sample.width(), 0));
  maps.height = static_cast<std::size_t>(std::max(sample.height(), 0));
  // without the instrument's own mean arrival time there is nothing to tell it from
  const Pass pass{sample, setup,        calibration,
                  maps,   parts.phasor, parts.meanArrival && calibration.kind != CalibrationKind::None};
  SizeMaps(pass);
  const std::size_t n = maps.photons.size();
  if (setup.bin == 0) {
    for (std::size_t first = 0; first < n; first += kChunk) {
      Sum(pass, first, std::min(kChunk, n - first));
      Finish(pass, first, std::min(first + kChunk, n));
    }
  } else {
    Sum(pass, 0, n);
    Bin(maps, setup.bin);
    Finish(pass, 0, n);
  }
  if (parts.meanArrival && !pass.moment)
    maps.meanArrival.assign(n, kNone);
}

ApparentLifetimes LifetimesOf(double g, double s, double omega) {
  const double m2 = g * g + s * s;
  if (!(g > 0) || !(m2 <= 1) || m2 == 0)
    return {kNone, kNone};
  // the formulas as they are written, so that every reader of the maps gets the same numbers to the
  // last digit
  return {s / (omega * g), std::sqrt(1 / m2 - 1) / omega};
}

std::vector<std::uint8_t> SelectInCircle(const PhasorMaps &maps, double g, double s, double r) {
  std::vector<std::uint8_t> mask(maps.width * maps.height, 0);
  const std::size_t n = std::min({mask.size(), maps.g.size(), maps.s.size()});
  for (std::size_t i = 0; i < n; ++i)
    mask[i] = InCircle(maps.g[i], maps.s[i], g, s, r) ? 1 : 0;
  return mask;
}

} // namespace flim
