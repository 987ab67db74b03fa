#pragma once

#include "data/SdtReader.h"

#include <string>
#include <vector>

class CFlimImage;

// What the reader makes of an SDT file, as text for people and scripts (sdt-info, the batch info
// command): the data set as "name: value" lines, and one "block N: ..." line per data block.
namespace flim {

// pixelCount, width, height, channelCount, channelWidth, timeWindow, countDivisor, measMode,
// maxIntensity, minIntensity, countSum and maxCount (the sums over the whole curves), a line each.
std::string DataSetReport(const CFlimImage &set);

// Per block: offset, length, type, countBits, compression, description, stored, pixels, width,
// height, channels, channelWidth, timeWindow, then "sum S, peak P" where known and "refused: R" where
// it cannot be loaded.
std::string BlockReport(const std::vector<SdtBlockInfo> &blocks);

// The sums of the ZIP blocks of the file at path but block `except`, learned by loading them one at a
// time, so that only one block is held.
void LoadTotals(const char *path, std::vector<SdtBlockInfo> &blocks, int except);
// The sums of the block a loaded set holds, from its counts.
void TakeTotals(std::vector<SdtBlockInfo> &blocks, const CFlimImage &set);

} // namespace flim
