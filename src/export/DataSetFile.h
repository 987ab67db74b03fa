#pragma once

#include "base/Result.h"

#include <cstdint>
#include <string>
#include <vector>

class CFlimImage;

namespace flim {
class PixelCurves;
}

// The data-set save file that lifetime-fitting programs read line by line: a fixed head, the image
// size, the channel count and the number of selected pixels, the time axis, one line per selected
// pixel with its index and counts, and the intensity map. CR LF line ends; lines from the time axis on
// end in a space.
namespace flim {

// Replaces the file at path once all of it was written; a failure leaves an older file as it was and
// answers the failure with the system's reason. selectedCount is written as given; the pixel lines come
// from the non-zero entries of mask (pixels beyond the mask count as not selected).
Status WriteDataSetFile(const std::string &path, const CFlimImage &set, const std::vector<std::uint8_t> &mask,
                        std::int32_t selectedCount);
// The same with the pixel lines' curves taken from curves; a curve that cannot be read fails the save,
// the older file kept.
Status WriteDataSetFile(const std::string &path, const CFlimImage &set, PixelCurves &curves,
                        const std::vector<std::uint8_t> &mask, std::int32_t selectedCount);

} // namespace flim
