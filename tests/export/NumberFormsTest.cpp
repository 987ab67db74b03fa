/*
 * Compares the number printing of NumberForms with snprintf over millions of values, chosen at
 * random and around the places where rounding is hardest. The real-number tests share
 * RealMismatches, which reports a difference and returns it as a count, so that loops can add up
 * and most of them stop early. The random generators have fixed seeds, so a failure comes back on
 * the next run.
 */
#include "export/NumberForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The C library's %.6g is the reference of the general notation: both must agree on every value,
// also on near ties and at the boundaries where rounding raises the exponent.
int RealMismatches(double v) {
  // PrintReal answers with the length, and the text is built from exactly that many characters, so
  // no terminating zero is relied on.
  char want[64];
  std::snprintf(want, sizeof want, "%.6g", v);
  char got[flim::NumberRoom];
  const std::size_t n = flim::PrintReal(got, v);
  if (n <= flim::NumberRoom && std::string(got, n) == want)
    return 0;
  ADD_FAILURE() << "value " << std::hexfloat << v << ": got '" << std::string(got, n) << "', want '" << want
                << "'";
  return 1;
}

TEST(PrintReal, AgreesWithTheCLibraryOnRandomBitPatterns) {
  std::mt19937_64 random(12345);
  int mismatches = 0;
  // Gives up after ten mismatches: a systematic error would otherwise flood the log with up to two
  // million messages.
  for (int i = 0; i < 2000000 && mismatches < 10; ++i) {
    // Random bits reach all exponents, very small and very large, where random decimal values
    // would crowd into a few. Patterns that are NaN, infinite or zero are passed over.
    const std::uint64_t bits = random();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v) && v != 0)
      mismatches += RealMismatches(v);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PrintReal, AgreesWithTheCLibraryOnDecimalValuesAndTies) {
  int mismatches = 0;
  for (int scale = -12; scale <= 12 && mismatches < 10; ++scale) {
    const double unit = std::pow(10.0, scale);
    // The step grows with k: every value up to 1000, then about a thousandth of k, which keeps all
    // magnitudes covered in few steps. From k = 100000 on, k + 0.5 at scale 0 is a tie: 100000.5
    // lies halfway between two six-digit numbers.
    for (std::int64_t k = 1; k < 3000000 && mismatches < 10; k += 1 + k / 1000) {
      // k + 0.5 holds the exact ties; k / 10 and k the decimal values a trace or time axis has
      mismatches += RealMismatches((static_cast<double>(k) + 0.5) * unit);
      mismatches += RealMismatches(static_cast<double>(k) * unit);
      mismatches += RealMismatches(-static_cast<double>(k) / 10 * unit);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PrintReal, AgreesWithTheCLibraryJustOffTies) {
  // Values a few steps of 2^-22 either side of a tie of the sixth digit round by their true side.
  int mismatches = 0;
  for (int scale = -10; scale <= 4 && mismatches < 10; ++scale) {
    const double unit = std::pow(10.0, scale);
    // k has six digits, so the added half falls just behind the last digit printed.
    for (std::int64_t k = 100000; k < 1000000 && mismatches < 10; k += 997) {
      for (int step = -12; step <= 12; ++step) {
        // Exact in a double, as 20 bits before the point and 22 behind it fit its 53; only the
        // product with unit is rounded. Step 0 is the tie itself.
        const double sixDigits = static_cast<double>(k) + 0.5 + step * 0x1p-22;
        mismatches += RealMismatches(sixDigits * unit);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PrintReal, AgreesWithTheCLibraryAroundPowersOfTenAndRoundingBoundaries) {
  int mismatches = 0;
  for (int e = -320; e <= 308; ++e) {
    // 9.99999500001 rounds up to 10 and raises the exponent, while 9.9999949999 stays at 9.99999.
    for (const double mantissa : {1.0, 9.999995, 9.9999949999, 9.99999500001, 1.000005, 5.0}) {
      const double v = mantissa * std::pow(10.0, e);
      // At the ends of the exponent range the product can overflow to infinity or vanish to zero.
      if (!std::isfinite(v) || v == 0)
        continue;
      double below = v;
      double above = v;
      // The first round checks v itself, the next three its nearest neighbours on either side.
      for (int step = 0; step < 4; ++step) {
        mismatches += RealMismatches(below) + RealMismatches(above);
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
      }
    }
  }
  mismatches += RealMismatches(std::numeric_limits<double>::denorm_min());
  mismatches += RealMismatches(std::numeric_limits<double>::max());
  EXPECT_EQ(mismatches, 0);
}

TEST(PrintIntegers, AgreeWithTheCLibrary) {
  std::mt19937 random(99);
  int mismatches = 0;
  // Checks one bit pattern as both types: 4294967295 is also -1. Counting goes on after the ninth
  // message, so the final check still sees each mismatch.
  auto check = [&mismatches](std::uint32_t u) {
    char want[32];
    char got[flim::NumberRoom];
    std::snprintf(want, sizeof want, "%u", u);
    if (std::string(got, flim::PrintUnsigned(got, u)) != want && ++mismatches < 10)
      ADD_FAILURE() << "unsigned " << u;
    const auto s = static_cast<std::int32_t>(u);
    std::snprintf(want, sizeof want, "%d", s);
    if (std::string(got, flim::PrintSigned(got, s)) != want && ++mismatches < 10)
      ADD_FAILURE() << "signed " << s;
  };
  for (std::uint32_t u = 0; u < 200000; ++u)
    check(u);
  // Powers of ten are where the number of digits changes: 999 and 1000. After 1000000000 the
  // product wraps to 1410065408, which ends the loop.
  for (std::uint32_t p = 1; p != 0 && p <= 1000000000u; p *= 10) {
    check(p - 1);
    check(p);
    // Wraps to the pattern of -p, so 10 also checks -10.
    check(0u - p);
  }
  for (int i = 0; i < 1000000; ++i)
    check(random());
  check(4294967295u);
  // As a signed number this is the smallest one, whose positive counterpart does not fit 32 signed
  // bits.
  check(2147483648u);
  EXPECT_EQ(mismatches, 0);
}

} // namespace
