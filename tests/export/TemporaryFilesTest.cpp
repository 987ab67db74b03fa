// What a writer leaves behind when it fails, and what it tells about the temporary files it makes: an
// append that fails on a file it made leaves no file, and every temporary file is announced before it
// exists and said gone once it is renamed or removed.
#include "export/FileReplacement.h"
#include "export/TextStream.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using flim::OpenMode;
using flim::TextStream;
using flim::test::FileSizeLimit;
using flim::test::ReadBytes;
using flim::test::TempFolder;

// Comes to 188890 bytes: 88890 digits, three spaces and a CR LF for each of 20000 lines. That is
// far past the 4096 bytes the failing rows allow, so the limit is hit in the middle of the output.
void ManyLines(TextStream &out) {
  for (int i = 0; i < 20000; ++i)
    (out << std::int32_t{i} << "   ").EndLine();
}

struct FailedAppend {
  std::string name;
  // Kept apart from the content because an empty file and no file both have an empty before, yet
  // one must survive the failure and the other must not appear.
  bool existed;
  std::string before; // of a file that existed
};

void PrintTo(const FailedAppend &row, std::ostream *out) {
  *out << row.name;
}

class FailedAppends : public testing::TestWithParam<FailedAppend> {};

// A disk that fills part-way, as the limit on a file's size makes it.
TEST_P(FailedAppends, LeaveTheFileAsItWasOrNoFileAtAll) {
  TempFolder folder;
  const std::string path = folder.File("sums.m");
  if (GetParam().existed)
    flim::test::WriteBytes(path, GetParam().before);
  std::string reason;
  {
    // Declared before the stream, so the stream is destroyed first and does its clean-up while the
    // limit still holds.
    FileSizeLimit limit(4096);
    TextStream out(path, OpenMode::Append);
    ManyLines(out);
    const flim::Status closed = out.Close();
    // Copied into a string of the test's own, which is still there once the stream is gone.
    reason = closed.ok() ? "" : closed.error();
  }
  EXPECT_EQ(reason, std::strerror(EFBIG));
  EXPECT_EQ(std::filesystem::exists(path), GetParam().existed);
  if (GetParam().existed) {
    EXPECT_EQ(ReadBytes(path), GetParam().before);
  }
  // Counts the whole folder, so a stray file under some other name is caught as well.
  EXPECT_EQ(folder.EntryCount(), GetParam().existed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailedAppends,
                         testing::Values(FailedAppend{"ToANewFile", false, ""},
                                         FailedAppend{"ToAnEmptyFile", true, ""},
                                         FailedAppend{"ToAFileWithLines", true, "out=[1,2];\r\n"}),
                         [](const auto &info) { return info.param.name; });

// Each event with whether the file named existed at that moment.
struct Recorder final : flim::TemporaryFileWatch {
  std::vector<std::string> events;
  void Making(const std::string &path) override { events.push_back(Event("making", path)); }
  void Gone(const std::string &path) override { events.push_back(Event("gone", path)); }
  // Looks at the disk at the moment of the call, so the order of announcing and creating shows in
  // the text: "making absent" means told before the file was made.
  static std::string Event(const char *what, const std::string &path) {
    return std::string(what) + (std::filesystem::exists(path) ? " present " : " absent ") + path;
  }
};

struct WatchRow {
  std::string name;
  rlim_t limit; // 0: none
  bool written;
};

void PrintTo(const WatchRow &row, std::ostream *out) {
  *out << row.name;
}

class Watched : public testing::TestWithParam<WatchRow> {
protected:
  // The recorder is a local of the test body, so the pointer to it must be dropped even when an
  // ASSERT leaves the body early.
  void TearDown() override { flim::WatchTemporaryFiles(nullptr); }
};

TEST_P(Watched, IsToldOfTheTemporaryFileBeforeItExistsAndOnceItIsGone) {
  TempFolder folder;
  const std::string path = folder.File("pixels.txt");
  flim::test::WriteBytes(path, "older\r\n");
  Recorder recorder;
  flim::WatchTemporaryFiles(&recorder);
  bool written = false;
  {
    // A row's 0 becomes RLIM_INFINITY, because a real limit of 0 bytes would let no file grow.
    FileSizeLimit limit(GetParam().limit > 0 ? GetParam().limit : RLIM_INFINITY);
    TextStream out(path, OpenMode::Replace);
    ManyLines(out);
    written = out.Close().ok();
  }
  EXPECT_EQ(written, GetParam().written);
  // An ASSERT, since the next lines index both events.
  ASSERT_EQ(recorder.events.size(), 2u);
  // Cuts a prefix of 14 characters. Had the event said "present", the cut would fall one character
  // early and the comparison below would fail.
  const std::string temporary = recorder.events[0].substr(std::strlen("making absent "));
  EXPECT_EQ(recorder.events[0], "making absent " + temporary);
  EXPECT_EQ(recorder.events[1], "gone absent " + temporary);
  // A rename works only within one file system, so the temporary file has to lie in the target's
  // own folder.
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), folder.path());
  EXPECT_LE(std::filesystem::path(temporary).filename().string().size(), 14u) << temporary;
  EXPECT_EQ(folder.EntryCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, Watched,
                         testing::Values(WatchRow{"Committed", 0, true}, WatchRow{"Abandoned", 4096, false}),
                         [](const auto &info) { return info.param.name; });

TEST(Watched, HearsNothingOfWritesInPlaceOrAppends) {
  TempFolder folder;
  Recorder recorder;
  flim::WatchTemporaryFiles(&recorder);
  for (const auto &[path, mode] : {std::pair{std::string("/dev/null"), OpenMode::Replace},
                                   std::pair{folder.File("added.txt"), OpenMode::Append}}) {
    TextStream out(path, mode);
    ManyLines(out);
    EXPECT_TRUE(out.Close().ok()) << path;
  }
  // A plain TEST does not run the fixture's TearDown, so the watch is taken off by hand before the
  // recorder goes out of scope.
  flim::WatchTemporaryFiles(nullptr);
  EXPECT_TRUE(recorder.events.empty());
}

} // namespace
