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

// Block `block` of the file into set, opened through a file source of its own so that nothing reaches
// the console; empty on success, else the reason.
std::string LoadBlockQuietly(CFlimImage &set, const std::string &path, int block);

// What sdt-info prints for block `block` of the file at path: that block's data set (intensity as photon
// sums) and the block lines. The counts are read in pieces and never held, so that a file whose blocks
// inflate to gigabytes costs no more memory than a small one. On a refusal dataSet is empty and refusal
// holds the reason a load would give (memory aside); the block lines come from the headers, so they are
// there for refused files too.
struct FileReport {
  std::string dataSet;
  std::string refusal;
  std::string blocks;
};
FileReport ReportFile(const std::string &path, int block);

// The sums of the block a loaded set holds, from its counts.
void TakeTotals(std::vector<SdtBlockInfo> &blocks, const CFlimImage &set);

} // namespace flim
