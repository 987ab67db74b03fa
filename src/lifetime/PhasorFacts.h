#pragma once

#include "lifetime/Calibration.h"
#include "lifetime/Phasor.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class CFlimImage;

// What a lifetime output states about how its maps were made, in the same words in every output: the
// command line's files, the window's files and what the window shows.
namespace flim {

struct PhasorFacts {
  std::string file; // the sample's name as the caller gives it
  int block = 0;
  PhasorSetup setup;
  Calibration calibration;
  double windowNs = 0;                 // channelCount x channelWidth
  std::optional<double> laserPeriodNs; // from the file's laser rate, when it holds a valid one
  std::vector<std::string> warnings;
};

// The facts of maps of sample made with setup and calibration; warns when the phasors are not calibrated
// and when the laser period and the time window differ by more than 2 % of the window.
PhasorFacts FactsOf(const std::string &file, const CFlimImage &sample, const PhasorSetup &setup,
                    const Calibration &calibration);

// key, value in the order of the outputs; a key without a value has an empty one. The warnings follow,
// each as ("warning", text).
std::vector<std::pair<std::string, std::string>> FactLines(const PhasorFacts &facts);

} // namespace flim
