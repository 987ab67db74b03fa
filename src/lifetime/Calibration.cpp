/*
 * Derives the phase shift, modulation factor and instrument mean time from a set of known
 * lifetime. Calibrate first checks that the set fits the sample, then adds all its curves into one
 * decay, takes that decay's phasor with tables built from the sample's setup, and compares it with
 * the ideal phasor. The check has to come first: it rules out a null set and a channel count that
 * differs from the tables' length.
 */
#include "lifetime/Calibration.h"

#include "data/FlimImage.h"
#include "lifetime/CurveSums.h"
#include "lifetime/Phasor.h"
#include "lifetime/RealText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace flim {
namespace {

// Below this the summed decay is as good as flat (its phasor is rounding noise) and would scale every
// pixel by an arbitrary factor; real decays lie above 0.01.
constexpr double kLeastModulation = 1e-9;

std::string SetName(CalibrationKind kind) {
  return kind == CalibrationKind::Scatter ? "scatter set" : "reference set";
}

// Every count of the block added into the channel it belongs to.
std::vector<double> SummedDecay(const CFlimImage &set) {
  const auto channels = static_cast<std::size_t>(std::max<std::int16_t>(set.channelCount(), 0));
  std::vector<std::uint64_t> sums(channels, 0);
  if (channels > 0)
    set.VisitCounts([&](const auto *counts) {
      // Curves lie one after another, so with 256 channels index 300 is channel 44 of the second
      // curve. Integer sums keep the additions exact until the conversion to double.
      for (std::size_t i = 0; i < set.countsSize(); ++i)
        sums[i % channels] += counts[i];
    });
  return std::vector<double>(sums.begin(), sums.end());
}

struct DecaySums {
  double photons = 0, cosine = 0, sine = 0, moment = 0;
};

// The tables must have at least as many channels as the decay. The moment is in channels, not ns.
DecaySums SumsOf(const std::vector<double> &decay, const ChannelTables &tables) {
  DecaySums sums;
  for (std::size_t k = 0; k < decay.size(); ++k) {
    sums.photons += decay[k];
    sums.cosine += decay[k] * tables.cosine[k];
    sums.sine += decay[k] * tables.sine[k];
    sums.moment += decay[k] * static_cast<double>(k);
  }
  return sums;
}

Status Agrees(const PhasorSetup &setup, const CalibrationSet &reference) {
  const std::string what = SetName(reference.kind);
  if (reference.set == nullptr)
    return Fail("no " + what + " is loaded");
  const CFlimImage &set = *reference.set;
  if (set.channelCount() != setup.channels)
    return Fail("the " + what + " has " + std::to_string(set.channelCount()) + " time channels, the sample " +
                std::to_string(setup.channels));
  // Compared without a tolerance, since the tables place the reference's channels at the sample's
  // times.
  if (set.channelWidth() != setup.channelWidthNs)
    return Fail("the " + what + "'s channel width is " + RealText(set.channelWidth()) + " ns, the sample's " +
                RealText(setup.channelWidthNs) + " ns");
  // Written as a negated >= so that a NaN lifetime is refused too.
  if (reference.kind == CalibrationKind::Reference && !(reference.lifetimeNs >= 0))
    return Fail("the reference lifetime must be 0 ns or more, not " + RealText(reference.lifetimeNs));
  return {};
}

} // namespace

Result<Calibration> Calibrate(const PhasorSetup &setup, const CalibrationSet &reference) {
  if (reference.kind == CalibrationKind::None)
    return Calibration{};
  if (const Status agrees = Agrees(setup, reference); !agrees)
    return Fail(agrees.error());
  const DecaySums sums = SumsOf(SummedDecay(*reference.set), TablesFor(setup));
  // Keeps the divisions by photons below from dividing by zero.
  if (!(sums.photons > 0))
    return Fail("the " + SetName(reference.kind) + " holds no photons");
  Calibration c;
  c.kind = reference.kind;
  c.file = reference.file;
  c.lifetimeNs = reference.kind == CalibrationKind::Reference ? reference.lifetimeNs : 0;
  c.photons = sums.photons;
  // The sums need no division by photons here, as a common positive factor leaves the angle
  // unchanged.
  c.phase = std::atan2(sums.sine, sums.cosine);
  c.modulation = std::hypot(sums.cosine, sums.sine) / sums.photons;
  if (!(c.modulation > kLeastModulation))
    return Fail("the summed decay of the " + SetName(reference.kind) +
                " has no modulation at this frequency");
  // For a scatter set this is the point (1, 0), so the shift is minus the measured phase and the
  // factor 1 / modulation.
  const PhasorPoint known = LifetimePhasor(c.lifetimeNs, setup.omega);
  // The remainder takes off whole turns: known 1.0 and measured -3.0 differ by 4.0, which becomes
  // -2.28.
  c.phaseShift = std::remainder(std::atan2(known.s, known.g) - c.phase, 2 * std::numbers::pi);
  c.modulationFactor = std::hypot(known.g, known.s) / c.modulation;
  // Mean channel times width, less the known lifetime: channel 30 at 0.1 ns with a lifetime of 2
  // ns leaves 1 ns.
  c.instrumentMeanNs = setup.channelWidthNs * sums.moment / sums.photons - c.lifetimeNs;
  return c;
}

} // namespace flim
