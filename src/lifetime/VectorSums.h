#pragma once

#include "lifetime/CurveSums.h"

#include <cstddef>
#include <cstdint>

// The Vector kernel of SumCurves, in a file of its own because it is compiled for AVX2 and FMA and
// runs only where the processor has them.
namespace flim {

bool VectorSumsAvailable();
// Only where VectorSumsAvailable().
void VectorSums(const std::uint16_t *counts, std::size_t pixels, std::size_t channels,
                const ChannelTables &tables, const PixelSums &out);

} // namespace flim
