#pragma once

#include "base/Result.h"

#include <string>

// The lifetime maps as files, written here so that the command line and the window write the same
// bytes. Both replace the file only once all of it is on the disk; a failure keeps the old file and
// carries the system's or the TIFF library's reason.
namespace flim {

struct PhasorFacts;
struct PhasorMaps;

// The facts as "# key: value" lines (FactLines), then the header
// x,y,photons,g,s,tau_phase_ns,tau_modulation_ns,mean_arrival_ns and one row per image pixel in pixel
// order; reals in their shortest exact form, an empty field where there is no value, CR LF line ends.
Status WritePhasorCsv(const std::string &path, const PhasorFacts &facts, const PhasorMaps &maps);

// One 32-bit float TIFF of six pages, each named by its PageName tag: photons, g, s, tau_phase_ns,
// tau_modulation_ns, mean_arrival_ns, NaN where there is no value. The first page's ImageDescription
// holds the facts as "key: value" lines.
Status WritePhasorTiff(const std::string &path, const PhasorFacts &facts, const PhasorMaps &maps);

} // namespace flim
