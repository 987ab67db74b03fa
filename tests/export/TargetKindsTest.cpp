// One rule for every file the program writes, checked for every kind of path against every writer: a
// regular file is replaced whole (through a link, the link stays), an appending writer appends, and a
// path that is no regular file is written in place or refused with what it is, never removed or
// replaced, with no temporary file left beside it.
#include "data/FlimImage.h"
#include "export/DataSetFile.h"
#include "export/FileReplacement.h"
#include "export/IntensityTiff.h"
#include "export/PixelExport.h"
#include "export/Writers.h"
#include "support/OrdinaryUser.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using flim::test::ReadBytes;
using flim::test::TempFolder;

const CFlimImage &Set() {
  static CFlimImage set;
  if (set.pixelCount() == 0) {
    EXPECT_TRUE(flim::test::LoadFixture(set, flim::test::ImageFixture(3, 3, 5, [](int p, int c) {
                                          return static_cast<std::uint16_t>(p * 4 + c);
                                        })));
    set.ComputeIntensity(flim::IntensityMode::Sum);
  }
  return set;
}

const std::vector<std::uint8_t> kMask{1, 0, 1, 0, 1, 0, 0, 1, 1};
const std::vector<std::uint32_t> kValues{3, 141, 59, 26};

struct Writer {
  std::string name;
  std::function<flim::Status(const std::string &)> write;
  bool appends;
  bool systemReasons; // refusals in the system's words only (the writer carries an error number)
  bool seeks;         // goes back to write earlier bytes of the file
};

void PrintTo(const Writer &writer, std::ostream *out) {
  *out << writer.name;
}

const Writer kWriters[] = {
    {"PixelExport", [](const std::string &p) { return flim::WritePixelExport(p, Set(), kMask); }, false,
     false, false},
    {"DataSetFile", [](const std::string &p) { return flim::WriteDataSetFile(p, Set(), kMask, 5); }, false,
     false, false},
    // a TIFF's header is written last, at its start
    {"IntensityTiff", [](const std::string &p) { return flim::WriteIntensityTiff(p, Set()); }, false, true,
     true},
    {"IntList", [](const std::string &p) { return flim::WriteIntList(p, kValues.data(), 4); }, true, false,
     false},
    // a picture encoded in memory
    {"WholeFile", [](const std::string &p) { return flim::WriteWholeFile(p, std::string(5000, 'p')); }, false,
     false, false},
    {"MatlabVector",
     [](const std::string &p) { return flim::WriteMatlabIntVector(p, "out", kValues.data(), 4); }, true,
     false, false},
};

// A path of one kind, made in folder, and how to see what reached it.
struct Made {
  std::string path;
  std::string readBack; // the file whose bytes tell what was written; empty where none
  int reader = -1;      // the other end of a pipe
  ~Made() {
    if (reader >= 0)
      ::close(reader);
  }
};

constexpr const char *kOld = "older content\r\n";

