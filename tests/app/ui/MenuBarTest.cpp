/*
 * Drives the main form through its menu actions and compares the outcome with what the buttons do.
 * The parameterised test saves the same prepared data once by button and once by menu item, then
 * compares the two files byte for byte. The other tests check enabled states, shortcuts, loading
 * through the menu, the layout under the menu bar and the help texts. File dialogs are answered by
 * the harness, so an answer has to be given before the action that opens the dialog.
 */
#include "app/FLIMForm.h"
#include "platform/Chart.h"
#include "platform/TextDialog.h"
#include "support/TempFolder.h"
#include "support/ui/FormHarness.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

using flim::test::FormHarness;
using flim::test::ReadBytes;
using flim::test::TempFolder;

struct ItemCase {
  std::string name;
  // Functions rather than pointers, because the cases are built before there is a form; each test
  // body passes in its own.
  std::function<QAction *(TFLIMForm &)> item;
  std::function<QPushButton *(TFLIMForm &)> button;
  int filterIndex; // as the user picks it in the dialog, 0: as it stands
};

class MenuItem : public testing::TestWithParam<ItemCase> {};

// 2 x 2 pixels of 3 channels and sets of the same size; pixels 1 and 2 selected.
void Prepare(FormHarness &h) {
  // Counts run from 1 for pixel 0, channel 0 to 7*3+2+1 = 24 for pixel 3, channel 2, so no two
  // values within a set are equal and a swapped pixel or channel would change the bytes.
  const auto counts = [](int p, int c) { return static_cast<std::uint16_t>(7 * p + c + 1); };
  h.LoadSample(flim::test::ImageFixture(2, 2, 3, counts));
  h.LoadReference(flim::test::ImageFixture(2, 2, 3, counts));
  h.LoadBackground(flim::test::ImageFixture(2, 2, 3, counts));
  h.ClickCell(1, 0);
  h.ClickCell(0, 1);
}

TEST_P(MenuItem, WritesTheSameBytesAsItsButton) {
  const ItemCase &c = GetParam();
  TempFolder folder;
  FormHarness h;
  Prepare(h);
  const std::string byButton = folder.File("button");
  const std::string byItem = folder.File("item");
  h.dialogs.Accept(QString::fromStdString(byButton), c.filterIndex);
  QTest::mouseClick(c.button(*h.form), Qt::LeftButton);
  h.form->mFileMenu->popup({0, 0}); // the items follow their buttons as the menu opens
  h.form->mFileMenu->close();
  ASSERT_TRUE(c.item(*h.form)->isEnabled());
  h.dialogs.Accept(QString::fromStdString(byItem), c.filterIndex);
  c.item(*h.form)->trigger();
  EXPECT_TRUE(h.dialogs.boxes.empty());
  // Two empty results would also compare equal, so the button's file must hold something first.
  EXPECT_FALSE(ReadBytes(byButton).empty());
  EXPECT_EQ(ReadBytes(byItem), ReadBytes(byButton));
}

INSTANTIATE_TEST_SUITE_P(
    FileMenu, MenuItem,
    testing::Values(ItemCase{"SaveDataSet", [](TFLIMForm &f) { return f.mSaveDataSet; },
                             [](TFLIMForm &f) { return f.BitBtn1; }, 0},
                    ItemCase{"ExportPixels", [](TFLIMForm &f) { return f.mExportPixels; },
                             [](TFLIMForm &f) { return f.BitBtn3; }, 0},
                    ItemCase{"ExportRef", [](TFLIMForm &f) { return f.mExportRef; },
                             [](TFLIMForm &f) { return f.BitBtn4; }, 1},
                    ItemCase{"ExportBGAllFiles", [](TFLIMForm &f) { return f.mExportBG; },
                             [](TFLIMForm &f) { return f.BitBtn5; }, 4}),
    [](const testing::TestParamInfo<ItemCase> &info) { return info.param.name; });

TEST(MenuBar, ItemsFollowTheirButtonsAndKeys) {
  FormHarness h;
  // Opening the menu brings the enabled states up to date, so they are read only after this.
  h.form->mFileMenu->popup({0, 0});
  EXPECT_TRUE(h.form->mOpenSample->isEnabled());
  EXPECT_FALSE(h.form->mExportPixels->isEnabled()); // as ExportPixels before a sample
  h.form->mFileMenu->close();
  EXPECT_EQ(h.form->mOpenSample->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(h.form->mSaveDataSet->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(h.form->mQuit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(h.form->mShortcuts->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(h.form->mViewMenu->actions().contains(h.form->mMaxCnt));
  EXPECT_TRUE(h.form->mViewMenu->actions().contains(h.form->mZoomFit));
}

TEST(MenuBar, OpenSampleRunsTheLoadOfTheButton) {
  FormHarness h;
  // The 3 x 3 image accounts for the 9 pixels expected below.
  h.dialogs.Accept(QString::fromStdString(flim::test::WriteSdt(
      flim::test::ImageFixture(3, 3, 2, [](int, int) { return std::uint16_t{1}; }), "menu.sdt")));
  h.form->mOpenSample->trigger();
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 9);
  EXPECT_EQ(h.dialogs.dialogs.back().state.title, "Open Sample SDT File");
}

TEST(MenuBar, TheLayoutStaysWholeInTheClientAreaBelowIt) {
  FormHarness h;
  QWidget *client = h.form->centralWidget();
  EXPECT_GE(client->geometry().top(), h.form->menuBar()->geometry().bottom());
  EXPECT_EQ(h.form->Chart1->geometry(), QRect(7, 313, 329, 130));
  // A widget's geometry is relative to its parent, so only direct children can be compared with
  // the client's own rectangle.
  for (QWidget *control : client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(client->rect().contains(control->geometry())) << control->objectName().toStdString();
}

TEST(HelpMenu, ShowsTheKeysAndTheLicence) {
  FormHarness h;
  // Both items show their text in the same dialog, so each text is checked before the next item is
  // triggered.
  h.form->mShortcuts->trigger();
  EXPECT_TRUE(h.form->HelpDialog->Text().contains("Ctrl+O"));
  h.form->mAbout->trigger();
  EXPECT_TRUE(h.form->HelpDialog->Text().contains("GPL-3.0-or-later"));
  h.form->HelpDialog->close();
}

} // namespace
