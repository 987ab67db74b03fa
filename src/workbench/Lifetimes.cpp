/*
 * Turns a sample into phasor maps and facts, then derives from them the values and colours of a
 * picture, the pixels under cursor circles and the lifetimes of a selection. AnalyseLifetimes runs
 * first, since the setup, calibration and maps it stores are what the later steps read.
 * SummedLifetimes goes back to the sample's curves for its counts and takes only setup and
 * calibration from the analysis. BatchArguments needs no analysis: it writes options, cursors and
 * calibration as command-line text.
 */
#include "workbench/Lifetimes.h"

#include "data/FlimImage.h"
#include "lifetime/CurveSums.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace flim {

Result<LifetimeAnalysis> AnalyseLifetimes(const CFlimImage &sample, const std::string &file,
                                          const PhasorOptions &options,
                                          const std::optional<CalibrationSet> &calibration, MapParts parts) {
  Result<PhasorSetup> setup = ResolvePhasor(sample, options);
  if (!setup)
    return Fail(setup.error());
  LifetimeAnalysis analysis;
  analysis.setup = *setup;
  // Calibrate needs the resolved setup, and maps and facts need both, so the order is fixed.
  // Without a calibration set they get the default-constructed Calibration.
  if (calibration) {
    Result<Calibration> calibrated = Calibrate(analysis.setup, *calibration);
    if (!calibrated)
      return Fail(calibrated.error());
    analysis.calibration = std::move(*calibrated);
  }
  analysis.maps = ComputePhasorMaps(sample, analysis.setup, analysis.calibration, parts);
  analysis.facts = FactsOf(file, sample, analysis.setup, analysis.calibration);
  return analysis;
}

// The reference points into analysis and lasts no longer than its maps do. Intensity has no
// lifetime values and gets the static empty vector, which stays valid after the return.
const std::vector<double> &PictureValues(const LifetimeAnalysis &analysis, Picture picture) {
  static const std::vector<double> none;
  switch (picture) {
  case Picture::PhaseLifetime:
    return analysis.maps.tauPhase;
  case Picture::ModulationLifetime:
    return analysis.maps.tauModulation;
  case Picture::MeanArrival:
    return analysis.maps.meanArrival;
  case Picture::Intensity:
    break;
  }
  return none;
}

// For Picture::Intensity the value list is empty, and so is the colour map.
ColourMap PictureColours(const LifetimeAnalysis &analysis, Picture picture, LifetimeRange range) {
  return LifetimeColourMap(PictureValues(analysis, picture), analysis.maps.photons, range);
}

std::vector<std::uint8_t> PixelsUnderCursors(const LifetimeAnalysis &analysis, const CursorCircles &cursors) {
  std::vector<std::uint8_t> under(analysis.maps.width * analysis.maps.height, 0);
  for (const CursorCircle &cursor : cursors) {
    if (!cursor.on)
      continue;
    const std::vector<std::uint8_t> inside = SelectInCircle(analysis.maps, cursor.g, cursor.s, cursor.r);
    for (std::size_t i = 0; i < under.size() && i < inside.size(); ++i)
      under[i] = under[i] | inside[i];
  }
  return under;
}

CursorPixels CursorTint(const LifetimeAnalysis &analysis, const CursorCircles &cursors) {
  CursorPixels pixels;
  const PhasorMaps &maps = analysis.maps;
  pixels.tint.assign(maps.width * maps.height, 0);
  const std::size_t n = std::min({pixels.tint.size(), maps.g.size(), maps.s.size()});
  // the last cursor first, so that where cursors overlap the first one's tint stays
  for (std::size_t c = cursors.size(); c-- > 0;) {
    const CursorCircle &cursor = cursors[c];
    if (!cursor.on)
      continue;
    // 0 means no cursor, so marks start at 1. A pixel under cursors 0 and 2 is written 3, then 1,
    // and keeps 1; both cursors still count it, so the counts can add up to more than the tinted
    // pixels.
    const auto mark = static_cast<std::uint8_t>(c + 1);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const bool inside = InCircle(maps.g[i], maps.s[i], cursor.g, cursor.s, cursor.r);
      pixels.tint[i] = inside ? mark : pixels.tint[i];
      count += inside ? 1 : 0;
    }
    pixels.counts[c] = count;
  }
  return pixels;
}

