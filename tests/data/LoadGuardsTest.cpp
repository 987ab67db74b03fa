// What keeps a load from hanging or running the machine out of memory: paths that name no regular file,
// the memory budget, and the progress hook that can stop a long load.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "data/LoadProgress.h"
#include "data/MemoryBudget.h"
#include "data/SdtReader.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using flim::test::SdtFixture;
using Bytes = std::vector<std::uint8_t>;

// Holds the addresses of the counts, not the counts: an unchanged address shows that the refused
// load did not swap in another buffer. The time window is kept as its bits, so that the comparison
// is exact.
struct State {
  const std::uint16_t *curves;
  const std::uint32_t *wideCurves;
  std::int32_t pixelCount;
  std::int16_t channelCount;
  std::uint32_t timeWindowBits;
  int block;
  bool operator==(const State &) const = default;
};

State StateOf(const CFlimImage &s) {
  return {s.curves(),
          s.wideCurves(),
          s.pixelCount(),
          s.channelCount(),
          std::bit_cast<std::uint32_t>(s.timeWindow()),
          s.block()};
}

// A set holding a small file, to show that a refused load keeps it.
struct Loaded {
  // EXPECT rather than ASSERT, because a fatal assertion returns from the function, which a
  // constructor does not allow.
  Loaded() { EXPECT_TRUE(flim::test::LoadFixture(set, flim::test::CurveFixture({4, 5, 6}))); }
  CFlimImage set;
};

// Fails the program rather than letting a load that waits for ever hang the test run.
struct Watchdog {
  // After 20 seconds SIGALRM ends the process, as nothing here handles it. The destructor's
  // alarm(0) cancels the pending alarm, so that later tests are not cut off.
  Watchdog() { ::alarm(20); }
  ~Watchdog() { ::alarm(0); }
};

struct SpecialPath {
  std::string name;
  // Goes word for word into the expected refusal, article included.
  std::string kind;
  // An empty answer means that this system could not make the file, and the row is skipped rather
  // than failed.
  std::function<std::string()> make; // answers the path
};

class SpecialFileTest : public ::testing::TestWithParam<SpecialPath> {};

// A load and a listing of the same path must refuse it with the same words. The load must also
// print nothing and keep the small file already held.
TEST_P(SpecialFileTest, RefusedAtOnceWithTheReason) {
  const std::string path = GetParam().make();
  if (path.empty())
    GTEST_SKIP() << "cannot make " << GetParam().kind << " here";
  const std::string reason = "the path names " + GetParam().kind + ", not a regular file";
  // Set before the first call that opens the path, since a blocking open would otherwise never
  // come back.
  Watchdog watchdog;
  Loaded loaded;
  const State before = StateOf(loaded.set);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(loaded.set.LoadSdt(path.c_str()));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(loaded.set.loadError(), reason);
  EXPECT_EQ(StateOf(loaded.set), before);
  std::string listed;
  EXPECT_TRUE(flim::ListSdtBlocks(path.c_str(), &listed).empty());
  EXPECT_EQ(listed, reason);
}

// Opening a pipe for reading normally waits until somebody opens it for writing, and nobody does
// here. mkfifo fails if the path already exists, which also ends in a skipped row.
std::string NamedPipe() {
  const std::string path = flim::test::TestDir() + "/pipe.sdt";
  return ::mkfifo(path.c_str(), 0600) == 0 ? path : "";
}

std::string Socket() {
  const std::string path = flim::test::TestDir() + "/socket.sdt";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address holds the path in a short fixed array. The path must be shorter than the array, so
  // that one of the zeros set above remains as its end.
  if (path.size() >= sizeof address.sun_path)
    return "";
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // bind is what creates the socket's file on disk; no listening is needed for the path to name a
  // socket.
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  if (fd >= 0)
    ::close(fd); // the socket file stays
  return bound ? path : "";
}

INSTANTIATE_TEST_SUITE_P(Rows, SpecialFileTest,
                         ::testing::Values(SpecialPath{"NamedPipe", "a named pipe", NamedPipe},
                                           SpecialPath{"Folder", "a folder",
                                                       [] { return flim::test::TestDir(); }},
                                           SpecialPath{"CharacterDevice", "a character device",
                                                       [] { return std::string("/dev/zero"); }},
                                           SpecialPath{"Socket", "a socket", Socket}),
                         [](const auto &info) { return info.param.name; });

// The kind of file is judged by what the link leads to, so a link is no reason for refusal.
TEST(SpecialFile, ALinkToARegularFileLoads) {
  const std::string file = flim::test::WriteSdt(flim::test::CurveFixture({1, 2, 3}), "target.sdt");
  const std::string link = flim::test::TestDir() + "/link.sdt";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  CFlimImage set;
  EXPECT_TRUE(set.LoadSdt(link.c_str())) << set.loadError();
  EXPECT_EQ(set.channelCount(), 3);
}

