/*
 * Runs the file-writing commands of the main and trace windows with scripted dialog answers and
 * checks when a command asks about an existing file, which bytes reach the disk, what the status
 * line says and which name the save dialog offers. Tables pair a case name with a function that
 * starts a command as the user would; the parameterised tests run it on a new Session and compare
 * the result with what the same command writes where no file stood. Answers are queued before the
 * command starts, because it takes them while it runs. Replacing commands ask first, appending
 * ones add to the end without a question.
 */
#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "platform/Dialogs.h"
#include "support/TempFolder.h"
#include "support/ui/FormHarness.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using flim::test::FormHarness;
using flim::test::ReadBytes;
using flim::test::TempFolder;
using flim::test::WriteBytes;

const std::string OldBytes = "bytes the user wants to keep\r\n";

// 2 x 2 pixels of 3 channels, with a reference and a background of the same size; pixel 1 selected.
struct Session {
  // The trace window is attached before any command runs, because the summing and saving commands
  // work through it. The click comes last, once the sample whose pixel it selects is loaded.
  Session() {
    // Makes counts that differ between pixels and channels: pixel 1, the selected one, holds 11,
    // 12 and 13, while pixel 0 holds 1, 2 and 3.
    const auto counts = [](int p, int c) { return static_cast<std::uint16_t>(10 * p + c + 1); };
    h.LoadSample(flim::test::ImageFixture(2, 2, 3, counts));
    h.LoadReference(flim::test::ImageFixture(2, 2, 3, counts));
    h.LoadBackground(flim::test::ImageFixture(2, 2, 3, counts));
    h.form->Ftrace = &trace;
    h.ClickCell(1, 0);
  }
  QString Message() const { return h.form->statusBar()->currentMessage(); }

  // Declared before the trace window, which is built from this harness's form and dialogs; members
  // are destroyed in reverse order, so the trace window also goes first.
  FormHarness h;
  TFtrace trace{*h.form, h.dialogs};
};

struct CommandCase {
  std::string name;
  std::function<void(Session &)> run; // the command as the user starts it
};

