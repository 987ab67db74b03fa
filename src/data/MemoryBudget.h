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

// The part of the memory that one of several processes loading at once may take, when it is set: a
// load that needs more than share, though no more than whole (the memory the shares divide), is
// refused as one to run again alone, and TakeShareRefusal tells so. Unset: every load may take
// AvailableMemory.
struct MemoryShare {
  std::int64_t share = -1; // negative: unset
  std::int64_t whole = -1;
};
void SetMemoryShare(MemoryShare share);
MemoryShare CurrentMemoryShare();

// Notes that a load was refused by the share alone.
void NoteShareRefusal();
// Whether a load was refused by the share alone since the last call.
bool TakeShareRefusal();

} // namespace flim