// The counterpart of the special files: a path that cannot be opened does print a line, and the
// system's own message goes into the reason.
TEST(SpecialFile, AMissingFileStillWritesTheLine) {
  CFlimImage set;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(set.LoadSdt((flim::test::TestDir() + "/missing.sdt").c_str()));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "File not loaded\n");
  EXPECT_EQ(set.loadError(), "cannot open the file (No such file or directory)");
}

bool LoadWith(CFlimImage &set, const Bytes &bytes, const flim::SdtLoadOptions &options) {
  flim::MemorySource source(bytes.data(), bytes.size());
  return set.LoadSdt(source, options);
}

// The counts wrap at 16 bits, which does no harm because the tests that use them look at sizes and
// progress, not at values.
SdtFixture Ramp(int channels, std::size_t counts, bool zip = false) {
  SdtFixture f;
  f.channels = channels;
  f.counts.resize(counts);
  for (std::size_t i = 0; i < counts; ++i)
    f.counts[i] = static_cast<std::uint16_t>(i * 7);
  f.zip = zip;
  return f;
}

// Each row gives a differently stored block; the test takes the budget from the block's own
// figures, so a new row needs no numbers.
struct BudgetRow {
  std::string name;
  SdtFixture file;
};

class MemoryBudgetTest : public ::testing::TestWithParam<BudgetRow> {};

// The budget lies between the block length (counts of that size must fit) and twice it plus the
// stored bytes (more than any load of it takes).
TEST_P(MemoryBudgetTest, RefusesBeforeAllocatingAndNamesBothSizes) {
  const Bytes bytes = flim::test::SdtBytes(GetParam().file);
  flim::MemorySource source(bytes.data(), bytes.size());
  const std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(source, nullptr);
  ASSERT_EQ(blocks.size(), 1u);
  // Bytes of the counts once unpacked, not the bytes stored in the file. The Plain16 row has 4096
  // counts of two bytes, so 8192, and the budget of 8191 must be refused.
  const std::int64_t length = blocks[0].length;
  Loaded loaded;
  const State before = StateOf(loaded.set);
  flim::SdtLoadOptions options;
  options.memoryAvailable = length - 1;
  EXPECT_FALSE(LoadWith(loaded.set, bytes, options));
  const std::string &reason = loaded.set.loadError();
  // rfind from position 0 can match at the start alone, so this tests the beginning of the text.
  EXPECT_EQ(reason.rfind("data block 1 needs ", 0), 0u) << reason;
  EXPECT_NE(reason.find(" of memory, only " + std::to_string(length - 1) + " bytes are available"),
            std::string::npos)
      << reason;
  EXPECT_EQ(StateOf(loaded.set), before);

  // The same set and options are used again, which also shows that a refusal does not spoil a
  // later load.
  options.memoryAvailable = 2 * length + blocks[0].storedBytes;
  EXPECT_TRUE(LoadWith(loaded.set, bytes, options)) << loaded.set.loadError();
}

INSTANTIATE_TEST_SUITE_P(Rows, MemoryBudgetTest,
                         ::testing::Values(BudgetRow{"Plain16", Ramp(16, 4096)},
                                           BudgetRow{"Zip16", Ramp(16, 4096, true)},
                                           BudgetRow{"Plain32",
                                                     [] {
                                                       SdtFixture f;
                                                       f.channels = 4;
                                                       // Above 65535, so the counts need more than 16 bits;
                                                       // 2000 counts over four channels make 500 curves.
                                                       f.counts32.assign(2000, 100000);
                                                       return f;
                                                     }()}),
                         [](const auto &info) { return info.param.name; });

// A 4 MiB file whose block claims 4 GiB: refused by the budget without touching the claim.
TEST(MemoryBudget, ASmallFileThatInflatesToGigabytesIsRefusedWithBothSizes) {
  SdtFixture f;
  f.channels = 256;
  // 4 GiB less 1 KiB, the largest multiple of 1024 that a 32-bit length can hold. It is a whole
  // number of curves of 512 bytes, so nothing but the size speaks against the block.
  f.zeroBytes = 0xFFFFFC00u;
  const Bytes bytes = flim::test::SdtBytes(f);
  flim::SdtLoadOptions options;
  options.memoryAvailable = std::int64_t{1} << 30;
  Loaded loaded;
  EXPECT_FALSE(LoadWith(loaded.set, bytes, options));
  const std::string &reason = loaded.set.loadError();
  EXPECT_EQ(reason.rfind("data block 1 needs 41", 0), 0u) << reason; // 4096 MiB and the stored bytes
  EXPECT_NE(reason.find(" MiB of memory, only 1024.0 MiB are available"), std::string::npos) << reason;
  EXPECT_EQ(loaded.set.block(), 1);
}

// The free memory changes from moment to moment, so the figure is held between two bounds: never
// negative, and at most the physical memory less the margin.
TEST(MemoryBudget, TheSystemFigureLeavesTheMargin) {
  const std::int64_t available = flim::AvailableMemory();
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  EXPECT_GE(available, 0);
  EXPECT_LE(available, static_cast<std::int64_t>(pages) * ::sysconf(_SC_PAGESIZE) - flim::kMemoryMargin);
}

