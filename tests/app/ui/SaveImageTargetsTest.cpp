// "Save image..." as PNG follows the rule of every file the program writes: a pipe is written in place
// (or refused at once when nobody reads it), never replaced by a file; a link stays a link and its
// file takes the picture.
#include "support/TempFolder.h"
#include "support/ui/FormHarness.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using flim::test::FormHarness;
using flim::test::TempFolder;

constexpr int PngFilter = 1;

void SavePng(FormHarness &h, const std::string &path) {
  h.dialogs.Accept(QString::fromStdString(path), PngFilter);
  h.Choose(h.form->mSaveImage);
}

// Where the picture is saved, and where what was written can be read back.
struct Target {
  std::string path;
  int reader = -1;      // the other end of a pipe
  std::string readBack; // a file
  ~Target() {
    if (reader >= 0)
      ::close(reader);
  }
  std::string Arrived() const {
    if (reader < 0)
      return flim::test::ReadBytes(readBack);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }
};

void MakePipe(Target &t, const TempFolder &folder, bool read) {
  t.path = folder.File("pipe.png");
  ASSERT_EQ(::mkfifo(t.path.c_str(), 0600), 0);
  if (read)
    t.reader = ::open(t.path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_EQ(t.reader >= 0, read);
}

void MakeLink(Target &t, const TempFolder &folder, bool) {
  t.path = folder.File("link.png");
  t.readBack = folder.File("picture.png");
  flim::test::WriteBytes(t.readBack, "older picture");
  std::filesystem::create_symlink("picture.png", t.path);
}

struct TargetRow {
  std::string name;
  void (*make)(Target &, const TempFolder &, bool read);
  bool read;
  std::filesystem::file_type kind; // of the path saved to, after the save
  std::string refusal;             // the system's reason; empty where the picture is written
  int entries;                     // in the folder afterwards: no temporary file is left
};

class SaveImageTarget : public testing::TestWithParam<TargetRow> {};

TEST_P(SaveImageTarget, IsWrittenAsEveryFileOfTheProgramIs) {
  const TargetRow &row = GetParam();
  FormHarness h;
  h.LoadSample(flim::test::ImageFixture(
      4, 4, 8, [](int p, int c) { return static_cast<std::uint16_t>(p * 3 + c % 5); }));
  h.ClickCell(2, 1);
  TempFolder folder;
  SavePng(h, folder.File("regular.png"));
  const std::string expected = flim::test::ReadBytes(folder.File("regular.png"));
  ASSERT_EQ(QImage::fromData(QByteArray::fromStdString(expected), "PNG").size(), QSize(4, 4));
  Target target;
  row.make(target, folder, row.read);
  ASSERT_TRUE(h.dialogs.boxes.empty());

  SavePng(h, target.path);
  EXPECT_EQ(std::filesystem::symlink_status(target.path).type(), row.kind);
  EXPECT_EQ(folder.EntryCount(), row.entries);
  if (row.refusal.empty()) {
    EXPECT_TRUE(h.dialogs.boxes.empty());
    EXPECT_EQ(target.Arrived(), expected);
    return;
  }
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_EQ(h.dialogs.boxes[0].title, "Error!!!");
  EXPECT_EQ(h.dialogs.boxes[0].text,
            QString::fromStdString("Cannot write the file \"" + target.path + "\": " + row.refusal + "!!!"));
}

using Kind = std::filesystem::file_type;

INSTANTIATE_TEST_SUITE_P(Rows, SaveImageTarget,
                         testing::Values(TargetRow{"APipeSomeoneReads", MakePipe, true, Kind::fifo, "", 2},
                                         TargetRow{"APipeNobodyReads", MakePipe, false, Kind::fifo,
                                                   "No such device or address", 2},
                                         TargetRow{"ALinkToAFile", MakeLink, false, Kind::symlink, "", 3}),
                         [](const auto &info) { return info.param.name; });

} // namespace
