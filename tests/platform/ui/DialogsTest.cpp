#include "platform/Dialogs.h"

#include "support/SdtBuilder.h"
#include "support/ui/FakeDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using flim::FileDialogState;

// Runs act on the modal dialog of type T as soon as it is shown (the dialogs block until closed).
template <typename T> void WhenShown(std::function<void(T &)> act) {
  auto *timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*dialog);
    }
  });
  timer->start();
}

// The name typed into the dialog's field. selectFile would not do: while the field has the focus it
// leaves the field as it is for a file the list does not show (yet), and the dialog then answers its
// folder, so that the accept opens the folder and the dialog stays.
void TypeName(QFileDialog &dialog, const QString &path) {
  if (auto *name = dialog.findChild<QLineEdit *>("fileNameEdit"))
    name->setText(path);
  else
    ADD_FAILURE() << "the dialog has no file name field";
}

std::string ExistingFile(const std::string &name) {
  return flim::test::WriteFile({1, 2, 3}, name);
}

TEST(QtDialogs, OpenShowsTitleFiltersAndNameAndAnswersTheChoice) {
  const QString first = QString::fromStdString(ExistingFile("first.sdt"));
  const QString second = QString::fromStdString(ExistingFile("second.sdt"));
  FileDialogState state{"Open Sample SDT File", "SDT File|*.sdt|All|*.*", 2, first, {}};
  QString title;
  QStringList filters;
  QString selectedFilter;
  QStringList preselected;
  WhenShown<QFileDialog>([&](QFileDialog &dialog) {
    title = dialog.windowTitle();
    filters = dialog.nameFilters();
    selectedFilter = dialog.selectedNameFilter();
    preselected = dialog.selectedFiles();
    dialog.selectNameFilter("SDT File (*.sdt)");
    dialog.selectFile(second);
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  flim::QtDialogs dialogs;
  ASSERT_TRUE(dialogs.ExecuteOpen(state));
  EXPECT_EQ(title, "Open Sample SDT File");
  EXPECT_EQ(filters, (QStringList{"SDT File (*.sdt)", "All (*.*)"}));
  EXPECT_EQ(selectedFilter, "All (*.*)");
  EXPECT_EQ(preselected, QStringList{first});
  EXPECT_EQ(state.fileName, second);
  EXPECT_EQ(state.filterIndex, 1);
}

TEST(QtDialogs, ACancelledDialogChangesNothing) {
  FileDialogState state{"Open", "SDT file|*.sdt", 1, "kept.sdt", {}};
  WhenShown<QFileDialog>([](QFileDialog &dialog) { dialog.reject(); });
  flim::QtDialogs dialogs;
  EXPECT_FALSE(dialogs.ExecuteOpen(state));
  EXPECT_EQ(state.fileName, "kept.sdt");
  EXPECT_EQ(state.filterIndex, 1);
}

TEST(QtDialogs, SaveTakesTheNameAsTypedWithoutQuestions) {
  const QString target = QString::fromStdString(ExistingFile("result"));
  FileDialogState state{"Save QorFile", "TXT File|*.txt|M file|*.m|Qor File|*.qor|All File|*.*", 3, {}, {}};
  QString selectedFilter;
  bool confirms = true;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  WhenShown<QFileDialog>([&](QFileDialog &dialog) {
    selectedFilter = dialog.selectedNameFilter();
    confirms = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    mode = dialog.acceptMode();
    TypeName(dialog, target);
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  flim::QtDialogs dialogs;
  ASSERT_TRUE(dialogs.ExecuteSave(state));
  EXPECT_EQ(mode, QFileDialog::AcceptSave);
  EXPECT_EQ(selectedFilter, "Qor File (*.qor)");
  EXPECT_FALSE(confirms);
  EXPECT_EQ(state.fileName, target); // an existing file, no extension added
  EXPECT_EQ(state.filterIndex, 3);
}

struct ReplaceCase {
  std::string name;
  QMessageBox::StandardButton pressed;
  bool replace;
};

class ReplaceQuestion : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceQuestion, NamesTheFileAndAnswersTheButtonPressed) {
  QString title;
  QString text;
  WhenShown<QMessageBox>([&](QMessageBox &box) {
    title = box.windowTitle();
    text = box.text();
    box.button(GetParam().pressed)->click();
  });
  flim::QtDialogs dialogs;
  EXPECT_EQ(dialogs.ConfirmReplace("Save image", "/data/run/cells.png"), GetParam().replace);
  EXPECT_EQ(title, "Save image");
  EXPECT_EQ(text, "cells.png already exists.\nDo you want to replace it?");
}

INSTANTIATE_TEST_SUITE_P(QtDialogs, ReplaceQuestion,
                         testing::Values(ReplaceCase{"Yes", QMessageBox::Yes, true},
                                         ReplaceCase{"No", QMessageBox::No, false}),
                         [](const testing::TestParamInfo<ReplaceCase> &info) { return info.param.name; });

// The type the dialog's own list shows for path, once its folder has been read.
QString ListedType(QFileDialog &dialog, const QString &path) {
  auto *model = dialog.findChild<QFileSystemModel *>();
  if (model == nullptr)
    return "no file list";
  QString type;
  if (!QTest::qWaitFor([&] { return !(type = model->type(model->index(path))).isEmpty(); }, 10000))
    return "not listed";
  return type;
}

TEST(QtDialogs, ListedTypesComeFromNamesNotFromContents) {
  // A PNG image by its bytes but not by its name: reading it would tell.
  const QString picture = QString::fromStdString(flim::test::WriteFile(
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, "picture"));
  const QString png = QMimeDatabase().mimeTypeForName("image/png").comment();
  ASSERT_FALSE(png.isEmpty());
  FileDialogState state{"Open", "All|*", 1, picture, {}};
  QString listed;
  WhenShown<QFileDialog>([&](QFileDialog &dialog) {
    listed = ListedType(dialog, picture);
    dialog.reject();
  });
  flim::QtDialogs dialogs;
  EXPECT_FALSE(dialogs.ExecuteOpen(state));
  EXPECT_NE(listed.toStdString(), "not listed");
  EXPECT_NE(listed.toStdString(), png.toStdString());
}

// Root may read /proc/kmsg, where a read waits for the next kernel message: run as root, a dialog that
// looks inside the files it lists would never come back from the folder.
TEST(QtDialogs, TypingAPathUnderProcNeverWaitsOnAFileThere) {
  // A filter that shows every name, so that the list tells when /proc has been read.
  FileDialogState state{"Save QorFile", "TXT File|*.txt|All|*", 2, {}, {}};
  QString listed;
  WhenShown<QFileDialog>([&](QFileDialog &dialog) {
    auto *name = dialog.findChild<QLineEdit *>("fileNameEdit");
    if (name == nullptr) {
      ADD_FAILURE() << "the dialog has no file name field";
      return dialog.reject();
    }
    QTest::keyClicks(name, "/proc/version");
    listed = ListedType(dialog, "/proc/kmsg");
    dialog.selectFile("/proc/version"); // typing left the folders on the way selected as well
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  flim::QtDialogs dialogs;
  ASSERT_TRUE(dialogs.ExecuteSave(state));
  EXPECT_EQ(state.fileName.toStdString(), "/proc/version");
  EXPECT_NE(listed.toStdString(), "not listed");
}

TEST(QtDialogs, ErrorBoxHasTheErrorIconTextTitleAndOnlyOk) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  QString title;
  QMessageBox::StandardButtons buttons;
  WhenShown<QMessageBox>([&](QMessageBox &box) {
    icon = box.icon();
    text = box.text();
    title = box.windowTitle();
    buttons = box.standardButtons();
    box.button(QMessageBox::Ok)->click();
  });
  flim::QtDialogs dialogs;
  dialogs.ShowError("File open error!!!", "Error!!!");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(text, "File open error!!!");
  EXPECT_EQ(title, "Error!!!");
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(FileDialog, RemembersItsStateBetweenUses) {
  flim::test::FakeDialogs fake;
  flim::FileDialog open(fake, flim::FileDialog::Kind::Open, "SDT File|*.sdt");
  flim::FileDialog save(fake, flim::FileDialog::Kind::Save, "TXT File|*.txt|M file|*.m");
  open.setTitle("first");
  fake.Accept("/data/a.sdt");
  ASSERT_TRUE(open.Execute());
  fake.Cancel();
  EXPECT_FALSE(open.Execute());
  save.setFilterIndex(2);
  fake.Accept("/data/out", 1);
  ASSERT_TRUE(save.Execute());
  ASSERT_EQ(fake.dialogs.size(), 3u);
  EXPECT_FALSE(fake.dialogs[0].save);
  EXPECT_EQ(fake.dialogs[0].state.title, "first");
  EXPECT_EQ(fake.dialogs[0].state.filter, "SDT File|*.sdt");
  EXPECT_EQ(fake.dialogs[1].state.fileName, "/data/a.sdt"); // the name of the last use
  EXPECT_EQ(open.fileName(), "/data/a.sdt");
  EXPECT_TRUE(fake.dialogs[2].save);
  EXPECT_EQ(fake.dialogs[2].state.filterIndex, 2);
  EXPECT_EQ(save.filterIndex(), 1);
  EXPECT_EQ(save.fileName(), "/data/out");
}

} // namespace

namespace {

struct StartCase {
  std::string name;
  QString fileName; // relative to the file's folder when it is not empty and has no folder
  bool fileInOtherFolder;
  bool startsInKeptFolder;
};

class DialogStart : public testing::TestWithParam<StartCase> {};

// The kept folder is where a dialog starts unless its name brings a folder of its own.
TEST_P(DialogStart, InTheKeptFolderWhileTheNameHasNone) {
  const StartCase &c = GetParam();
  const QString kept = QString::fromStdString(flim::test::TestDir()) + "/kept";
  const QString other = QString::fromStdString(flim::test::TestDir()) + "/other";
  ASSERT_TRUE(QDir().mkpath(kept));
  ASSERT_TRUE(QDir().mkpath(other));
  FileDialogState state{"Open", "All|*", 1, c.fileInOtherFolder ? other + "/" + c.fileName : c.fileName,
                        kept};
  QString directory;
  WhenShown<QFileDialog>([&](QFileDialog &dialog) {
    directory = dialog.directory().absolutePath();
    dialog.reject();
  });
  flim::QtDialogs dialogs;
  EXPECT_FALSE(dialogs.ExecuteOpen(state));
  EXPECT_EQ(directory, c.startsInKeptFolder ? kept : other);
}

INSTANTIATE_TEST_SUITE_P(QtDialogs, DialogStart,
                         testing::Values(StartCase{"NoName", "", false, true},
                                         StartCase{"BareName", "sample.sdt", false, true},
                                         StartCase{"NameWithFolder", "sample.sdt", true, false}),
                         [](const testing::TestParamInfo<StartCase> &info) { return info.param.name; });

TEST(FileDialog, KeepsTheFolderOfAnAcceptedFileUnderItsKeyForTheNextDialog) {
  flim::test::FakeDialogs fake;
  flim::FileDialog first(fake, flim::FileDialog::Kind::Open, "All|*");
  first.setFolderKey("sample");
  fake.Accept("/data/run1/a.sdt");
  ASSERT_TRUE(first.Execute());
  EXPECT_EQ(flim::KeptFolder("sample"), "/data/run1");
  fake.Cancel();
  EXPECT_FALSE(first.Execute());
  EXPECT_EQ(flim::KeptFolder("sample"), "/data/run1") << "a cancel keeps the folder";

  // Another dialog of the same key, as in the next run, starts there; one of another key does not.
  flim::FileDialog next(fake, flim::FileDialog::Kind::Open, "All|*");
  next.setFolderKey("sample");
  flim::FileDialog unkept(fake, flim::FileDialog::Kind::Save, "All|*");
  unkept.setFolderKey("exports");
  flim::FileDialog none(fake, flim::FileDialog::Kind::Save, "All|*");
  fake.Cancel();
  next.Execute();
  EXPECT_EQ(fake.dialogs.back().state.folder, "/data/run1");
  fake.Accept("/data/out/x.txt");
  unkept.Execute();
  EXPECT_EQ(fake.dialogs.back().state.folder, "");
  fake.Accept("/elsewhere/y.txt");
  none.Execute();
  EXPECT_EQ(flim::KeptFolder("exports"), "/data/out");
  EXPECT_EQ(flim::KeptFolder("sample"), "/data/run1");
}

} // namespace
