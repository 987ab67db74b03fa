// Both intensities of curves found in one loop (the command line's read in steps) against each found
// alone and against plain sums and maxima: every width of curve around the vector steps, counts at both
// ends of 16 bits, and 32-bit counts.
#include "data/FlimImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

template <typename Count>
std::vector<Count> Curves(std::size_t pixels, std::size_t channels, std::uint32_t top) {
  std::vector<Count> counts(pixels * channels);
  std::uint64_t state = 7;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::uint32_t r = static_cast<std::uint32_t>(state >> 33);
    // whole curves of the largest count, of zeros, and counts across the range
    const std::size_t pixel = i / channels;
    counts[i] = static_cast<Count>(pixel % 7 == 3 ? top : pixel % 7 == 5 ? 0 : r % (top + 1u));
  }
  return counts;
}

template <typename Count> void Check(std::size_t channels, std::uint32_t top) {
  SCOPED_TRACE(std::to_string(channels) + " channels of " + std::to_string(8 * sizeof(Count)) + " bits");
  const std::size_t pixels = 23;
  const std::vector<Count> counts = Curves<Count>(pixels, channels, top);
  std::vector<std::int32_t> sums(pixels, -1), peaks(pixels, -1), sumsAlone(pixels, -2),
      peaksAlone(pixels, -2);
  flim::CurveIntensities(counts.data(), pixels, channels, sums.data(), peaks.data());
  flim::CurveIntensities(counts.data(), pixels, channels, sumsAlone.data(), nullptr);
  flim::CurveIntensities(counts.data(), pixels, channels, nullptr, peaksAlone.data());
  for (std::size_t p = 0; p < pixels; ++p) {
    const auto first = counts.begin() + static_cast<std::ptrdiff_t>(p * channels);
    const auto sum = std::accumulate(first, first + static_cast<std::ptrdiff_t>(channels), std::int64_t{0});
    const auto peak = *std::max_element(first, first + static_cast<std::ptrdiff_t>(channels));
    EXPECT_EQ(sums[p], sum) << "pixel " << p;
    EXPECT_EQ(peaks[p], static_cast<std::int32_t>(peak)) << "pixel " << p;
    EXPECT_EQ(sumsAlone[p], sum) << "pixel " << p;
    EXPECT_EQ(peaksAlone[p], static_cast<std::int32_t>(peak)) << "pixel " << p;
  }
}

TEST(CurveIntensities, BothInOneLoopAreEachAloneAndThePlainSumAndMaximum) {
  for (const std::size_t channels : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 64, 100, 256, 4096}) {
    Check<std::uint16_t>(channels, 65535);
    Check<std::uint16_t>(channels, 300);
    Check<std::uint32_t>(channels, 500000);
  }
}

} // namespace
