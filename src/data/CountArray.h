#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

// The arrays that hold the counts of a data block. Large ones are backed by huge pages where the
// system offers them, which halves the cost of mapping a freshly allocated block.
namespace flim {

struct FreeCounts {
  void operator()(void *counts) const { std::free(counts); }
};
template <typename T> using CountArray = std::unique_ptr<T[], FreeCounts>;

// Uninitialised memory of the given size, or null when it cannot be had.
void *AllocateCountBytes(std::size_t bytes);

// n uninitialised entries, or null.
template <typename T> CountArray<T> AllocateCounts(std::size_t n) {
  if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
    return nullptr;
  return CountArray<T>(static_cast<T *>(AllocateCountBytes(n * sizeof(T))));
}

// The 32-bit counts narrowed to 16 bits in the same memory, which is then shrunk to fit; every count
// must fit 16 bits. Null only when the memory could not be shrunk (the counts are then released).
CountArray<std::uint16_t> NarrowCounts(CountArray<std::uint32_t> wide, std::size_t n);

} // namespace flim
