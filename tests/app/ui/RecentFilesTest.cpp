/*
 * Drives the form's loads, exports and "Open recent" menu through faked dialogs, and checks the
 * lists of recent files and the folders in which dialogs start. Files are written to temporary
 * folders, an answer is queued for the dialog, and the command is then run by a click or a direct
 * call. The parameterised tests repeat the same steps for sample, reference and background. What
 * is remembered lives in the settings rather than in the form, so a second form in the same test
 * plays the part of the next run.
 */
#include "app/RecentFiles.h"
#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"
#include "support/ui/FormHarness.h"
#include "workbench/Messages.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace {

using flim::RecentKind;
using flim::test::FormHarness;
using flim::test::TempFolder;

// The scale makes sets tell apart by their largest value. For size 2, with p up to 3 and c up to
// 2, scale 7 peaks at 7 * 4 + 2 = 30 and scale 1 at 6.
flim::test::SdtFixture Image(int size, std::uint16_t scale) {
  return flim::test::ImageFixture(
      size, size, 3, [scale](int p, int c) { return static_cast<std::uint16_t>(scale * (p + 1) + c); });
}

// A fixture written into a folder of the test's choosing.
QString WriteIn(const TempFolder &folder, const std::string &name, const flim::test::SdtFixture &fixture) {
  const std::string path = folder.File(name);
  const std::vector<std::uint8_t> bytes = flim::test::SdtBytes(fixture);
  // Building the string from a pair of iterators keeps zero bytes, which a conversion from a C
  // string would cut at.
  flim::test::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
  return QString::fromStdString(path);
}

// "Open recent" as the user opens it, then the line naming the file in menu (it or a submenu).
QAction *RecentItem(TFLIMForm &form, QMenu *menu, const QString &file) {
  // The top menu is opened even when the line is looked for in a submenu. Tests call this again
  // after a change instead of holding on to an earlier item.
  form.mOpenRecent->popup({0, 0});
  form.mOpenRecent->close();
  for (QAction *item : menu->actions())
    if (item->text() == QDir::toNativeSeparators(file))
      return item;
  // A null result means the file is not listed, which the test of a vanished file relies on.
  return nullptr;
}

TEST(RecentSettings, TestsKeepTheirSettingsAwayFromTheUsers) {
  EXPECT_TRUE(QStandardPaths::isTestModeEnabled());
  const QString file = QSettings().fileName();
  EXPECT_FALSE(file.startsWith(QDir::homePath() + "/.config")) << file.toStdString();
  // Holds only if nothing is carried over from tests that ran earlier in the same process.
  EXPECT_TRUE(QSettings().allKeys().isEmpty()) << "each test starts with nothing kept";
}

