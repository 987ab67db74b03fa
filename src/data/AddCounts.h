#pragma once

#include "data/FlimImage.h"

#include <cstddef>
#include <cstdint>

// A curve's counts added to sums channel by channel, in 256-bit steps where the processor has them; each
// channel's sum takes its counts in the same order either way, so a sum in doubles is the same to the
// last digit. Unsigned 32-bit sums wrap modulo 2^32.
namespace flim {

void AddCounts(double *sums, const std::uint16_t *counts, std::size_t n);
void AddCounts(double *sums, const std::uint32_t *counts, std::size_t n);
void AddCounts(std::uint32_t *sums, const std::uint16_t *counts, std::size_t n);
void AddCounts(std::uint32_t *sums, const std::uint32_t *counts, std::size_t n);
void AddCounts(std::uint64_t *sums, const std::uint16_t *counts, std::size_t n);
void AddCounts(std::uint64_t *sums, const std::uint32_t *counts, std::size_t n);

// The first n counts of curve, of whichever width it holds.
template <typename Sum> void AddCurve(Sum *sums, CurveRef curve, std::size_t n) {
  curve.Visit([&](const auto *counts) { AddCounts(sums, counts, n); });
}

} // namespace flim
