#pragma once

#include "base/Result.h"
#include "lifetime/Calibration.h"
#include "lifetime/Phasor.h"
#include "lifetime/PhasorFacts.h"
#include "lifetime/PhasorMaps.h"
#include "view/ColourMap.h"
#include "view/LifetimeColours.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFlimImage;

// The lifetime analysis of a sample as every front end runs it: the options checked against the sample,
// the calibration by a scatter or reference set, the maps and the facts every output states. The
// window's phasor window, its lifetime pictures and flim-batch come here, so the same options give the
// same numbers everywhere.
namespace flim {

struct LifetimeAnalysis {
  PhasorSetup setup;
  Calibration calibration;
  PhasorMaps maps;
  PhasorFacts facts;
};

// file names the sample in the facts. Without a calibration set the phasors are uncalibrated (and the
// facts say so).
Result<LifetimeAnalysis> AnalyseLifetimes(const CFlimImage &sample, const std::string &file,
                                          const PhasorOptions &options,
                                          const std::optional<CalibrationSet> &calibration,
                                          MapParts parts = {});

// What the main window's image paints: the intensity (the picture of its display mode) or one of the lifetime
// maps.
enum class Picture { Intensity, PhaseLifetime, ModulationLifetime, MeanArrival };

// A circle on the phasor plot; the pixels whose phasor lies inside are under it.
struct CursorCircle {
  bool on = false;
  double g = 0.5;
  double s = 0.3;
  double r = 0.05;
};
inline constexpr std::size_t CursorCount = 4;
using CursorCircles = std::array<CursorCircle, CursorCount>;

// The map a picture shows (empty for the intensity).
const std::vector<double> &PictureValues(const LifetimeAnalysis &analysis, Picture picture);

// A picture's colours: hue from the map's value over range, lightness from the photons.
ColourMap PictureColours(const LifetimeAnalysis &analysis, Picture picture, LifetimeRange range);

// 1 for each pixel under any cursor that is on: width x height bytes.
std::vector<std::uint8_t> PixelsUnderCursors(const LifetimeAnalysis &analysis, const CursorCircles &cursors);
// For each pixel, 1 + the first cursor that is on and holds it, or 0; and how many pixels each cursor
// holds (also those it shares with a cursor before it).
struct CursorPixels {
  std::vector<std::uint8_t> tint;
  std::array<std::size_t, CursorCount> counts{};
};
CursorPixels CursorTint(const LifetimeAnalysis &analysis, const CursorCircles &cursors);

// The summed decay of the selected pixels of the image: its photons and, once there are lifetimes, its
// calibrated phasor's apparent lifetimes (ns).
struct SelectionLifetimes {
  double photons = 0;
  bool known = false;
  double phase = 0;
  double modulation = 0;
};
SelectionLifetimes SummedLifetimes(const CFlimImage &sample, const std::vector<std::uint8_t> &mask,
                                   const LifetimeAnalysis *analysis);

// The command line that selects what the cursors select with the same options: "--select phasor:G,S,R"
// per cursor on, then the phasor options and the calibration.
std::string BatchArguments(const PhasorOptions &options, const CursorCircles &cursors,
                           const std::optional<CalibrationSet> &calibration);

} // namespace flim