// A run that ends, or is killed, after the event loop has turned once keeps its recent files.
TEST(RecentSettings, ReachTheDiskFromTheEventLoopAfterTheLoad) {
  TempFolder folder;
  FormHarness h;
  const QString sample = WriteIn(folder, "kept.sdt", Image(2, 1));
  h.dialogs.Accept(sample);
  h.form->Button1Click();
  // Stands in for one turn of the event loop, while the form is still alive, so the write can't
  // come from its destruction.
  QCoreApplication::sendPostedEvents();
  // The file is read directly because QSettings could answer from memory without anything having
  // reached the disk.
  QFile file(flim::KeptSettings().fileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  EXPECT_TRUE(file.readAll().contains("kept.sdt"));
}

TEST(RecentFiles, LoadsJoinTheirListNewestFirstTenAtMostWithoutRepeats) {
  TempFolder folder;
  FormHarness h;
  std::vector<QString> samples;
  for (int i = 0; i < 12; ++i) {
    samples.push_back(WriteIn(folder, "s" + std::to_string(i) + ".sdt", Image(2, 1)));
    h.dialogs.Accept(samples.back());
    h.form->Button1Click();
  }
  // After twelve loads the list runs from s11 down to s2. Loading s5 again moves it to the front,
  // giving s5, s11, s10 and so on, still ten entries because it was already among them.
  h.dialogs.Accept(samples[5]);
  h.form->Button1Click();
  const QStringList list = flim::RecentFiles(RecentKind::Sample);
  ASSERT_EQ(list.size(), 10);
  EXPECT_EQ(list.front(), samples[5]);
  EXPECT_EQ(list.count(samples[5]), 1);
  EXPECT_EQ(list[1], samples[11]);
  EXPECT_FALSE(list.contains(samples[0])) << "the oldest beyond ten go";
  EXPECT_FALSE(list.contains(samples[1]));

  // A refused file is no recent file; the sets have lists of their own.
  h.dialogs.Accept(QString::fromStdString(flim::test::WriteFile({1, 2, 3}, "broken.sdt")));
  h.form->Button1Click();
  EXPECT_EQ(flim::RecentFiles(RecentKind::Sample).front(), samples[5]);
  const QString reference = WriteIn(folder, "ref.sdt", Image(2, 2));
  const QString background = WriteIn(folder, "bg.sdt", Image(2, 3));
  h.LoadReference(Image(2, 2), false, "unused.sdt"); // switches the group on
  h.dialogs.Accept(reference);
  QTest::mouseClick(h.form->Button2, Qt::LeftButton);
  h.LoadBackground(Image(2, 3), "unused-bg.sdt");
  h.dialogs.Accept(background);
  QTest::mouseClick(h.form->Button3, Qt::LeftButton);
  // Only the front entry is compared, so it doesn't matter whether the harness loads above are
  // listed too.
  EXPECT_EQ(flim::RecentFiles(RecentKind::Reference).front(), reference);
  EXPECT_EQ(flim::RecentFiles(RecentKind::Background).front(), background);
  EXPECT_FALSE(flim::RecentFiles(RecentKind::Sample).contains(reference));
}

// What differs between the three kinds of set. The widgets are given as functions of the form
// because the cases are created before a test has built its form.
struct KindCase {
  std::string name;
  RecentKind kind;
  std::function<QMenu *(TFLIMForm &)> menu;
  std::function<QPushButton *(TFLIMForm &)> button;
  std::function<QLineEdit *(TFLIMForm &)> field;
  flim::SetRole role;
  std::function<void(FormHarness &)> enable; // what the user does before the Load is offered
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const KindCase &c, std::ostream *os) {
  *os << c.name;
}

class RecentChoice : public testing::TestWithParam<KindCase> {};

// A sample, then the user switches the kind's group on and presses its Load for a file.
void PrepareKind(FormHarness &h, const KindCase &c) {
  // The sample comes first because the reference and background groups are off until one is
  // loaded. Its scale of 5 peaks at 22, unlike the 30 and 6 of the files loaded later.
  h.LoadSample(Image(2, 5));
  c.enable(h);
}

void LoadByButton(FormHarness &h, const KindCase &c, const QString &file) {
  // The answer has to be queued before the click, which opens the dialog and needs it at once.
  h.dialogs.Accept(file);
  QTest::mouseClick(c.button(*h.form), Qt::LeftButton);
}

// Two files loaded by the button, then the first chosen from the menu: the window looks as after the
// button's load of it, down to the largest intensity and the field.
TEST_P(RecentChoice, LoadsTheFileAsItsButtonDoes) {
  const KindCase &c = GetParam();
  TempFolder folder;
  const QString first = WriteIn(folder, "first.sdt", Image(2, 7));
  const QString second = WriteIn(folder, "second.sdt", Image(2, 1));
  FormHarness h;
  PrepareKind(h, c);
  LoadByButton(h, c, first);
  const QString byButton = h.form->LMaxInt->text();
  const std::string fileByButton = h.form->FileOf(c.role);
  // Loading another file in between makes the menu's choice change something. Otherwise the final
  // checks would pass even if the item did nothing.
  LoadByButton(h, c, second);
  ASSERT_EQ(h.form->FileOf(c.role), second.toStdString());

  QAction *item = RecentItem(*h.form, c.menu(*h.form), first);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  // Counted just before the trigger, as the two button loads have already added dialogs of their
  // own.
  const std::size_t shown = h.dialogs.dialogs.size();
  item->trigger();
  EXPECT_EQ(h.dialogs.dialogs.size(), shown) << "no dialog for a recent file";
  EXPECT_TRUE(h.dialogs.boxes.empty());
  EXPECT_EQ(h.form->FileOf(c.role), fileByButton);
  EXPECT_EQ(c.field(*h.form)->text(), first);
  EXPECT_EQ(h.form->LMaxInt->text(), byButton);
  EXPECT_EQ(flim::RecentFiles(c.kind).front(), first);
}

TEST_P(RecentChoice, IsOfferedOnlyWhileItsLoadButtonIs) {
  const KindCase &c = GetParam();
  TempFolder folder;
  const QString file = WriteIn(folder, "kept.sdt", Image(2, 7));
  // Put straight into the list before the form exists, so an item can be found although nothing
  // has been loaded.
  flim::AddRecentFile(c.kind, file);
  FormHarness h;
  QAction *item = RecentItem(*h.form, c.menu(*h.form), file);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->isEnabled(), c.button(*h.form)->isEnabled());
  // The sample has no group to switch on, so the comparison with its button is the whole test.
  if (c.kind == RecentKind::Sample)
    return;
  EXPECT_FALSE(item->isEnabled()) << "the group is off before a sample";
  PrepareKind(h, c);
  EXPECT_TRUE(RecentItem(*h.form, c.menu(*h.form), file)->isEnabled());
}