SelectionLifetimes SummedLifetimes(const CFlimImage &sample, const std::vector<std::uint8_t> &mask,
                                   const LifetimeAnalysis *analysis) {
  // A negative channel count becomes 0 here instead of wrapping to a huge size in the cast.
  const auto channels = static_cast<std::size_t>(std::max<std::int16_t>(sample.channelCount(), 0));
  const std::size_t pixels = std::min(mask.size(), ImagePixels(sample));
  std::vector<double> decay(channels, 0.0);
  for (std::size_t p = 0; p < pixels; ++p)
    if (mask[p] != 0)
      sample.Curve(p).Visit([&](const auto *counts) {
        for (std::size_t k = 0; k < channels; ++k)
          decay[k] += counts[k];
      });
  SelectionLifetimes summed;
  for (const double f : decay)
    summed.photons += f;
  // The photon total is returned even when no lifetimes can be worked out. Zero photons would
  // divide by zero below, and the tables belong to the setup's channel count, so a different count
  // in the sample would not match them.
  if (!analysis || summed.photons <= 0 || analysis->setup.channels != static_cast<int>(channels))
    return summed;
  const ChannelTables tables = TablesFor(analysis->setup);
  double g = 0;
  double s = 0;
  for (std::size_t k = 0; k < channels; ++k) {
    g += decay[k] * tables.cosine[k];
    s += decay[k] * tables.sine[k];
  }
  // the calibration turns and scales every phasor alike
  const Calibration &c = analysis->calibration;
  // Dividing by the photons turns the sums into a mean phasor. With g 300, s 400, 1000 photons and
  // factor 1, no shift gives (0.3, 0.4) and a quarter turn gives (-0.4, 0.3).
  const double m = c.modulationFactor / summed.photons;
  const double gc = m * (g * std::cos(c.phaseShift) - s * std::sin(c.phaseShift));
  const double sc = m * (g * std::sin(c.phaseShift) + s * std::cos(c.phaseShift));
  const ApparentLifetimes lifetimes = LifetimesOf(gc, sc, analysis->setup.omega);
  summed.known = true;
  summed.phase = lifetimes.phase;
  summed.modulation = lifetimes.modulation;
  return summed;
}

namespace {

// The shortest text that reads back to the same double, so that the command line selects what was seen.
std::string Real(double value) {
  // The shortest form of a double takes at most 24 characters, so the buffer always suffices.
  // to_chars writes no terminator, hence the string is built from both ends.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, end};
}

std::string FrequencyArgument(const PhasorOptions &options) {
  switch (options.frequency) {
  case FrequencySource::File:
    return "file";
  case FrequencySource::Typed:
    return Real(options.typedMhz);
  case FrequencySource::Window:
    break;
  }
  return "window";
}

// Quoted for a shell where it holds anything beyond the characters of plain file names.
std::string ShellWord(const std::string &word) {
  // An empty word must be quoted too, or the shell would drop the argument.
  if (!word.empty() &&
      word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/-+=:,") ==
          std::string::npos)
    return word;
  std::string quoted = "'";
  // Single quotes keep everything literal except a single quote, which has to close the quoting,
  // stand escaped and open it again: it's becomes 'it'\''s'.
  for (const char c : word)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

} // namespace

std::string BatchArguments(const PhasorOptions &options, const CursorCircles &cursors,
                           const std::optional<CalibrationSet> &calibration) {
  std::string arguments;
  // Each --select ends with a space because --harmonic always follows; the optional calibration
  // arguments start with one instead, so the text never ends in a space.
  for (const CursorCircle &cursor : cursors)
    if (cursor.on)
      arguments += "--select phasor:" + Real(cursor.g) + "," + Real(cursor.s) + "," + Real(cursor.r) + " ";
  arguments += "--harmonic " + std::to_string(options.harmonic) + " --frequency " +
               FrequencyArgument(options) + " --bin " + std::to_string(options.bin) + " --min-photons " +
               Real(options.minPhotons);
  if (calibration && calibration->kind == CalibrationKind::Scatter)
    arguments += " --scatter " + ShellWord(calibration->file);
  if (calibration && calibration->kind == CalibrationKind::Reference)
    arguments +=
        " --reference " + ShellWord(calibration->file) + " --lifetime " + Real(calibration->lifetimeNs);
  return arguments;
}

} // namespace flim
