/*
 * Adds an array of 16- or 32-bit counts onto an array of sums of the same length, element by
 * element. The overloads all forward to one shared loop, and target_clones builds each of them
 * twice, with AVX2 and for the baseline processor, the choice being made at run time.
 */
#include "data/AddCounts.h"

namespace flim {
namespace {

// Has to be inlined: only inside the caller's body is the loop compiled for that clone's
// instruction set. As a function of its own it would be built for the baseline alone.
template <typename Sum, typename Count>
[[gnu::always_inline]] inline void AddTo(Sum *sums, const Count *counts, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j)
    sums[j] += static_cast<Sum>(counts[j]);
}

} // namespace

[[gnu::target_clones("avx2", "default")]] void AddCounts(double *sums, const std::uint16_t *counts,
                                                         std::size_t n) {
  AddTo(sums, counts, n);
}

[[gnu::target_clones("avx2", "default")]] void AddCounts(double *sums, const std::uint32_t *counts,
                                                         std::size_t n) {
  AddTo(sums, counts, n);
}

[[gnu::target_clones("avx2", "default")]] void AddCounts(std::uint32_t *sums, const std::uint16_t *counts,
                                                         std::size_t n) {
  AddTo(sums, counts, n);
}

[[gnu::target_clones("avx2", "default")]] void AddCounts(std::uint32_t *sums, const std::uint32_t *counts,
                                                         std::size_t n) {
  AddTo(sums, counts, n);
}

[[gnu::target_clones("avx2", "default")]] void AddCounts(std::uint64_t *sums, const std::uint16_t *counts,
                                                         std::size_t n) {
  AddTo(sums, counts, n);
}

[[gnu::target_clones("avx2", "default")]] void AddCounts(std::uint64_t *sums, const std::uint32_t *counts,
                                                         std::size_t n) {
  AddTo(sums, counts, n);
}

} // namespace flim