TEST_P(RecentChoice, AFileGoneSinceLeavesTheListAndTheLoadedSetsStay) {
  const KindCase &c = GetParam();
  TempFolder folder;
  const QString gone = WriteIn(folder, "gone.sdt", Image(2, 7));
  const QString kept = WriteIn(folder, "kept.sdt", Image(2, 1));
  FormHarness h;
  PrepareKind(h, c);
  LoadByButton(h, c, gone);
  LoadByButton(h, c, kept);
  // Removed only after both loads, so the file is listed, while the later one is both the loaded
  // set and the front entry.
  std::filesystem::remove(gone.toStdString());

  QAction *item = RecentItem(*h.form, c.menu(*h.form), gone);
  ASSERT_NE(item, nullptr);
  item->trigger();
  // Asserted rather than expected, because the next lines index the first box.
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_EQ(h.dialogs.boxes[0].text, flim::text::FileOpenError);
  EXPECT_TRUE(h.dialogs.boxes[0].detail.contains(QDir::toNativeSeparators(gone)));
  EXPECT_FALSE(flim::RecentFiles(c.kind).contains(gone));
  EXPECT_EQ(flim::RecentFiles(c.kind).front(), kept);
  EXPECT_EQ(RecentItem(*h.form, c.menu(*h.form), gone), nullptr);
  // The failed choice must leave both the set in use and the text of its field as they were.
  EXPECT_EQ(h.form->FileOf(c.role), kept.toStdString());
  EXPECT_EQ(c.field(*h.form)->text(), kept);
}

// The sample's Load needs no preparation, but the enable function is called for each kind and must
// not be empty.
void Nothing(FormHarness &) {}

// A click toggles a check box, so this is run once for each form; a second call would switch the
// option off again.
void UseReference(FormHarness &h) {
  QTest::mouseClick(h.form->CBConv, Qt::LeftButton);
  QTest::mouseClick(h.form->RBScat, Qt::LeftButton);
}

void UseBackground(FormHarness &h) {
  QTest::mouseClick(h.form->CBBackg, Qt::LeftButton);
}

