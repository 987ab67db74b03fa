#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The printed forms of numbers in every file the program writes, into a caller's buffer. Each answers
// the number of characters written, never more than NumberRoom.
namespace flim {

inline constexpr std::size_t NumberRoom = 32;

namespace detail {
inline constexpr char DigitPairs[] = "00010203040506070809"
                                     "10111213141516171819"
                                     "20212223242526272829"
                                     "30313233343536373839"
                                     "40414243444546474849"
                                     "50515253545556575859"
                                     "60616263646566676869"
                                     "70717273747576777879"
                                     "80818283848586878889"
                                     "90919293949596979899";

inline int DigitCount(std::uint32_t v) {
  int n = 1;
  for (; v >= 10000; v /= 10000)
    n += 4;
  return n + (v >= 10) + (v >= 100) + (v >= 1000);
}
} // namespace detail

// Decimal digits without leading zeros. Counts (below 100000) take a path without digit loops: all
// five digits are formed in a register and the leading zeros shifted out. Writes 8 bytes.
inline std::size_t PrintUnsigned(char *out, std::uint32_t v) {
  if (v < 100000) {
    const std::uint32_t low = v % 10000;
    std::uint16_t high = 0;
    std::uint16_t last = 0;
    std::memcpy(&high, detail::DigitPairs + 2 * (low / 100), 2);
    std::memcpy(&last, detail::DigitPairs + 2 * (low % 100), 2);
    // The five characters in memory order in one register (first character in the low byte).
    const std::uint64_t word =
        (std::uint64_t{'0'} + v / 10000) | std::uint64_t{high} << 8 | std::uint64_t{last} << 24;
    const int n = 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000);
    const std::uint64_t shifted = word >> (8 * (5 - n));
    std::memcpy(out, &shifted, 8);
    return static_cast<std::size_t>(n);
  }
  const int n = detail::DigitCount(v);
  char *p = out + n;
  while (v >= 100) {
    const std::uint32_t pair = (v % 100) * 2;
    v /= 100;
    *--p = detail::DigitPairs[pair + 1];
    *--p = detail::DigitPairs[pair];
  }
  if (v >= 10) {
    *--p = detail::DigitPairs[v * 2 + 1];
    *--p = detail::DigitPairs[v * 2];
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return static_cast<std::size_t>(n);
}

inline std::size_t PrintSigned(char *out, std::int32_t v) {
  if (v >= 0)
    return PrintUnsigned(out, static_cast<std::uint32_t>(v));
  *out = '-';
  return 1 + PrintUnsigned(out + 1, 0u - static_cast<std::uint32_t>(v));
}

// General notation with 6 significant digits: fixed form for decimal exponents -4 to 5 of the rounded
// value, scientific form ("1.23457e+06", at least two exponent digits) otherwise; trailing zeros and a
// bare point dropped; "inf" and "nan" with "-" when the sign bit is set; any zero prints as "0".
std::size_t PrintReal(char *out, double v);

} // namespace flim
