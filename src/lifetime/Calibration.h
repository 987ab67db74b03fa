#pragma once

#include "base/Result.h"

#include <string>

class CFlimImage;

// Calibration of the phasors by a set of known lifetime: a scatter set (lifetime 0, the instrument's
// response itself) or a reference dye of a known lifetime. The instrument shifts the phase and damps
// the modulation of every decay alike; the reference shows by how much.
namespace flim {

struct PhasorSetup;

enum class CalibrationKind { None, Scatter, Reference };

// The set to calibrate with, as the caller holds it.
struct CalibrationSet {
  CalibrationKind kind = CalibrationKind::Scatter;
  const CFlimImage *set = nullptr;
  std::string file;      // as the outputs name it
  double lifetimeNs = 0; // Reference only; a scatter set's lifetime is 0
};

// What a calibration applies and every output reports. Kind None: nothing applied (shift 0, factor 1)
// and no instrument mean arrival time known.
struct Calibration {
  CalibrationKind kind = CalibrationKind::None;
  std::string file;
  double lifetimeNs = 0;
  double photons = 0;          // of the summed decay of the whole set
  double phase = 0;            // measured phase of that decay, rad
  double modulation = 0;       // measured modulation (length of its phasor)
  double phaseShift = 0;       // added to the phase of every pixel, rad, in [-pi, pi]
  double modulationFactor = 1; // multiplies the modulation of every pixel
  double instrumentMeanNs = 0; // the instrument's own mean arrival time, subtracted from every pixel's
};

// The phasor of the summed decay of every curve of the set (also those beyond its image), against the
// phasor a single exponential of its lifetime has. Fails on a set whose channel count or channel width
// differs from the sample's, a set without photons or without modulation, a negative lifetime. Kind
// None gives the calibration that applies nothing.
Result<Calibration> Calibrate(const PhasorSetup &setup, const CalibrationSet &reference);

} // namespace flim