void PipeRead(const TempFolder &f, Made &m) {
  m.path = f.File("pipe");
  ASSERT_EQ(::mkfifo(m.path.c_str(), 0600), 0);
  m.reader = ::open(m.path.c_str(), O_RDONLY | O_NONBLOCK);
}
void PipeUnread(const TempFolder &f, Made &m) {
  m.path = f.File("pipe");
  ASSERT_EQ(::mkfifo(m.path.c_str(), 0600), 0);
}
void Folder(const TempFolder &f, Made &m) {
  m.path = f.File("folder");
  fs::create_directory(m.path);
}
void LinkToFile(const TempFolder &f, Made &m) {
  m.readBack = f.File("file.txt");
  flim::test::WriteBytes(m.readBack, kOld);
  m.path = f.File("link");
  fs::create_symlink("file.txt", m.path);
}
void LinkToNothing(const TempFolder &f, Made &m) {
  m.readBack = f.File("new.txt");
  m.path = f.File("link");
  fs::create_symlink("new.txt", m.path);
}
void LinkToDevice(const TempFolder &f, Made &m) {
  m.path = f.File("link");
  fs::create_symlink("/dev/null", m.path);
}
void Socket(const TempFolder &f, Made &m) {
  m.path = f.File("socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, m.path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  ::close(fd);
}
void Named(const char *path, Made &m) {
  m.path = path;
}

struct KindRow {
  std::string name;
  std::function<void(const TempFolder &, Made &)> make;
  std::string refusal;             // empty where the write succeeds
  std::string systemRefusal = {};  // for a writer of the system's words, where it differs
  std::string seekingRefusal = {}; // for a writer that seeks, where it differs
};

void PrintTo(const KindRow &row, std::ostream *out) {
  *out << row.name;
}

std::string Arrived(Made &m) {
  if (m.reader < 0)
    return m.readBack.empty() ? "" : ReadBytes(m.readBack);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(m.reader, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

class TargetKinds : public testing::TestWithParam<std::tuple<KindRow, Writer>> {};

TEST_P(TargetKinds, AreWrittenInPlaceOrRefusedAndNeverReplaced) {
  const auto &[row, writer] = GetParam();
  TempFolder folder;
  ASSERT_TRUE(writer.write(folder.File("regular")).ok());
  const std::string expected = ReadBytes(folder.File("regular"));
  Made made;
  row.make(folder, made);
  const std::string before = Arrived(made);
  const fs::file_type kind = fs::symlink_status(made.path).type();
  const int entries = folder.EntryCount();

  const flim::Status written = writer.write(made.path);
  const std::string refusal = writer.seeks && !row.seekingRefusal.empty()          ? row.seekingRefusal
                              : writer.systemReasons && !row.systemRefusal.empty() ? row.systemRefusal
                                                                                   : row.refusal;
  EXPECT_EQ(written.ok(), refusal.empty());
  EXPECT_EQ(written.ok() ? "" : written.error(), refusal);
  EXPECT_EQ(fs::symlink_status(made.path).type(), kind) << "the path stays what it was";
  EXPECT_EQ(folder.EntryCount(), entries + (made.readBack == folder.File("new.txt") && written.ok()));
  if (written.ok() && (made.reader >= 0 || !made.readBack.empty())) {
    EXPECT_EQ(Arrived(made), (writer.appends ? before : std::string()) + expected);
  }
  if (!written.ok() && !made.readBack.empty()) {
    EXPECT_EQ(Arrived(made), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TargetKinds,
    testing::Combine(
        testing::Values(
            KindRow{"DeviceThatTakesAll", [](const TempFolder &, Made &m) { Named("/dev/null", m); }, ""},
            KindRow{"DeviceThatRefuses", [](const TempFolder &, Made &m) { Named("/dev/full", m); },
                    "the device refuses the write (" + std::string(std::strerror(ENOSPC)) + ")",
                    std::strerror(ENOSPC)},
            KindRow{"PipeBeingRead", PipeRead, "", "", std::strerror(ESPIPE)},
            KindRow{"PipeNobodyReads", PipeUnread, std::strerror(ENXIO)},
            KindRow{"Folder", Folder, std::strerror(EISDIR)}, KindRow{"LinkToAFile", LinkToFile, ""},
            KindRow{"LinkToNothingYet", LinkToNothing, ""}, KindRow{"LinkToADevice", LinkToDevice, ""},
            KindRow{"Socket", Socket, "the path names a socket, not a file or device to write to",
                    std::strerror(ENXIO)},
            KindRow{"KernelFile", [](const TempFolder &, Made &m) { Named("/proc/self/status", m); },
                    "the path names a file of the kernel's proc file system, not a file to write to",
                    std::strerror(EPERM)},
            KindRow{"NewKernelFile", [](const TempFolder &, Made &m) { Named("/proc/self/flim-out.txt", m); },
                    "the path names a file of the kernel's proc file system, not a file to write to",
                    std::strerror(EPERM)}),
        testing::ValuesIn(kWriters)),
    [](const auto &info) { return std::get<0>(info.param).name + std::get<1>(info.param).name; });

class EveryWriter : public testing::TestWithParam<Writer> {};

// A file the user may not write is refused by every writer and kept as it was.
TEST_P(EveryWriter, RefusesAReadOnlyFileAndKeepsIt) {
  TempFolder folder;
  fs::permissions(folder.path(), fs::perms::all);
  const std::string path = folder.File("kept.txt");
  flim::test::WriteBytes(path, kOld);
  ::chmod(path.c_str(), 0444);
  flim::Status written;
  if (!flim::test::RunAsOrdinaryUser([&] { written = GetParam().write(path); }))
    GTEST_SKIP() << "running as root without the right to switch to an ordinary user";
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), std::strerror(EACCES));
  EXPECT_EQ(ReadBytes(path), kOld);
  EXPECT_EQ(folder.EntryCount(), 1);
}

// The open file behind a link of the kernel's (/dev/stdout, /proc/self/fd/N) is written in place, so
// that whoever holds it finds the output there: it takes the whole output, or the appended lines.
TEST_P(EveryWriter, WritesTheOpenFileBehindADescriptorLinkInPlace) {
  TempFolder folder;
  ASSERT_TRUE(GetParam().write(folder.File("regular")).ok());
  const std::string path = folder.File("held.txt");
  flim::test::WriteBytes(path, kOld);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  struct stat before {};
  ::fstat(fd, &before);
  const flim::Status written = GetParam().write("/dev/fd/" + std::to_string(fd));
  struct stat after {};
  ::stat(path.c_str(), &after);
  ::close(fd);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(ReadBytes(path), (GetParam().appends ? kOld : "") + ReadBytes(folder.File("regular")));
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one in its place";
  EXPECT_EQ(folder.EntryCount(), 2);
}

// A name as long as the folder takes is written: the temporary name beside it is a short one.
TEST_P(EveryWriter, WritesTheLongestNameTheFolderTakes) {
  TempFolder folder;
  const long longest = ::pathconf(folder.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 14);
  const std::string path = folder.File(std::string(static_cast<std::size_t>(longest) - 4, 'n') + ".txt");
  const flim::Status written = GetParam().write(path);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(folder.EntryCount(), 1);
  const flim::Status tooLong = GetParam().write(path + "x");
  EXPECT_EQ(tooLong.ok() ? "" : tooLong.error(), std::strerror(ENAMETOOLONG));
  EXPECT_EQ(folder.EntryCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryWriter, testing::ValuesIn(kWriters),
                         [](const auto &info) { return info.param.name; });

} // namespace
