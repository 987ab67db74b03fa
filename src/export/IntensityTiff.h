#pragma once

#include "base/Result.h"

#include <string>

class CFlimImage;

namespace flim {

// The intensity map of set as a greyscale TIFF of width x height pixels, one unsigned 32-bit sample
// each, holding the true values (image tools open it with the photon sums or peaks themselves, not a
// rescaled picture). The map is written as it is: the caller has run ComputeIntensity in the mode
// wanted. Replaces the file once all of it is on the disk; the failure with the system's or the
// TIFF library's reason, the old file kept.
Status WriteIntensityTiff(const std::string &path, const CFlimImage &set);

} // namespace flim
