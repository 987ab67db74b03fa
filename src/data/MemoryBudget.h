#pragma once

#include <cstdint>

// How much memory a load may take.
namespace flim {

// Left to the rest of the system and the program: a load that would take the last of the memory
// would only move the failure elsewhere.
inline constexpr std::int64_t kMemoryMargin = std::int64_t{256} << 20;

// The physical memory the system reports as available (within this process's control group limit,
// where it has one), less kMemoryMargin, never below 0; the largest int64 when the system tells
// nothing.
std::int64_t AvailableMemory();

} // namespace flim
