/*
 * Checks what a TextStream leaves on disk: the exact bytes of numbers, texts and long outputs, and
 * the state of the target after a replace, an append or a failure. Most tests take a row with a
 * path, a mode or a writing function, run it through a stream, and read the file back once the
 * stream is closed or destroyed. The fsync and rename defined here stand in for the C library's
 * throughout the test program; they forward each call and log it only while a RecordedCalls object
 * is alive. Tests about permissions run their stream as an ordinary user, because root passes
 * permission checks.
 */
#include "export/TextStream.h"

#include "support/FileSizeLimit.h"
#include "support/OrdinaryUser.h"
#include "support/StatusReason.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The program's fsync and rename calls, seen from here while a test records them: the order in which
// a replaced file reaches the disk, which no file content can show.
namespace {

// Null while nothing is recorded; otherwise points to a vector owned by the running test.
std::vector<std::string> *recording = nullptr;

// Asks the kernel for the path behind a descriptor. The length returned by readlink is needed
// because it writes no terminating null; a failed call gives "?".
std::string FilePathOf(int fd) {
  char target[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

// RTLD_NEXT finds the definition after this program's own in the search order. A plain lookup of
// the name could return the function below, which would then call itself without end. F is a
// function type, so int(int) yields a pointer to such a function.
template <typename F> F *Next(const char *name) {
  return reinterpret_cast<F *>(dlsym(RTLD_NEXT, name));
}

} // namespace

// C linkage gives this the library's symbol name, so the calls made by the code under test land
// here. The real function is looked up once, on the first call.
extern "C" int fsync(int fd) {
  static auto *const next = Next<int(int)>("fsync");
  if (recording != nullptr)
    recording->push_back("fsync " + FilePathOf(fd));
  return next(fd);
}

// Carries noexcept because glibc declares rename as not throwing, and the two declarations must
// agree. Both names are logged before the call, whatever its result.
extern "C" int rename(const char *from, const char *to) noexcept {
  static auto *const next = Next<int(const char *, const char *)>("rename");
  if (recording != nullptr)
    recording->push_back(std::string("rename ") + from + " " + to);
  return next(from, to);
}

namespace {

// Switches the log on for one scope and off again even when an ASSERT returns early. The vector
// must outlive the object, and two of them must not overlap, since the end of either stops the
// recording.
struct RecordedCalls {
  explicit RecordedCalls(std::vector<std::string> &calls) { recording = &calls; }
  ~RecordedCalls() { recording = nullptr; }
};

using flim::OpenMode;
using flim::TextStream;
using flim::test::FileSizeLimit;
using flim::test::ReadBytes;
using flim::test::TempFolder;
using flim::test::WriteBytes;

struct FormCase {
  std::string name;
  std::function<void(TextStream &)> write;
  std::string bytes;
};

class PrintedForms : public testing::TestWithParam<FormCase> {};

// The file is read as raw bytes only after Close, because a Replace puts its output at the path no
// earlier than that.
TEST_P(PrintedForms, ReachTheFileByteForByte) {
  TempFolder folder;
  const std::string path = folder.File("out.txt");
  TextStream out(path, OpenMode::Replace);
  GetParam().write(out);
  ASSERT_TRUE(out.Close()) << out.error();
  EXPECT_EQ(ReadBytes(path), GetParam().bytes);
}

// Puts "Real" before the name, so "Zero" becomes the test RealZero.
FormCase Real(std::string name, double value, std::string printed) {
  return {"Real" + name, [value](TextStream &s) { s << value; }, printed};
}

// T is captured as it was passed, so the type written in the row, such as std::int16_t{-1},
// decides which output operator is tested.
template <typename T> FormCase Int(std::string name, T value, std::string printed) {
  return {name, [value](TextStream &s) { s << value; }, printed};
}

// Values on both sides of the steps in digit count, up to the largest 16-bit number. Rows below
// pick parts of it by offset: from index 7, two counts are 12345 and 65535.
const std::uint16_t RowCounts[] = {0, 9, 10, 99, 100, 9999, 10000, 12345, 65535};
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Six significant digits with trailing zeros dropped, as printf's %g does: 0.01220703125 gives
// 0.012207. The choice of form follows the rounded value, so 999999.7 becomes 1000000 and prints
// as 1e+06, while 999999 stays fixed. Negative zero departs from %g, which would print -0.
INSTANTIATE_TEST_SUITE_P(
    Reals, PrintedForms,
    testing::Values(Real("Zero", 0, "0"), Real("NegativeZero", -0.0, "0"),
                    Real("TwelveAndHalf", 12.5, "12.5"), Real("Hundred", 100, "100"),
                    Real("SixDigitsBelowOne", 0.01220703125, "0.012207"),
                    Real("RoundsUpLastDigit", 0.0244140625, "0.0244141"),
                    Real("RoundsToInteger", 123456.7, "123457"),
                    Real("RoundingRaisesExponent", 999999.7, "1e+06"), Real("LargestFixed", 999999, "999999"),
                    Real("Scientific", 1234567, "1.23457e+06"), Real("SmallestFixed", 0.0001, "0.0001"),
                    Real("TenThousandth", 0.00001, "1e-05"), Real("SmallScientific", 0.00001234, "1.234e-05"),
                    Real("NegativeHalf", -0.5, "-0.5"), Real("ThreeDigitExponent", 1e100, "1e+100"),
                    Real("Infinity", Inf, "inf"), Real("NegativeInfinity", -Inf, "-inf"),
                    Real("NotANumber", NaN, "nan"), Real("NegativeNotANumber", -NaN, "-nan")),
    [](const testing::TestParamInfo<FormCase> &info) { return info.param.name; });

// The ends of each range: the lowest 32-bit number has no positive counterpart of its type, and an
// unsigned value with the high bit set must not come out negative.
INSTANTIATE_TEST_SUITE_P(
    Integers, PrintedForms,
    testing::Values(Int("SignedZero", std::int32_t{0}, "0"), Int("SignedNegative", std::int32_t{-42}, "-42"),
                    Int("SignedLowest", std::numeric_limits<std::int32_t>::min(), "-2147483648"),
                    Int("Signed16Widened", std::int16_t{-1}, "-1"),
                    Int("Unsigned16Full", std::uint16_t{65535}, "65535"),
                    Int("Unsigned32HighBit", std::uint32_t{2147483648u}, "2147483648"),
                    Int("Unsigned32AllBits", std::uint32_t{4294967295u}, "4294967295")),
    [](const testing::TestParamInfo<FormCase> &info) { return info.param.name; });

// A line feed becomes CR LF wherever it occurs, also inside a separator, while a lone CR or tab
// passes unchanged. WriteCounts puts the separator after every count, the last included, so a row
// ends in one.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintedForms,
    testing::Values(
        FormCase{"LineFeedInLiteral", [](TextStream &s) { s << "FLIM Image\n"; }, "FLIM Image\r\n"},
        FormCase{"EndLine", [](TextStream &s) { s.EndLine(); }, "\r\n"},
        FormCase{"OnlyLineFeedsTranslated", [](TextStream &s) { s << "a\rb\t\n\nc"; }, "a\rb\t\r\n\r\nc"},
        FormCase{"CountsRow", [](TextStream &s) { s.WriteCounts(RowCounts, 9, "   ").EndLine(); },
                 "0   9   10   99   100   9999   10000   12345   65535   \r\n"},
        FormCase{"CountsRowOneSpace", [](TextStream &s) { s.WriteCounts(RowCounts + 6, 3, " "); },
                 "10000 12345 65535 "},
        FormCase{"CountsRowLineFeedSeparator", [](TextStream &s) { s.WriteCounts(RowCounts + 1, 2, ",\n"); },
                 "9,\r\n10,\r\n"},
        FormCase{"CountsRowLongSeparator",
                 [](TextStream &s) { s.WriteCounts(RowCounts + 7, 2, " <-next-> "); },
                 "12345 <-next-> 65535 <-next-> "},
        FormCase{"Chain", [](TextStream &s) { (s << std::int32_t{2} << " " << 0.5 << " ").EndLine(); },
                 "2 0.5 \r\n"}),
    [](const testing::TestParamInfo<FormCase> &info) { return info.param.name; });

// Many more bytes than the stream buffers, with line feeds at every offset around its boundaries.
TEST(TextStreamBuffering, LongOutputArrivesWhole) {
  TempFolder folder;
  const std::string path = folder.File("long.txt");
  std::string expected;
  {
    TextStream out(path, OpenMode::Replace);
    char scratch[32];
    for (std::uint32_t i = 0; i < 300000; ++i) {
      // The product wraps modulo 2^32, which is defined for unsigned numbers, and so scatters the
      // values: i = 1 gives 2654435761 and i = 2 gives 1013904226. Changing lengths shift where
      // each number falls in the buffer.
      out << (i * 2654435761u) << " " << std::uint16_t(i % 65536) << " " << double(i) / 7;
      // The C library's %g serves as the independent reference. The longest text is 25 characters
      // (10 + 1 + 5 + 1 + 8), which fits the scratch buffer with its null.
      std::snprintf(scratch, sizeof scratch, "%u %u %g", i * 2654435761u, i % 65536, double(i) / 7);
      expected += scratch;
      if (i % 97 == 0) {
        out.EndLine();
        expected += "\r\n";
      }
    }
    std::vector<std::uint16_t> row(70000);
    for (std::size_t k = 0; k < row.size(); ++k)
      row[k] = static_cast<std::uint16_t>(k * 7919);
    // The whole row goes out in a single call, so WriteCounts itself has to cope with more output
    // than the buffer holds.
    out.WriteCounts(row.data(), row.size(), "   ").EndLine();
    for (const std::uint16_t c : row)
      expected += std::to_string(c) + "   ";
    expected += "\r\n";
    const std::string block(200000, 'x');
    std::string withFeeds = block;
    // Puts a feed at 0, 4093 and so on up to 196464, 49 in all, so 200000 characters must arrive
    // as 200049 bytes.
    for (std::size_t k = 0; k < withFeeds.size(); k += 4093)
      withFeeds[k] = '\n';
    out << withFeeds;
    for (char c : withFeeds)
      expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(out.Close()) << out.error();
  }
  EXPECT_EQ(ReadBytes(path), expected);
}

// What a stream in Replace mode leaves of an existing file: the old bytes stand until Close, and no
// temporary file remains either way.
struct ReplaceCase {
  std::string name;
  std::string old;
  std::function<void(TextStream &)> write;
  // When false, the stream is destroyed without Close, which must abandon the new content.
  bool close;
  std::string expected;
};

class ReplaceOutcomes : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceOutcomes, LeaveOneFileWithTheExpectedBytes) {
  const ReplaceCase &c = GetParam();
  TempFolder folder;
  const std::string path = folder.File("data.txt");
  WriteBytes(path, c.old);
  {
    TextStream out(path, OpenMode::Replace);
    c.write(out);
    // Checked while the stream is still open: what was written so far must not show at the path.
    EXPECT_EQ(ReadBytes(path), c.old);
    if (c.close) {
      ASSERT_TRUE(out.Close()) << out.error();
    }
  }
  // Read after the scope has ended, so the row without Close is judged after the destructor has
  // run.
  EXPECT_EQ(ReadBytes(path), c.expected);
  EXPECT_EQ(folder.EntryCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Replace, ReplaceOutcomes,
    testing::Values(ReplaceCase{"DiscardsTheOldContent", "old content that is longer\r\n",
                                [](TextStream &out) { out << "new"; }, true, "new"},
                    ReplaceCase{"KeepsTheOldFileUntilClosed", "old",
                                [](TextStream &out) { (out << "new").EndLine(); }, true, "new\r\n"},
                    ReplaceCase{"AbandonedWithoutCloseKeepsTheOldFile", "old",
                                [](TextStream &out) { out << "half"; }, false, "old"}),
    [](const testing::TestParamInfo<ReplaceCase> &info) { return info.param.name; });

TEST(TextStreamModes, ReplaceKeepsPermissionsAndLinks) {
  TempFolder folder;
  const std::string target = folder.File("target.txt");
  const std::string link = folder.File("link.txt");
  WriteBytes(target, "old");
  // 0640 differs from the 0600 that mkstemp gives and from the 0644 of a usual umask, so a mode
  // that was not carried over would show.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::filesystem::create_symlink(target, link);
  TextStream out(link, OpenMode::Replace);
  out << "new";
  ASSERT_TRUE(out.Close()) << out.error();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "new");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(TextStreamModes, AppendNeverOverwritesWhatOthersAddedMeanwhile) {
  TempFolder folder;
  const std::string path = folder.File("data.txt");
  WriteBytes(path, "first\r\n");
  TextStream out(path, OpenMode::Append);
  (out << "second").EndLine();
  {
    // Not closed by hand: in Append mode the text is expected in the file once the destructor has
    // run, unlike an abandoned Replace.
    TextStream other(path, OpenMode::Append);
    (other << "between").EndLine();
  }
  (out << "third").EndLine();
  ASSERT_TRUE(out.Close());
  const std::string bytes = ReadBytes(path);
  // Compares only the total, 7 + 8 + 9 + 7 = 31 bytes, because "between" may stand before or after
  // the lines of the other stream.
  EXPECT_EQ(bytes.size(), std::string("first\r\nsecond\r\nbetween\r\nthird\r\n").size());
  EXPECT_EQ(bytes.rfind("first\r\n", 0), 0u);
  // Both lines of the first stream must be adjacent, so the other stream's line may not have come
  // between them.
  EXPECT_NE(bytes.find("second\r\nthird\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("between\r\n"), std::string::npos);
}

// Two streams appending long outputs to one file: every line arrives whole, none split by the other's.
TEST(TextStreamModes, AppendHandsOverWholeLines) {
  TempFolder folder;
  const std::string path = folder.File("data.txt");
  TextStream a(path, OpenMode::Append);
  TextStream b(path, OpenMode::Append);
  for (int i = 0; i < 50000; ++i) {
    (a << "aaaaaaaaaaaaaaaaaaaaaaa" << std::int32_t{i}).EndLine();
    (b << "bbbbbbbbbbbbb" << std::int32_t{i}).EndLine();
  }
  ASSERT_TRUE(a.Close());
  ASSERT_TRUE(b.Close());
  const std::string bytes = ReadBytes(path);
  int lines = 0;
  // Walks from one CR LF to the next; each pass counts one line and moves start past its two end
  // bytes.
  for (std::size_t start = 0; start < bytes.size(); ++lines) {
    const std::size_t end = bytes.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = bytes.substr(start, end - start);
    const char kind = line.empty() ? '?' : line[0];
    ASSERT_TRUE(kind == 'a' || kind == 'b') << line;
    // The first character that is not the line's letter gives the length of its run, 23 or 13. A
    // line cut inside its letters fails here; one cut inside its digits leaves a rest that starts
    // with a digit, which the check above refuses.
    EXPECT_EQ(line.find_first_not_of(kind), kind == 'a' ? 23u : 13u) << line;
    start = end + 2;
  }
  EXPECT_EQ(lines, 100000);
}

struct FailureCase {
  std::string name;
  // A function, because the rows are built before the test's temporary folder exists.
  std::function<std::string(const TempFolder &)> path;
  OpenMode mode;
};

class TextStreamFailures : public testing::TestWithParam<FailureCase> {};

// Writing goes on after the failure, about 2.5 MB at 25 bytes a line, so a failed stream must
// accept further output and still report its reason at the end.
TEST_P(TextStreamFailures, AreRememberedWithTheReason) {
  TempFolder folder;
  const std::string path = GetParam().path(folder);
  TextStream out(path, GetParam().mode);
  for (int i = 0; i < 100000; ++i)
    (out << "some text " << std::uint32_t(4294967295u) << 1.5).EndLine();
  EXPECT_FALSE(out.Close());
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.error().empty());
  EXPECT_EQ(out.path(), path);
}

// A missing folder, a folder as path and an empty name fail in the open. /dev/full opens normally
// and refuses the writes with ENOSPC, so there the error comes later.
INSTANTIATE_TEST_SUITE_P(
    Paths, TextStreamFailures,
    testing::Values(
        FailureCase{"MissingFolderReplace", [](const TempFolder &f) { return f.File("none/out.txt"); },
                    OpenMode::Replace},
        FailureCase{"MissingFolderAppend", [](const TempFolder &f) { return f.File("none/out.txt"); },
                    OpenMode::Append},
        FailureCase{"FolderAsPathReplace", [](const TempFolder &f) { return f.path().string(); },
                    OpenMode::Replace},
        FailureCase{"FolderAsPathAppend", [](const TempFolder &f) { return f.path().string(); },
                    OpenMode::Append},
        FailureCase{"FullDiskReplace", [](const TempFolder &) { return std::string("/dev/full"); },
                    OpenMode::Replace},
        FailureCase{"FullDiskAppend", [](const TempFolder &) { return std::string("/dev/full"); },
                    OpenMode::Append},
        FailureCase{"EmptyName", [](const TempFolder &) { return std::string(); }, OpenMode::Replace}),
    [](const testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

// A write that fails part-way, as on a nearly full disk, in the middle of the output or in the last
// hand-over at Close: Replace keeps the old file, Append takes back all it added (no half line), and
// both leave no other file behind.
struct PartWayCase {
  std::string name;
  OpenMode mode;
  // In bytes, and above the 17 the old file already has, so an append has room to begin: with
  // 1000, 983 of the new bytes would fit and must be taken back.
  rlim_t limit;
  std::function<void(TextStream &)> write;
};

class PartWayWriteErrors : public testing::TestWithParam<PartWayCase> {};

TEST_P(PartWayWriteErrors, LeaveTheFileAsItWasWithTheReason) {
  const PartWayCase &c = GetParam();
  TempFolder folder;
  const std::string path = folder.File("data.txt");
  WriteBytes(path, "previous result\r\n");
  // Starts as true, so the check below passes only if Close really reported a failure.
  bool closed = true;
  std::string reason;
  {
    FileSizeLimit limit(c.limit);
    TextStream out(path, c.mode);
    c.write(out);
    closed = flim::test::Written(out.Close(), reason);
  }
  EXPECT_FALSE(closed);
  EXPECT_EQ(reason, std::strerror(EFBIG));
  EXPECT_EQ(ReadBytes(path), "previous result\r\n");
  EXPECT_EQ(folder.EntryCount(), 1);
}

// Comes to 988890 bytes, so a limit of 4096 is met long before the last line.
void ManyLines(TextStream &out) {
  for (int i = 0; i < 100000; ++i)
    (out << std::int32_t{i} << "   ").EndLine();
}

// Twice the 1000 bytes its rows allow, in one piece without a line end.
void OneLongText(TextStream &out) {
  out << std::string(2000, '7');
}

INSTANTIATE_TEST_SUITE_P(Writes, PartWayWriteErrors,
                         testing::Values(PartWayCase{"ReplaceWhileWriting", OpenMode::Replace, 4096,
                                                     ManyLines},
                                         PartWayCase{"ReplaceAtClose", OpenMode::Replace, 1000, OneLongText},
                                         PartWayCase{"AppendWhileWriting", OpenMode::Append, 4096, ManyLines},
                                         PartWayCase{"AppendAtClose", OpenMode::Append, 1000, OneLongText}),
                         [](const testing::TestParamInfo<PartWayCase> &info) { return info.param.name; });

class Pipes : public testing::TestWithParam<OpenMode> {};

// An export to a pipe that nobody reads would wait in the open for ever.
TEST_P(Pipes, NobodyReadingIsRefusedAtOnce) {
  TempFolder folder;
  const std::string path = folder.File("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opening a pipe for writing without blocking fails with ENXIO when it has no reader, and that
  // is the reason expected at Close.
  TextStream out(path, GetParam());
  out << "text";
  std::string reason;
  EXPECT_FALSE(flim::test::Written(out.Close(), reason));
  EXPECT_EQ(reason, std::strerror(ENXIO));
}

TEST_P(Pipes, OneBeingReadGetsTheText) {
  TempFolder folder;
  const std::string path = folder.File("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open before there is a writer. A blocking open would wait for
  // ever, since the same thread opens the write end afterwards.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TextStream out(path, GetParam());
  (out << "text").EndLine();
  std::string reason;
  EXPECT_TRUE(flim::test::Written(out.Close(), reason)) << reason;
  // Filled with zeros and larger than the 6 bytes expected, so the text is terminated when it is
  // made into a string.
  char bytes[16] = {};
  EXPECT_EQ(read(reader, bytes, sizeof bytes), 6);
  EXPECT_EQ(std::string(bytes), "text\r\n");
  close(reader);
}

const auto modeName = [](const testing::TestParamInfo<OpenMode> &info) {
  return info.param == OpenMode::Replace ? "Replace" : "Append";
};

INSTANTIATE_TEST_SUITE_P(Modes, Pipes, testing::Values(OpenMode::Replace, OpenMode::Append), modeName);

class ReadOnlyFile : public testing::TestWithParam<OpenMode> {};

// In a folder the user may write, the rename of a Replace would succeed over a file the user may not
// write: both modes refuse it alike.
TEST_P(ReadOnlyFile, IsRefusedWithTheSystemsReasonAndKept) {
  TempFolder folder;
  const std::string path = folder.File("data.txt");
  WriteBytes(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // Lets the ordinary user create files here, so a refusal can come only from the mode of the file
  // itself.
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  bool opened = true;
  bool closed = true;
  std::string reason;
  const bool ran = flim::test::RunAsOrdinaryUser([&] {
    TextStream out(path, GetParam());
    // The refusal must be known right after the constructor, before anything is written.
    opened = !out.failed();
    out << "new";
    closed = flim::test::Written(out.Close(), reason);
  });
  // False means the body could not be run as an ordinary user; the flags then hold their starting
  // values and say nothing.
  if (!ran)
    GTEST_SKIP() << "running as root without the right to switch to an ordinary user";
  EXPECT_FALSE(opened);
  EXPECT_FALSE(closed);
  EXPECT_EQ(reason, std::strerror(EACCES));
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(folder.EntryCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyFile, testing::Values(OpenMode::Replace, OpenMode::Append), modeName);

TEST(TextStreamDurability, ReplaceSyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
  TempFolder folder;
  const std::string path = folder.File("data.txt");
  WriteBytes(path, "old");
  std::vector<std::string> calls;
  {
    // Its scope ends before the file is read back, so the log holds the calls of the stream alone.
    RecordedCalls record(calls);
    TextStream out(path, OpenMode::Replace);
    out << "new";
    ASSERT_TRUE(out.Close()) << out.error();
  }
  // The kernel reports descriptor paths with links resolved, so the folder must be resolved too
  // before the two are compared.
  const std::string where = std::filesystem::canonical(folder.path()).string();
  ASSERT_EQ(calls.size(), 3u);
  // Takes the text after the first space, so "fsync /a/b" gives "/a/b". The name is chosen by the
  // stream, so it is learned from the first call and then required in the rename.
  const std::string temp = calls[0].substr(calls[0].find(' ') + 1);
  EXPECT_EQ(calls[0], "fsync " + temp);
  EXPECT_EQ(temp.rfind(where + "/", 0), 0u) << temp;
  // Syncing the content before this rename keeps a crash from leaving the new name on a file whose
  // data had not reached the disk.
  EXPECT_EQ(calls[1], "rename " + temp + " " + where + "/data.txt");
  // The rename changes the folder, so the folder needs a sync of its own for the new entry to
  // survive a crash.
  EXPECT_EQ(calls[2], "fsync " + where);
  EXPECT_EQ(ReadBytes(path), "new");
}

TEST(TextStreamWriteErrors, ReadOnlyFolderFailsAndKeepsTheOldFile) {
  TempFolder folder;
  const std::string path = folder.File("data.txt");
  WriteBytes(path, "old");
  // Without write permission on the folder no temporary file can be made beside the target, so the
  // Replace has to fail before it touches the old file.
  ASSERT_EQ(chmod(folder.path().c_str(), 0500), 0);
  bool closed = true;
  const bool ran = flim::test::RunAsOrdinaryUser([&] {
    TextStream out(path, OpenMode::Replace);
    out << "new";
    closed = out.Close().ok();
  });
  if (!ran)
    GTEST_SKIP() << "running as root without the right to switch to an ordinary user";
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadBytes(path), "old");
}

} // namespace
