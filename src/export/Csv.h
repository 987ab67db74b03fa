#pragma once

#include "base/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFlimImage;

namespace flim {
class PixelCurves;
}

// The decays as a table for pandas, R or a spreadsheet: a header row, the time of each channel in ns in
// the first column, then one column per decay. Reals in their shortest exact form, so that a sum read
// back is the sum written. Each answers the failure with the system's reason when the file cannot be written;
// an older file stays as it was.
namespace flim {

// One column per selected pixel of set, in increasing index, headed x<column>_y<row>.
Status WritePixelsCsv(const std::string &path, const CFlimImage &set, const std::vector<std::uint8_t> &mask);
// The same with the curves taken from curves; a curve that cannot be read fails it before the file is
// opened.
Status WritePixelsCsv(const std::string &path, const CFlimImage &set, PixelCurves &curves,
                      const std::vector<std::uint8_t> &mask);

// One column "sum" of channel sums; channel j stands at j x channelWidth.
Status WriteSumsCsv(const std::string &path, double channelWidth, const std::vector<std::uint32_t> &sums);
Status WriteSumsCsv(const std::string &path, double channelWidth, const std::vector<double> &sums);

} // namespace flim
