#pragma once

#include <cstddef>
#include <cstdint>

namespace flim {

// The CRC-32 of ZIP archives, continuing from crc (0 to start), as zlib's crc32 computes it; uses
// carry-less multiplication where the processor has it, since zlib's table walk would cost a fifth of
// the time of loading a compressed block.
std::uint32_t Crc32(std::uint32_t crc, const unsigned char *bytes, std::size_t size);

} // namespace flim