// The last function turns each name into the end of the test's name, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RecentChoice,
    testing::Values(KindCase{"Sample", RecentKind::Sample, [](TFLIMForm &f) { return f.mOpenRecent; },
                             [](TFLIMForm &f) { return f.Button1; }, [](TFLIMForm &f) { return f.Edit1; },
                             flim::SetRole::Sample, Nothing},
                    KindCase{"Reference", RecentKind::Reference,
                             [](TFLIMForm &f) { return f.mRecentReference; },
                             [](TFLIMForm &f) { return f.Button2; }, [](TFLIMForm &f) { return f.EdRefName; },
                             flim::SetRole::Reference, UseReference},
                    KindCase{"Background", RecentKind::Background,
                             [](TFLIMForm &f) { return f.mRecentBackground; },
                             [](TFLIMForm &f) { return f.Button3; }, [](TFLIMForm &f) { return f.Edit3; },
                             flim::SetRole::Background, UseBackground}),
    [](const testing::TestParamInfo<KindCase> &info) { return info.param.name; });

// The folder shown by the last dialog the fake ran.
QString LastFolder(const FormHarness &h) {
  // Cancelled dialogs are recorded as well, so a test can cancel one merely to learn where it
  // started. At least one dialog must have run, since back() needs a non-empty list.
  return h.dialogs.dialogs.back().state.folder;
}

QString Folder(const TempFolder &folder) {
  return QString::fromStdString(folder.path().string());
}

TEST(RecentFolders, EachKindOfFileStartsInItsOwnLastFolderAlsoInTheNextRun) {
  // A separate folder for each purpose, so a folder remembered under the wrong kind shows up as a
  // mismatch.
  TempFolder samples, references, backgrounds, exports, traces;
  {
    // The inner scope destroys this form before the next one is built, leaving only the settings
    // to carry the folders over.
    FormHarness h;
    h.dialogs.Accept(WriteIn(samples, "s.sdt", Image(2, 1)));
    h.form->Button1Click();
    UseReference(h);
    h.dialogs.Accept(WriteIn(references, "r.sdt", Image(2, 2)));
    h.form->Button2Click();
    UseBackground(h);
    h.dialogs.Cancel();
    h.form->Button3Click();
    EXPECT_EQ(LastFolder(h), "") << "no background folder yet";
    h.dialogs.Accept(QString::fromStdString(exports.File("pixels.txt")));
    QTest::mouseClick(h.form->BitBtn3, Qt::LeftButton);
    TFtrace trace(*h.form, h.dialogs);
    h.dialogs.Accept(QString::fromStdString(traces.File("trace.txt")));
    trace.Button2Click();
    // Within the run, too: the reference's dialog starts where its last file was.
    h.dialogs.Cancel();
    // Exports and a trace were saved since the reference was loaded, and neither may have moved
    // its folder.
    h.form->Button2Click();
    EXPECT_EQ(LastFolder(h), Folder(references));
  }
  FormHarness next;
  next.dialogs.Cancel();
  next.form->Button1Click();
  EXPECT_EQ(next.dialogs.dialogs.back().state.fileName, "") << "the name itself is not kept";
  EXPECT_EQ(LastFolder(next), Folder(samples));
  // The new form has no sample yet, and the reference and background can't be used before one is
  // loaded.
  next.dialogs.Accept(WriteIn(samples, "s2.sdt", Image(2, 1)));
  next.form->Button1Click();
  UseReference(next);
  next.dialogs.Cancel();
  next.form->Button2Click();
  EXPECT_EQ(LastFolder(next), Folder(references));
  UseBackground(next);
  next.dialogs.Cancel();
  next.form->Button3Click();
  // The background dialog was cancelled in the first run too, so there is still no folder to start
  // in.
  EXPECT_EQ(LastFolder(next), "");
  // The exports (and the data set, which shares their dialog) and the pictures.
  next.dialogs.Cancel();
  QTest::mouseClick(next.form->BitBtn3, Qt::LeftButton);
  EXPECT_EQ(LastFolder(next), Folder(exports));
  next.dialogs.Cancel();
  next.form->mSaveImageClick();
  EXPECT_EQ(LastFolder(next), Folder(exports));
  TFtrace trace(*next.form, next.dialogs);
  next.dialogs.Cancel();
  trace.Button2Click();
  EXPECT_EQ(LastFolder(next), Folder(traces));
  // An answer left over would mean that a command opened no dialog, and LastFolder would then have
  // read an earlier one.
  EXPECT_TRUE(next.dialogs.answers.empty());
}

} // namespace
