#include "export/NumberForms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace flim {

namespace {

// Decimal exponents handled without the exact conversion.
constexpr int LowestX = -17;
constexpr int HighestX = 27;

// floor(e log10 2): the decimal exponent of a value of binary exponent e, or one below it.
constexpr int DecimalExponentAtMost(int binaryExponent) {
  return (binaryExponent * 78913) >> 18;
}

constexpr int LowestBinary = [] {
  int e = 0;
  while (DecimalExponentAtMost(e - 1) >= LowestX)
    --e;
  return e;
}();
constexpr int HighestBinary = [] {
  int e = 0;
  while (DecimalExponentAtMost(e + 1) <= HighestX - 1)
    ++e;
  return e;
}();

// Per binary exponent, the decimal exponent x it gives at most, the next power 10^(x + 1) that tells
// whether it is one more, and for both cases the scale 10^(5 - x) that brings six significant digits
// before the point. None of the look-ups waits for another. Scales below 1 are not exact doubles; the
// second rounding they add stays far inside the margins below.
struct ScaleTable {
  static constexpr int Size = HighestBinary - LowestBinary + 1;
  double nextPower[Size];
  double scaleBelow[Size];
  double scaleAbove[Size];
  int x[Size];
  ScaleTable() {
    for (int i = 0; i < Size; ++i) {
      x[i] = DecimalExponentAtMost(LowestBinary + i);
      nextPower[i] = static_cast<double>(std::pow(10.0L, x[i] + 1));
      scaleBelow[i] = static_cast<double>(std::pow(10.0L, 5 - x[i]));
      scaleAbove[i] = static_cast<double>(std::pow(10.0L, 4 - x[i]));
    }
  }
};

const ScaleTable Table;

std::size_t Fallback(char *out, double v) {
  return static_cast<std::size_t>(std::to_chars(out, out + NumberRoom, v, std::chars_format::general, 6).ptr -
                                  out);
}

// Added to 2^32, s (below 1e6 < 2^20) lands on a grid of 2^-20: its whole part and 20 bits of
// fraction are then fields of the bits of the sum, and the rounding is integer arithmetic. The grid
// adds at most 2^-21, far inside the margins of SixDigits.
std::uint64_t FixedPoint(double s) {
  std::uint64_t bits = 0;
  const double sum = s + 0x1p32;
  std::memcpy(&bits, &sum, sizeof bits);
  return bits;
}

// The six significant digits of |v| and their decimal exponent, or false where a fast rounding could
// differ from the exact one (a near tie or a boundary of the exponent); the exact conversion handles
// those rare values.
bool SixDigits(double v, std::uint32_t &digits, int &x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  // The binary exponent less the lowest in the table (v >= 2^binaryExponent).
  const std::uint32_t i = static_cast<std::uint32_t>((bits >> 52) & 0x7FF) - (1023 + LowestBinary);
  if (i >= ScaleTable::Size)
    return false;
  // Which scale applies differs from value to value, but in lists of real data it comes in runs: a
  // predicted branch there beats a select at the end of a longer chain of work.
  const bool up = v >= Table.nextPower[i];
  const std::uint64_t fixedPoint = FixedPoint(v * (up ? Table.scaleAbove[i] : Table.scaleBelow[i]));
  x = Table.x[i] + (up ? 1 : 0);
  const auto whole = static_cast<std::uint32_t>(fixedPoint >> 20);
  const auto fraction = static_cast<std::uint32_t>(fixedPoint & 0xFFFFF);
  // The scaled value is off by at most an ulp or two (below 1e-9), far inside these margins: outside
  // 10^5 to 10^6, within 2^-19 of one half, or at 10^5 where the exponent could be one too high.
  if (whole - 100000u > 899999u || fraction - (0x80000u - 2) <= 4 || (whole == 100000 && fraction <= 2))
    return false;
  digits = whole + (fraction >> 19);
  if (digits == 1000000) {
    digits = 100000;
    ++x;
  }
  return true;
}

// Per number below 1000, its three digits as characters (bytes 0 to 2) and the index of its last
// digit that is not 0 (byte 3; -4 for 0, so that 3 more is below any index of the first three).
// Two look-ups give all six digits and where trailing zeros start, after a short chain of work from
// the rounded value: the length of that chain, more than the count of operations, bounds the speed.
struct Triples {
  std::uint32_t word[1000];
  Triples() {
    for (int v = 0; v < 1000; ++v) {
      const int digit[3] = {v / 100, v / 10 % 10, v % 10};
      int last = -4;
      for (int i = 0; i < 3; ++i)
        last = digit[i] != 0 ? i : last;
      word[v] = static_cast<std::uint32_t>('0' + digit[0]) | static_cast<std::uint32_t>('0' + digit[1]) << 8 |
                static_cast<std::uint32_t>('0' + digit[2]) << 16 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(last)) << 24;
    }
  }
};

