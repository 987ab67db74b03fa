#pragma once

#include "base/Result.h"
#include "export/VectorTarget.h"

#include <cstdint>
#include <string>
#include <vector>

class CFlimImage;

namespace flim {
class PixelCurves;
}

// The per-pixel export and the channel sums of the reference and background exports.
namespace flim {

// One line per selected pixel, in increasing index: its counts, each followed by three spaces. Replaces
// the file once all of it was written; false with the system's reason on failure, the old file kept.
Status WritePixelExport(const std::string &path, const CFlimImage &set,
                        const std::vector<std::uint8_t> &mask);
// The same with the curves taken from curves; a curve that cannot be read fails it, the old file kept.
Status WritePixelExport(const std::string &path, const CFlimImage &set, PixelCurves &curves,
                        const std::vector<std::uint8_t> &mask);

// Per-channel sums over the selected pixels of set, modulo 2^32. A pixel of set without an entry in
// mask (the set is larger than the sample, or no sample is loaded) counts as not selected. With
// wholeSingleCurve, a set of exactly one curve is summed once whatever is selected.
std::vector<std::uint32_t> ChannelSums(const CFlimImage &set, const std::vector<std::uint8_t> &mask,
                                       bool wholeSingleCurve);

// The sums appended as a vector export of the form (WriteVectorExport), in its file
// (VectorExportTarget).
Status WriteChannelSums(const std::string &fileName, VectorForm form, const std::vector<std::uint32_t> &sums);

} // namespace flim
