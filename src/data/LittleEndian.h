/*
 * Builds values by shifting single bytes, so neither the host's byte order nor the pointer's
 * alignment matters; the signed and float readers reinterpret the unsigned bits.
 */
#pragma once

#include <bit>
#include <cstdint>

// Little-endian fields decoded one at a time from bytes.
namespace flim {

inline std::uint16_t U16(const unsigned char *p) {
  // The bytes 0x34, 0x12 give 0x1234.
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::int16_t I16(const unsigned char *p) {
  return static_cast<std::int16_t>(U16(p));
}
inline std::uint32_t U32(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t I32(const unsigned char *p) {
  return static_cast<std::int32_t>(U32(p));
}
inline float F32(const unsigned char *p) {
  return std::bit_cast<float>(U32(p));
}

} // namespace flim
