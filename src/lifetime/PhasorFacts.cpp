/*
 * Gathers how a set of maps was made and turns it into ordered key and value text for the CSV and
 * TIFF writers. FactsOf copies the setup and calibration, derives the window and the laser period
 * from the sample, then words the warnings from those results. FactLines formats what it is given,
 * so facts changed after FactsOf keep their old warnings.
 */
#include "lifetime/PhasorFacts.h"

#include "data/FlimImage.h"
#include "export/NumberForms.h"
#include "lifetime/RealText.h"

#include <cmath>

namespace flim {
namespace {

// A fraction of the window, not of the laser period: a 12.5 ns window tolerates 0.25 ns, so a
// period of 12.8 ns warns and one of 12.7 ns does not.
constexpr double kWindowTolerance = 0.02;

// Six digits in a sentence; the key lines carry the exact values.
std::string Rounded(double value) {
  char text[NumberRoom];
  return std::string(text, PrintReal(text, value));
}

// In the order of the enumerators.
constexpr const char *kSourceNames[] = {"window", "file", "typed"};
constexpr const char *kKindNames[] = {"none", "scatter", "reference"};

// Names come from users and file systems: a line end in one would end its line early.
std::string OneLine(std::string text) {
  for (char &c : text) {
    if (c == '\n' || c == '\r')
      c = ' ';
  }
  return text;
}

std::vector<std::string> Warnings(const PhasorFacts &facts) {
  std::vector<std::string> warnings;
  if (facts.calibration.kind == CalibrationKind::None)
    warnings.push_back("the phasors are not calibrated (no scatter or reference set): the instrument's "
                       "response is in them, and there are no mean arrival times");
  // A file without a valid laser rate has no period to compare and gets no warning here.
  if (facts.laserPeriodNs &&
      std::abs(*facts.laserPeriodNs - facts.windowNs) > kWindowTolerance * facts.windowNs)
    warnings.push_back(
        "the laser period (" + Rounded(*facts.laserPeriodNs) + " ns) and the time window (" +
        Rounded(facts.windowNs) +
        " ns) differ by more than 2 %: the lifetimes are biased, the more the further they lie "
        "from the calibration's");
  return warnings;
}

} // namespace

PhasorFacts FactsOf(const std::string &file, const CFlimImage &sample, const PhasorSetup &setup,
                    const Calibration &calibration) {
  PhasorFacts facts;
  facts.file = file;
  facts.block = sample.block();
  facts.setup = setup;
  facts.calibration = calibration;
  facts.windowNs = TimeWindowNs(sample);
  // MHz to ns: 80 MHz gives a period of 12.5 ns.
  if (const std::optional<double> rate = LaserRateMhz(sample))
    facts.laserPeriodNs = 1000 / *rate;
  // Comes last because the warnings read the calibration, window and laser period set above.
  facts.warnings = Warnings(facts);
  return facts;
}

std::vector<std::pair<std::string, std::string>> FactLines(const PhasorFacts &facts) {
  const Calibration &c = facts.calibration;
  const bool calibrated = c.kind != CalibrationKind::None;
  // Without a calibration the numbers are left empty, so that a field's default cannot be read as
  // a measured value; the keys stay, and the lines keep their order.
  auto known = [calibrated](double value) { return calibrated ? RealText(value) : std::string(); };
  std::vector<std::pair<std::string, std::string>> lines = {
      {"file", OneLine(facts.file)},
      {"block", std::to_string(facts.block)},
      {"frequency_mhz", RealText(facts.setup.frequencyMhz)},
      {"frequency_source", kSourceNames[static_cast<int>(facts.setup.source)]},
      {"harmonic", std::to_string(facts.setup.harmonic)},
      {"calibration", kKindNames[static_cast<int>(c.kind)]},
      {"reference_file", calibrated ? OneLine(c.file) : std::string()},
      {"reference_lifetime_ns", known(c.lifetimeNs)},
      {"reference_photons", known(c.photons)},
      {"reference_phase_rad", known(c.phase)},
      {"reference_modulation", known(c.modulation)},
      {"phase_shift_rad", known(c.phaseShift)},
      {"modulation_factor", known(c.modulationFactor)},
      {"bin", std::to_string(facts.setup.bin)},
      {"min_photons", RealText(facts.setup.minPhotons)},
      {"window_ns", RealText(facts.windowNs)},
      {"laser_period_ns", facts.laserPeriodNs ? RealText(*facts.laserPeriodNs) : std::string()},
  };
  for (const std::string &warning : facts.warnings)
    lines.emplace_back("warning", warning);
  return lines;
}

} // namespace flim