void Click(QPushButton *button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

// The trace window saves the summed decay, so the sum has to be made by the first click before the
// second one can write it.
void SumAndSave(Session &s) {
  Click(s.h.form->BitBtn8);
  Click(s.trace.Button2);
}

// The order matters: the status line cases below pick these commands by index, so a new entry
// belongs at the end.
const std::vector<CommandCase> Replacing{
    {"Save", [](Session &s) { Click(s.h.form->BitBtn1); }},
    {"ExportPixels", [](Session &s) { Click(s.h.form->BitBtn3); }},
    {"SaveImage", [](Session &s) { s.h.form->mSaveImage->trigger(); }},
};

// Also picked by index below, with 0 for the reference sums, 1 for the background sums and 2 for
// the trace.
const std::vector<CommandCase> Appending{
    {"ExportRef", [](Session &s) { Click(s.h.form->BitBtn4); }},
    {"ExportBG", [](Session &s) { Click(s.h.form->BitBtn5); }},
    {"TraceSave", SumAndSave},
};

std::string CaseName(const testing::TestParamInfo<CommandCase> &info) {
  return info.param.name;
}

// What the command writes where no file stood: the bytes a Yes must give.
std::string FreshBytes(const CommandCase &command, const TempFolder &folder) {
  // A session of its own, so that neither the last file name nor the selection of the calling test
  // is touched by this run. The file goes into the caller's folder under a name the caller does
  // not use.
  Session s;
  const std::string path = folder.File("fresh");
  s.h.dialogs.Accept(QString::fromStdString(path));
  command.run(s);
  EXPECT_TRUE(s.h.dialogs.replaceQuestions.empty()) << "asked about a file that did not exist";
  return ReadBytes(path);
}

class ReplacingCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(ReplacingCommand, NoKeepsTheOldBytesAndYesWritesTheNewOnes) {
  TempFolder folder;
  const std::string fresh = FreshBytes(GetParam(), folder);
  // With an empty result the comparison after Yes would hold even for a command that wrote
  // nothing.
  ASSERT_FALSE(fresh.empty());
  Session s;
  const std::string path = folder.File("existing");
  WriteBytes(path, OldBytes);
  s.h.dialogs.Accept(QString::fromStdString(path));
  // Queues a No for the question that follows the file dialog. The command then has to leave the
  // file and the status line as they were.
  s.h.dialogs.Replace(false);
  GetParam().run(s);
  EXPECT_EQ(ReadBytes(path), OldBytes);
  // Comparing the whole list checks two things at once: one question was asked, and it named the
  // full path.
  EXPECT_EQ(s.h.dialogs.replaceQuestions, std::vector<QString>{QString::fromStdString(path)});
  EXPECT_TRUE(s.Message().isEmpty()) << s.Message().toStdString();

  s.h.dialogs.Accept(QString::fromStdString(path));
  s.h.dialogs.Replace(true);
  GetParam().run(s);
  EXPECT_EQ(ReadBytes(path), fresh);
  // The list still holds the question of the first run, so one more makes two.
  EXPECT_EQ(s.h.dialogs.replaceQuestions.size(), 2u);
  EXPECT_TRUE(s.h.dialogs.replies.empty());
}

INSTANTIATE_TEST_SUITE_P(FileCommands, ReplacingCommand, testing::ValuesIn(Replacing), CaseName);

class AppendingCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(AppendingCommand, AsksNothingAndKeepsWhatTheFileHeld) {
  TempFolder folder;
  const std::string fresh = FreshBytes(GetParam(), folder);
  Session s;
  const std::string path = folder.File("existing");
  WriteBytes(path, OldBytes);
  s.h.dialogs.Accept(QString::fromStdString(path));
  GetParam().run(s);
  EXPECT_TRUE(s.h.dialogs.replaceQuestions.empty());
  // Both parts count: the old bytes come first and unchanged, and what follows equals the output
  // to a new file, so the command writes the same whether or not something stood there.
  EXPECT_EQ(ReadBytes(path), OldBytes + fresh);
}

INSTANTIATE_TEST_SUITE_P(FileCommands, AppendingCommand, testing::ValuesIn(Appending), CaseName);

// The status line after a command: the file's name, what it holds and its size as the disk has it.
struct MessageCase {
  std::string name;
  std::function<void(Session &)> run;
  QString written; // "Wrote" or "Appended to"
  QString holds;
};

class WrittenMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(WrittenMessage, NamesTheFileWhatItHoldsAndItsSize) {
  TempFolder folder;
  Session s;
  const std::string path = folder.File("out.txt");
  s.h.dialogs.Accept(QString::fromStdString(path));
  GetParam().run(s);
  // Read from the disk after the command, so the message is held to the finished file. No file
  // stood here before, so an appending command's total equals what it has just written.
  const auto size = QFileInfo(QString::fromStdString(path)).size();
  ASSERT_GT(size, 0);
  const QString sizeText = QString::number(size) + " bytes";
  const QString expected =
      GetParam().written == "Wrote"
          ? QString("Wrote out.txt: %1, %2").arg(GetParam().holds, sizeText)
          : QString("Appended to out.txt: %1; the file now has %2").arg(GetParam().holds, sizeText);
  EXPECT_EQ(s.Message(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    FileCommands, WrittenMessage,
    testing::Values(
        MessageCase{"Save", Replacing[0].run, "Wrote", "data set of 2 x 2 pixels, 1 selected, 3 channels"},
        MessageCase{"ExportPixels", Replacing[1].run, "Wrote", "1 pixel x 3 channels"},
        MessageCase{"SaveImage", Replacing[2].run, "Wrote", "picture of 2 x 2 pixels"},
        MessageCase{"ExportRef", Appending[0].run, "Appended to", "sums of 3 channels over 1 pixel"},
        MessageCase{"ExportBG", Appending[1].run, "Appended to", "sums of 3 channels over 1 pixel"},
        MessageCase{"TraceSave", Appending[2].run, "Appended to", "summed decay of 3 channels"}),
    [](const testing::TestParamInfo<MessageCase> &info) { return info.param.name; });

TEST(WrittenMessage, TheMatlabFormNamesTheFileReallyWritten) {
  TempFolder folder;
  Session s;
  // The name has no extension and filter 2 is chosen; the file written is "sums.m", and the
  // message has to show that name instead of the one typed.
  s.h.dialogs.Accept(QString::fromStdString(folder.File("sums")), 2);
  Click(s.h.form->BitBtn4);
  EXPECT_TRUE(s.Message().startsWith("Appended to sums.m: ")) << s.Message().toStdString();
}

// Each command of the shared dialog opens on its own last name; the filter index stays shared.
TEST(SaveDialogNames, EachCommandStartsFromItsOwnLastName) {
  TempFolder folder;
  Session s;
  // A reference to the harness's growing list, so back() gives the dialog shown last each time it
  // is read.
  const auto &shown = s.h.dialogs.dialogs;
  const QString set = QString::fromStdString(folder.File("set.qor"));
  const QString pixels = QString::fromStdString(folder.File("pixels.txt"));
  const QString sums = QString::fromStdString(folder.File("sums.txt"));
  s.h.dialogs.Accept(set);
  Click(s.h.form->BitBtn1);
  s.h.dialogs.Accept(pixels);
  Click(s.h.form->BitBtn3);
  EXPECT_TRUE(shown.back().state.fileName.isEmpty())
      << "ExportPixels offered " << shown.back().state.fileName.toStdString();
  EXPECT_EQ(shown.back().state.filterIndex, 3); // left by the data-set save
  s.h.dialogs.Accept(sums);
  Click(s.h.form->BitBtn4);
  EXPECT_TRUE(shown.back().state.fileName.isEmpty());
  // A cancelled dialog still records what it offered, which is enough to see that the background
  // export does not start from the name of the reference export.
  s.h.dialogs.Cancel();
  Click(s.h.form->BitBtn5);
  EXPECT_TRUE(shown.back().state.fileName.isEmpty());
  // Runs the three accepted commands in another order than before, so a single shared last name
  // would fail here. Cancelling leaves the remembered names alone.
  const std::vector<std::pair<QPushButton *, QString>> again{
      {s.h.form->BitBtn3, pixels}, {s.h.form->BitBtn1, set}, {s.h.form->BitBtn4, sums}};
  for (const auto &[button, last] : again) {
    s.h.dialogs.Cancel();
    Click(button);
    EXPECT_EQ(shown.back().state.fileName, last) << button->text().toStdString();
  }
}

} // namespace
