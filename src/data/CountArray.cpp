#include "data/CountArray.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace flim {

void *AllocateCountBytes(std::size_t bytes) {
  constexpr std::size_t kHugePage = 2u << 20;
  if (bytes < 2 * kHugePage)
    return std::malloc(std::max<std::size_t>(bytes, 1));
  if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage)
    return nullptr;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void *memory = std::aligned_alloc(kHugePage, rounded);
  if (memory)
    ::madvise(memory, rounded, MADV_HUGEPAGE); // only advice: without huge pages the block still works
  return memory;
}

CountArray<std::uint16_t> NarrowCounts(CountArray<std::uint32_t> wide, std::size_t n) {
  // Through a small buffer in whole copies: the 16-bit counts overwrite 32-bit ones already read, and
  // the two widths never alias through pointers.
  constexpr std::size_t kPiece = 4096;
  std::uint16_t piece[kPiece];
  auto *bytes = reinterpret_cast<unsigned char *>(wide.get());
  for (std::size_t at = 0; at < n; at += kPiece) {
    const std::size_t m = std::min(kPiece, n - at);
    for (std::size_t i = 0; i < m; ++i)
      piece[i] = static_cast<std::uint16_t>(wide[at + i]);
    std::memcpy(bytes + at * sizeof(std::uint16_t), piece, m * sizeof(std::uint16_t));
  }
  void *shrunk = std::realloc(wide.get(), std::max<std::size_t>(n * sizeof(std::uint16_t), 1));
  if (!shrunk)
    return nullptr;
  static_cast<void>(wide.release());
  return CountArray<std::uint16_t>(static_cast<std::uint16_t *>(shrunk));
}

} // namespace flim
