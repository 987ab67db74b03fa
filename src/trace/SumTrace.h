#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFlimImage;

namespace flim {
class PixelCurves;
}

// The summed decay of the selection and the rule that ties the background level to the track bar.
namespace flim {

// Sets the trace's first channelCount entries to 0 and adds the curve of every selected pixel of set.
// Reads only what the arrays hold: a mask, trace or count block shorter than the set's geometry
// limits the sum instead of being overrun.
void SumSelection(const CFlimImage &set, const std::vector<std::uint8_t> &selectionMask,
                  std::vector<double> &sumTrace);
// The same with the curves taken from curves (the set gives the channels); false with the reason where a
// curve could not be read, the trace then incomplete.
bool SumSelection(const CFlimImage &set, PixelCurves &curves, const std::vector<std::uint8_t> &selectionMask,
                  std::vector<double> &sumTrace, std::string &reason);

// Takes level off every entry; results below 0 stay.
void SubtractLevel(std::vector<double> &sumTrace, double level);

// The values a save writes: each entry when it is at least 0, else 0 (a value that is not a number
// too). The trace itself keeps its values.
std::vector<double> ValuesToSave(const std::vector<double> &sumTrace);

// Cuts the fraction toward zero into a signed 32-bit integer. Beyond the integer's range it gives
// the nearest end (a summed trace can exceed 2^31 counts), and 0 for a value that is not a number.
std::int32_t Trunc(double value);

// Level of a track-bar position on the axis axisMin ... axisMax: axisMax + axisMin - position.
double LevelOfPosition(double axisMin, double axisMax, std::int32_t position);

// The track bar's tick frequency for a range: (maximum - minimum) / 50 in integers.
std::int32_t TickFrequency(std::int32_t minimum, std::int32_t maximum);

} // namespace flim
