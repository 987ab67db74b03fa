// The fixture writer's files must hold together the way other SDT readers expect.
#include "data/SdtWriter.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <string>
#include <vector>

namespace {

using flim::test::SdtFixture;
using Bytes = std::vector<std::uint8_t>;

// Low byte first: bytes AA 55 give 0x55AA. at() throws past the end, so a wrong offset in the
// written file fails the test instead of reading foreign memory.
std::uint32_t U16(const Bytes &b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8;
}
// The low half comes first, so bytes 16 00 01 00 give 0x0016 + 0x10000 = 65558.
std::uint32_t U32(const Bytes &b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}
// Unlike at() in the readers above, iterator arithmetic is unchecked: at + n must lie within b.
std::string Text(const Bytes &b, std::size_t at, std::size_t n) {
  return {b.begin() + at, b.begin() + at + n};
}

struct LayoutCase {
  std::string name;
  int blocks;
  bool zip;
  int descriptionLength;
};

class WriterLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WriterLayoutTest, HeadersPointersAndBlockChainAgree) {
  const LayoutCase &c = GetParam();
  SdtFixture f =
      flim::test::ImageFixture(4, 4, 8, [](int p, int ch) { return static_cast<std::uint16_t>(p ^ ch); });
  f.blocks = c.blocks;
  f.zip = c.zip;
  f.descriptionLength = c.descriptionLength;
  const Bytes b = flim::test::SdtBytes(f);

  // The sum runs over all 21 words of the 42-byte header, the last at offset 40, and only its low
  // 16 bits count.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 42; i += 2)
    sum += U16(b, i);
  EXPECT_EQ(sum & 0xFFFF, 0x55AAu) << "header checksum";
  EXPECT_EQ(U16(b, 32), 0x5555u) << "header valid mark";
  EXPECT_EQ(Text(b, U32(b, 2), 15), "*IDENTIFICATION");
  EXPECT_EQ(Text(b, U32(b, 8), 6), "*SETUP");
  EXPECT_EQ(U32(b, 8), U32(b, 2) + U16(b, 6)) << "setup follows info";
  EXPECT_EQ(U32(b, 24), U32(b, 8) + U16(b, 12)) << "descriptions follow setup";
  EXPECT_EQ(U16(b, 28), static_cast<std::uint32_t>(c.blocks));
  EXPECT_EQ(U16(b, 30), static_cast<std::uint32_t>(c.descriptionLength));
  EXPECT_EQ(U32(b, 14), U32(b, 24) + c.blocks * c.descriptionLength) << "first block after the descriptions";
  EXPECT_EQ(U16(b, 18), static_cast<std::uint32_t>(c.blocks));
  // 4 x 4 pixels of 8 channels at 2 bytes are 256 bytes. The ZIP cases expect the same number, so
  // the field holds the inflated length.
  EXPECT_EQ(U32(b, 20), 4u * 4 * 8 * 2) << "length of the first block";

  // The walk trusts only the offsets in the file: each header names the next one. This is needed
  // for ZIP blocks, whose stored size is not known here.
  std::size_t header = U32(b, 14);
  for (int k = 0; k < c.blocks; ++k) {
    // Blocks are numbered from 1, their descriptions from 0.
    EXPECT_EQ(U16(b, header), static_cast<std::uint32_t>(k + 1));
    EXPECT_EQ(U32(b, header + 2), header + 22) << "data right after its header";
    EXPECT_EQ(U16(b, header + 12), static_cast<std::uint32_t>(k)) << "its description";
    EXPECT_EQ(U32(b, header + 18), 256u);
    EXPECT_EQ((U16(b, header + 10) & 0x1000) != 0, c.zip);
    header = U32(b, header + 6);
  }
  EXPECT_EQ(header, b.size()) << "the last block's next offset is the end of the file";
}

INSTANTIATE_TEST_SUITE_P(Rows, WriterLayoutTest,
                         ::testing::Values(LayoutCase{"OneBlock", 1, false, 359},
                                           LayoutCase{"ZipBlock", 1, true, 512},
                                           LayoutCase{"ThreeBlocks", 3, false, 383},
                                           LayoutCase{"ThreeZipBlocks", 3, true, 383}),
                         [](const auto &info) { return info.param.name; });

TEST(WriterZip, ArchiveOpensWithAnIndependentZipReader) {
  // 5000 bytes with a pattern that repeats every 251, so a wrong order or length shows in the
  // comparison.
  std::vector<std::uint8_t> raw(5000);
  for (std::size_t i = 0; i < raw.size(); ++i)
    raw[i] = static_cast<std::uint8_t>((i * i) % 251);
  const std::string path = flim::test::WriteFile(flim::ZipArchive(raw.data(), raw.size()), "block.zip");
  unzFile zip = unzOpen64(path.c_str());
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(unzGoToFirstFile(zip), UNZ_OK);
  ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
  // The 16 spare bytes let an archive that holds too much answer with n above 5000 instead of
  // being cut to fit.
  std::vector<std::uint8_t> out(raw.size() + 16);
  const int n = unzReadCurrentFile(zip, out.data(), static_cast<unsigned>(out.size()));
  // minizip compares the CRC on close, and only once the entry has been read to its end, so the
  // close must follow the full read.
  EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "checksum checked on close";
  unzClose(zip);
  // Stops here on a negative error code, which would turn into a huge size in the resize below.
  ASSERT_EQ(n, static_cast<int>(raw.size()));
  out.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(out, raw);
}

} // namespace