const Triples TripleTable;

// The six digits of 100000..999999 as characters in one register, first digit in the low byte (kept
// out of memory until the final stores), and the index of the last digit that is not 0.
struct SixChars {
  std::uint64_t chars;
  int last;
};

SixChars Split(std::uint32_t digits) {
  const std::uint32_t high = TripleTable.word[digits / 1000];
  const std::uint32_t low = TripleTable.word[digits % 1000];
  const int lastHigh = static_cast<std::int8_t>(high >> 24);
  const int lastLow = static_cast<std::int8_t>(low >> 24);
  return {(high & 0xFFFFFF) | std::uint64_t{low & 0xFFFFFF} << 24, std::max(lastHigh, 3 + lastLow)};
}

void Store8(char *p, std::uint64_t word) {
  std::memcpy(p, &word, 8);
}

// Stores are of a fixed 8 bytes, past the end of what counts; callers leave NumberRoom.
std::size_t Scientific(char *out, std::uint32_t digits, int x) {
  const auto [d, last] = Split(digits);
  char *p = out;
  *p++ = static_cast<char>(d & 0xFF);
  if (last > 0) {
    *p = '.';
    Store8(p + 1, d >> 8);
    p += 1 + last;
  }
  *p++ = 'e';
  *p++ = x < 0 ? '-' : '+';
  const auto e = static_cast<std::uint32_t>(x < 0 ? -x : x);
  if (e < 100) {
    std::memcpy(p, detail::DigitPairs + 2 * e, 2);
    p += 2;
  } else {
    p += PrintUnsigned(p, e);
  }
  return static_cast<std::size_t>(p - out);
}

// -4 <= x <= 5: 5 - x digits after the point before trailing zeros are dropped.
std::size_t Fixed(char *out, std::uint32_t digits, int x) {
  const auto [d, last] = Split(digits);
  char *p = out;
  if (x >= 0) {
    Store8(p, d);
    p += x + 1;
    if (last > x) {
      *p = '.';
      Store8(p + 1, d >> (8 * (x + 1)));
      p += 1 + last - x;
    }
  } else {
    std::memcpy(p, "0.000000", 8);
    p += 1 - x; // "0." and -x - 1 zeros
    Store8(p, d);
    p += last + 1;
  }
  return static_cast<std::size_t>(p - out);
}

} // namespace

std::size_t PrintReal(char *out, double v) {
  if (v == 0) {
    *out = '0';
    return 1;
  }
  if (!std::isfinite(v))
    return Fallback(out, v);
  std::size_t sign = 0;
  if (v < 0) {
    *out = '-';
    sign = 1;
    v = -v;
  }
  std::uint32_t digits = 0;
  int x = 0;
  if (!SixDigits(v, digits, x))
    return sign + Fallback(out + sign, v);
  if (x < -4 || x >= 6)
    return sign + Scientific(out + sign, digits, x);
  return sign + Fixed(out + sign, digits, x);
}

} // namespace flim
