// Where several processes load at once, each takes its share of the memory: a block beyond the share
// that the whole would hold is refused as one to run again alone, and said so; one beyond the whole is
// left to the usual budget of the system.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "data/MemoryBudget.h"
#include "data/SdtReader.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ShareRow {
  std::string name;
  // share and whole from the block length L and the stored bytes S
  std::int64_t (*share)(std::int64_t L, std::int64_t S);
  std::int64_t (*whole)(std::int64_t L, std::int64_t S);
  bool loads;
  bool refusedByShare;
};

void PrintTo(const ShareRow &row, std::ostream *out) {
  *out << row.name;
}

class Shares : public testing::TestWithParam<std::tuple<ShareRow, bool>> {
protected:
  void TearDown() override { flim::SetMemoryShare({}); }
};

// Between the block length (its counts must fit) and twice it plus the stored bytes (more than any
// load of it takes).
std::int64_t Less(std::int64_t L, std::int64_t) {
  return L - 1;
}
std::int64_t More(std::int64_t L, std::int64_t S) {
  return 2 * L + S;
}
std::int64_t Plenty(std::int64_t L, std::int64_t S) {
  return 8 * L + S;
}

TEST_P(Shares, DecideWhetherALoadRunsNowOrAlone) {
  const auto &[row, zip] = GetParam();
  auto fixture =
      flim::test::ImageFixture(32, 32, 64, [](int p, int c) { return static_cast<std::uint16_t>(p ^ c); });
  fixture.zip = zip;
  const std::vector<std::uint8_t> bytes = flim::test::SdtBytes(fixture);
  flim::MemorySource source(bytes.data(), bytes.size());
  const std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(source, nullptr);
  ASSERT_EQ(blocks.size(), 1u);
  const std::int64_t L = blocks[0].length;
  const std::int64_t S = zip ? blocks[0].storedBytes : 0;
  flim::SetMemoryShare({row.share(L, S), row.whole(L, S)});
  CFlimImage set;
  EXPECT_EQ(set.LoadSdt(source), row.loads) << set.loadError();
  EXPECT_EQ(flim::TakeShareRefusal(), row.refusedByShare);
  EXPECT_FALSE(flim::TakeShareRefusal()) << "told once";
  if (row.refusedByShare) {
    EXPECT_EQ(set.loadError().rfind("data block 1 needs ", 0), 0u) << set.loadError();
    EXPECT_NE(set.loadError().find(" of memory, more than its share of " + std::to_string(L - 1) +
                                   " bytes beside the other files loaded at once"),
              std::string::npos)
        << set.loadError();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Shares,
    testing::Combine(testing::Values(ShareRow{"WithinTheShare", More, Plenty, true, false},
                                     ShareRow{"BeyondTheShareWithinTheWhole", Less, More, false, true},
                                     // the share would not help: the system's own budget decides
                                     ShareRow{"BeyondTheWhole", Less, Less, true, false}),
                     testing::Bool()),
    [](const auto &info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) ? "Zip" : "Plain");
    });

TEST(Shares, AnOptionOfTheLoadsOwnIsNotShared) {
  auto fixture = flim::test::CurveFixture({1, 2, 3, 4});
  const std::vector<std::uint8_t> bytes = flim::test::SdtBytes(fixture);
  flim::MemorySource source(bytes.data(), bytes.size());
  flim::SetMemoryShare({1, 1 << 20});
  flim::SdtLoadOptions options;
  options.memoryAvailable = 1 << 20;
  CFlimImage set;
  EXPECT_TRUE(set.LoadSdt(source, options)) << set.loadError();
  EXPECT_FALSE(flim::TakeShareRefusal());
  flim::SetMemoryShare({});
}

} // namespace
