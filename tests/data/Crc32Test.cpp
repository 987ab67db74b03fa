/*
 * Compares flim::Crc32 with zlib's crc32 over many lengths, start values and buffer offsets, then
 * checks a known digest and a checksum continued from piece to piece.
 */
#include "data/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Lengths around the folding steps: below one lane set, lane edges, a 16-byte tail, long runs.
class Crc32Test : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Crc32Test, AgreesWithZlibFromAnyStartAndAlignment) {
  // Seeded with the length, so a failing case repeats with the same bytes.
  std::mt19937 random(static_cast<unsigned>(GetParam()));
  // The 7 extra bytes leave room for the largest shift.
  std::vector<unsigned char> bytes(GetParam() + 7);
  for (unsigned char &b : bytes)
    b = static_cast<unsigned char>(random());
  for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x1234ABCDu})
    for (std::size_t shift : {0u, 3u, 7u}) {
      const unsigned char *p = bytes.data() + shift;
      EXPECT_EQ(flim::Crc32(start, p, GetParam()),
                static_cast<std::uint32_t>(crc32(start, p, static_cast<uInt>(GetParam()))))
          << "start " << start << " shift " << shift;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Crc32Test,
                         ::testing::Values(0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 191, 4096,
                                           100003));

TEST(Crc32, KnownCheckValue) {
  const unsigned char digits[] = "123456789";
  // Length 9 leaves out the terminating zero of the literal.
  EXPECT_EQ(flim::Crc32(0, digits, 9), 0xCBF43926u);
}

TEST(Crc32, ContinuesAcrossPieces) {
  std::vector<unsigned char> bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(i * 37);
  const std::uint32_t whole = flim::Crc32(0, bytes.data(), bytes.size());
  // The checksum of the first 333 bytes is the start value for the other 667.
  EXPECT_EQ(flim::Crc32(flim::Crc32(0, bytes.data(), 333), bytes.data() + 333, 667), whole);
}

} // namespace