// Every call of the progress hook: bytes done and in all.
struct Calls {
  std::vector<std::int64_t> done;
  std::int64_t total = -1;
  std::int64_t stopAt = -1; // answer "stop" once done reaches it
  // The hook points back to this object, so it must outlive the load and must not be copied or
  // moved after the hook is taken.
  flim::SdtProgress Hook() {
    return [this](std::int64_t d, std::int64_t t) {
      done.push_back(d);
      total = t;
      // A negative stopAt never stops. Otherwise the first call that reaches it answers false,
      // which asks the load to end.
      return stopAt < 0 || d < stopAt;
    };
  }
};

struct ProgressRow {
  std::string name;
  SdtFixture file;
  bool sliced; // ZIP inflated in slices
};

class ProgressTest : public ::testing::TestWithParam<ProgressRow> {
protected:
  flim::SdtLoadOptions Options(Calls &calls) const {
    flim::SdtLoadOptions options;
    options.progress = calls.Hook();
    if (GetParam().sliced)
      options.inflateInOneGoUpTo = 0;
    return options;
  }
};

// Checks that the reports rise strictly, with no gap larger than a step and a slice, for plain
// counts and for both ways of inflating.
TEST_P(ProgressTest, ReportsEveryFewMiBUpToTheWhole) {
  const Bytes bytes = flim::test::SdtBytes(GetParam().file);
  Calls calls;
  CFlimImage set;
  ASSERT_TRUE(LoadWith(set, bytes, Options(calls))) << set.loadError();
  ASSERT_GE(calls.done.size(), 3u);
  std::int64_t last = 0;
  for (std::int64_t d : calls.done) {
    EXPECT_GT(d, last);
    // at most one step and one slice of work between two questions
    EXPECT_LE(d - last, flim::LoadProgress::kStep + (256 << 10));
    last = d;
  }
  // The end need not be reported exactly: the last call may fall short of the total by less than a
  // step and a slice.
  EXPECT_LE(last, calls.total);
  EXPECT_GT(last, calls.total - flim::LoadProgress::kStep - (256 << 10));
}

TEST_P(ProgressTest, StopLeavesTheDataSetAsItWas) {
  const Bytes bytes = flim::test::SdtBytes(GetParam().file);
  Calls calls;
  // Any progress at all reaches 1, so the very first question is answered with a stop.
  calls.stopAt = 1;
  Loaded loaded;
  const State before = StateOf(loaded.set);
  EXPECT_FALSE(LoadWith(loaded.set, bytes, Options(calls)));
  EXPECT_EQ(loaded.set.loadError(), flim::kSdtCancelled);
  EXPECT_EQ(StateOf(loaded.set), before);
  // asked once, and nothing after the answer
  EXPECT_EQ(calls.done.size(), 1u);
}

SdtFixture Zeros(std::uint32_t bytes) {
  SdtFixture f;
  f.channels = 256;
  f.zeroBytes = bytes;
  return f;
}

// All three blocks are several steps long: 8 Mi counts of two bytes make 16 MiB, and the zero
// blocks inflate to 24 MiB.
INSTANTIATE_TEST_SUITE_P(Rows, ProgressTest,
                         ::testing::Values(ProgressRow{"Plain", Ramp(256, 8 << 20), false},
                                           ProgressRow{"ZipInOneGo", Zeros(24 << 20), false},
                                           ProgressRow{"ZipInSlices", Zeros(24 << 20), true}),
                         [](const auto &info) { return info.param.name; });

// A block far larger than the one-go limit is inflated in slices once a hook is given, so that a stop
// is answered after a few MiB of the gigabyte.
TEST(Progress, ALargeZipBlockStopsMidInflate) {
  const Bytes bytes = flim::test::SdtBytes(Zeros(1u << 30));
  Calls calls;
  // The stop comes at 32 MiB of 1 GiB. inflateInOneGoUpTo keeps its default here, so the size of
  // the block alone must lead to slices.
  calls.stopAt = 32 << 20;
  flim::SdtLoadOptions options;
  options.progress = calls.Hook();
  options.memoryAvailable = std::int64_t{4} << 30; // whatever the machine has free: little is touched
  Loaded loaded;
  const State before = StateOf(loaded.set);
  EXPECT_FALSE(LoadWith(loaded.set, bytes, options));
  EXPECT_EQ(loaded.set.loadError(), flim::kSdtCancelled);
  EXPECT_EQ(StateOf(loaded.set), before);
  ASSERT_FALSE(calls.done.empty());
  EXPECT_LT(calls.done.back(), (32 << 20) + flim::LoadProgress::kStep + (256 << 10));
  // The total is more than the inflated gigabyte alone.
  EXPECT_GT(calls.total, std::int64_t{1} << 30);
}

} // namespace
