/*
 * Opens the FLIM form in a FormHarness and checks its start state, its loads, its options and its
 * view menu. Each test builds its own harness, so no test depends on the order they run in. A test
 * that opens a file dialog queues the answer in h.dialogs before the click that asks for it, then
 * reads the recorded dialogs and message boxes afterwards. Results are read from the form's
 * widgets and from its public state, such as the mask, the colour maps and the loaded sets. The
 * tables feed parameterised tests whose row names become part of the test names.
 */
#include "app/FLIMForm.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "support/ui/FormHarness.h"
#include "view/ColourMap.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using flim::test::FormHarness;
using flim::test::SdtFixture;

// The counts climb by one and start again after 97 values, so with the default base they stay
// between 1 and 97 and no channel is empty. Curves(9, 4) gives 36 counts, 1 to 36. Another base
// makes a second file with the same shape but different counts.
SdtFixture Curves(int curves, int channels, std::uint16_t base = 1) {
  SdtFixture fixture;
  fixture.channels = channels;
  for (int i = 0; i < curves * channels; ++i)
    fixture.counts.push_back(static_cast<std::uint16_t>(base + i % 97));
  return fixture;
}

// The first cast that fits decides; QAbstractButton covers push buttons, check boxes and radio
// buttons at once. A widget of some other kind, such as the grid or the chart, gives a null
// QString, which compares equal to the "" in its row.
QString Text(QWidget *w) {
  if (auto *b = qobject_cast<QAbstractButton *>(w))
    return b->text();
  if (auto *e = qobject_cast<QLineEdit *>(w))
    return e->text();
  if (auto *l = qobject_cast<QLabel *>(w))
    return l->text();
  if (auto *g = qobject_cast<QGroupBox *>(w))
    return g->title();
  return {};
}

struct ControlRow {
  // Serves both as the Qt object name to look up and as the suffix of the test name, so it must be
  // unique in the table and hold only characters that GoogleTest accepts there.
  std::string name;
  QString text;
  QRect geometry; // width 0: a label, only its position is fixed
  // The control's own flag, not the state it inherits from a disabled parent.
  bool enabled;
  bool visible;
};

class Layout : public testing::TestWithParam<ControlRow> {};

TEST_P(Layout, ControlOpensWithItsTextPlaceAndState) {
  FormHarness h;
  const ControlRow &row = GetParam();
  // findChild searches the whole tree below the form, so controls nested in a group box are found
  // by name as well.
  auto *w = h.form->findChild<QWidget *>(QString::fromStdString(row.name));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(w), row.text);
  if (row.geometry.width() > 0) {
    EXPECT_EQ(w->geometry(), row.geometry);
  } else {
    EXPECT_EQ(w->pos(), row.geometry.topLeft());
  }
  // isEnabled() is also false for a child of a disabled parent. WA_ForceDisabled is set on the
  // widget that was itself disabled, so a control left enabled inside a disabled group still
  // counts as enabled here.
  EXPECT_EQ(!w->testAttribute(Qt::WA_ForceDisabled), row.enabled);
  // isHidden() likewise reads the widget's own flag, while isVisible() would also depend on its
  // parents being shown.
  EXPECT_EQ(!w->isHidden(), row.visible);
}

// Positions are relative to the parent widget, as geometry() and pos() report them. A rectangle of
// width and height 0 still keeps its top left corner, which is the part the label rows need. The
// two defaults let a row name a state only where it differs: Label3 passes true, false because it
// is enabled but hidden.
ControlRow R(std::string name, QString text, int l, int t, int w, int h, bool enabled = true,
             bool visible = true) {
  return {std::move(name), std::move(text), QRect(l, t, w, h), enabled, visible};
}

// Texts are compared exactly, down to the trailing space in "Data Set ", so a changed caption in
// the form needs the same change here.
INSTANTIATE_TEST_SUITE_P(
    Controls, Layout,
    testing::Values(
        R("GroupBox1", "Data Set ", 7, 31, 321, 91), R("Label2", "Sample File Name", 5, 29, 0, 0),
        R("Edit1", "", 94, 23, 215, 24), R("Button1", "Load", 254, 58, 61, 23),
        R("CBConv", "Convolution", 31, 60, 97, 17, false), R("CBBackg", "Background", 137, 60, 97, 17, false),
        R("GBConv", "Scater/Reference", 8, 123, 320, 117, false),
        R("Label1", " File Name", 5, 29, 0, 0, false), R("EdRefName", "", 64, 24, 243, 24, false),
        R("RBScat", "Scatter", 33, 55, 79, 22, false), R("RBRef", "Reference", 140, 53, 94, 22, false),
        R("Button2", "Load", 253, 52, 61, 23, false), R("Label3", "Ref. Lifetime", 61, 91, 0, 0, true, false),
        R("Edit2", "", 136, 85, 121, 24, false, false), R("GroupBox4", "Background", 8, 239, 320, 55),
        R("Label4", " File Name", 5, 24, 0, 0, false), R("Edit3", "", 59, 19, 190, 24, false),
        R("Button3", "Load", 253, 19, 61, 23, false), R("Label5", "Experiment name", 33, 9, 0, 0),
        R("EdName", "FlimImage", 145, 7, 165, 21), R("DGImage", "", 341, 8, 388, 388, false),
        R("Label8", "Selected pixel coordintes:", 9, 296, 0, 0), R("Label6", "X:", 145, 296, 0, 0),
        R("LX", "0", 159, 295, 0, 0), R("Label7", "Y:", 201, 296, 0, 0), R("LY", "0", 216, 295, 0, 0),
        R("Chart1", "", 7, 313, 329, 130), R("Label9", "Number of slected pixels:", 352, 416, 0, 0),
        R("LNum", "0", 512, 414, 0, 0), R("Label10", "Maximum Amplitude: ", 552, 416, 0, 0),
        R("LMaxInt", "0", 680, 414, 0, 0), R("BitBtn3", "ExportPixels", 739, 9, 75, 25, false),
        R("BitBtn4", "ExportRef", 739, 41, 75, 25, false), R("BitBtn5", "ExportBG", 739, 73, 75, 25, false),
        R("BitBtn8", "ExportSumPix", 740, 115, 75, 25), R("BitBtn7", "UnSelect", 738, 169, 77, 26),
        R("BitBtn6", "Select", 738, 201, 77, 25), R("Label11", "Portion:", 753, 235, 0, 0),
        R("EdPortion", "0.7", 738, 258, 77, 21), R("BitBtn1", "Save", 738, 301, 77, 25),
        R("BitBtn2", "&Close", 738, 333, 77, 25)),
    [](const auto &info) { return info.param.name; });

TEST(Window, OpensWithItsCaptionSizeDialogsAndStartState) {
  FormHarness h;
  EXPECT_EQ(h.form->windowTitle(), "FLIM");
  EXPECT_EQ(h.form->size(), QSize(830, 488));
  EXPECT_TRUE(h.form->BitBtn1->isDefault());
  EXPECT_EQ(h.form->OpenDialog1->filter(), "SDT File|*.sdt");
  EXPECT_EQ(h.form->SaveDialog1->filter(), "TXT File|*.txt|M file|*.m|Qor File|*.qor|All File|*.*");
  EXPECT_EQ(h.form->DGImage->ColCount(), 64);
  EXPECT_EQ(h.form->DGImage->RowCount(), 64);
  // One entry for each cell of the 64 x 64 start grid, 4096 in total, although no pixel is loaded
  // yet.
  EXPECT_EQ(h.form->sampleColours, flim::ColourMap(4096, 0x0FFFFFFF));
  // An optional without a value means that no such set has been mapped, which differs from a map
  // with no entries.
  EXPECT_FALSE(h.form->referenceColours.has_value());
  EXPECT_FALSE(h.form->backgroundColours.has_value());
  EXPECT_TRUE(h.form->selectionMask.empty());
  EXPECT_TRUE(h.form->sumTrace.empty());
  // The sample set exists before the first load and simply holds no pixels, so it can be asked for
  // its size at this point.
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 0);
  EXPECT_FALSE(h.form->Chart1->Logarithmic());
}

TEST(Window, PopupMenuHoldsTheViewAndModeItemsInOrder) {
  FormHarness h;
  struct Item {
    QString name, text;
    bool checked, enabled, separator;
  };
  const std::vector<Item> expected{
      {"mSample", "Sample", true, true, false},      {"mRef", "Scater", false, false, false},
      {"mBackg", "Bacground", false, false, false},  {"N1", "", false, true, true},
      {"mMaxCnt", "Max counts", false, true, false}, {"mIntegr", "Number of photons", true, true, false}};
  const QList<QAction *> items = h.form->PopupMenu1->actions();
  // Must stop the test on a mismatch, because the loop below indexes the menu's items by the
  // length of the expected list.
  ASSERT_EQ(items.size(), static_cast<qsizetype>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    QAction *item = items[static_cast<qsizetype>(i)];
    EXPECT_EQ(item->objectName(), expected[i].name);
    EXPECT_EQ(item->isSeparator(), expected[i].separator);
    // The separator is known by its object name and its kind alone; its text is left out of the
    // comparison.
    if (!expected[i].separator) {
      EXPECT_EQ(item->text(), expected[i].text);
    }
    EXPECT_EQ(item->isChecked(), expected[i].checked) << expected[i].name.toStdString();
    EXPECT_EQ(item->isEnabled(), expected[i].enabled) << expected[i].name.toStdString();
  }
}

TEST(Window, RightClickOnTheGridOpensThePopupMenu) {
  FormHarness h;
  h.LoadSample(Curves(16, 2));
  // Mouse events of a scroll area arrive at its viewport, so the click is sent there and not to
  // the grid itself.
  QTest::mouseClick(h.form->DGImage->viewport(), Qt::RightButton, {}, h.CellCentre(1, 1));
  EXPECT_TRUE(h.form->PopupMenu1->isVisible());
  // The right button must open the menu without also toggling the pixel under the pointer.
  EXPECT_EQ(h.form->selectedCount, 0);
  h.form->PopupMenu1->close();
}

TEST(Window, EnterPressesTheDefaultButton) {
  FormHarness h;
  QSignalSpy save(h.form->BitBtn1, &QPushButton::clicked);
  h.dialogs.Cancel(); // whatever Save asks first
  // The key goes to a text field and not to the button, so the one click counted below has to come
  // from the form's handling of its default button.
  h.form->EdPortion->setFocus();
  QTest::keyClick(h.form->EdPortion, Qt::Key_Return);
  EXPECT_EQ(save.count(), 1);
  // Empties the queue in case Save did not ask for the answer prepared above.
  h.dialogs.answers.clear();
}

TEST(Window, CloseButtonClosesTheWindow) {
  FormHarness h;
  QTest::mouseClick(h.form->BitBtn2, Qt::LeftButton);
  EXPECT_FALSE(h.form->isVisible());
}

TEST(SampleLoad, FillsTheStateAndEnablesTheNextSteps) {
  FormHarness h;
  // Nine curves of four channels fix the sizes checked below: a 3 x 3 grid, nine mask and colour
  // entries for the pixels, and four sums for the channels.
  const std::string path = flim::test::WriteSdt(Curves(9, 4), "nine.sdt");
  h.dialogs.Accept(QString::fromStdString(path));
  QTest::mouseClick(h.form->Button1, Qt::LeftButton);
  // Guards the reads of the first recorded dialog that follow.
  ASSERT_EQ(h.dialogs.dialogs.size(), 1u);
  EXPECT_FALSE(h.dialogs.dialogs[0].save);
  EXPECT_EQ(h.dialogs.dialogs[0].state.title, "Open Sample SDT File");
  EXPECT_EQ(h.dialogs.dialogs[0].state.filter, "SDT File|*.sdt");
  EXPECT_EQ(h.form->Edit1->text(), QString::fromStdString(path));
  EXPECT_TRUE(h.form->DGImage->isEnabled());
  EXPECT_EQ(h.form->DGImage->ColCount(), 3);
  EXPECT_EQ(h.form->DGImage->RowCount(), 3);
  EXPECT_TRUE(h.form->CBConv->isEnabled());
  EXPECT_TRUE(h.form->CBBackg->isEnabled());
  EXPECT_TRUE(h.form->BitBtn3->isEnabled());
  EXPECT_EQ(h.form->selectionMask, std::vector<std::uint8_t>(9, 0));
  EXPECT_EQ(h.form->sumTrace, std::vector<double>(4, 0.0));
  EXPECT_EQ(h.form->sampleColours.size(), 9u);
  EXPECT_EQ(h.form->LMaxInt->text(), QString::number(h.form->sampleSet->maxIntensity()));
  EXPECT_EQ(h.form->LNum->text(), "0");
  EXPECT_TRUE(h.dialogs.boxes.empty());
}

// The grid is the largest square that the curves fill: 70 x 70 shows 4900 of the 5000. The last
// 100 have no cell but must keep their entries, so code that walks the mask or the map cannot take
// the cell count as its length.
TEST(SampleLoad, CurvesBeyondTheSquareKeepTheirMaskAndColourEntries) {
  FormHarness h;
  h.LoadSample(Curves(5000, 1));
  EXPECT_EQ(h.form->DGImage->ColCount(), 70);
  EXPECT_EQ(h.form->DGImage->RowCount(), 70);
  EXPECT_EQ(h.form->selectionMask.size(), 5000u);
  EXPECT_EQ(h.form->sampleColours.size(), 5000u);
}

// The return to mIntegr does not depend on the dialog's answer, whereas the file name and the
// loaded set do.
TEST(SampleLoad, CancelStillResetsTheDisplayMode) {
  FormHarness h;
  h.LoadSample(Curves(4, 2));
  h.Choose(h.form->mMaxCnt);
  const QString name = h.form->Edit1->text();
  h.dialogs.Cancel();
  QTest::mouseClick(h.form->Button1, Qt::LeftButton);
  EXPECT_TRUE(h.form->mIntegr->isChecked());
  EXPECT_FALSE(h.form->mMaxCnt->isChecked());
  EXPECT_EQ(h.form->Edit1->text(), name);
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 4);
}

// A failed sample load shows the new path but leaves the earlier set, its selection and its
// colours in place. Compare the background load below, where a failure empties the set.
TEST(SampleLoad, AFileThatCannotBeOpenedIsReportedAndChangesNoData) {
  FormHarness h;
  h.LoadSample(Curves(4, 2));
  h.ClickCell(1, 0);
  const QString missing = QString::fromStdString(flim::test::TestDir() + "/missing.sdt");
  h.dialogs.Accept(missing);
  QTest::mouseClick(h.form->Button1, Qt::LeftButton);
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_EQ(h.dialogs.boxes[0].text, "File open error!!!");
  EXPECT_EQ(h.dialogs.boxes[0].title, "Error!!!");
  EXPECT_EQ(h.form->Edit1->text(), missing);
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 4);
  EXPECT_EQ(h.form->selectedCount, 1);
  // In the 2 x 2 grid the clicked cell, column 1 of row 0, is pixel 1.
  EXPECT_EQ(h.form->sampleColours[1], flim::SelectionColour);
}

TEST(SampleLoad, AgainClearsTheSelectionButKeepsTheOtherSets) {
  FormHarness h;
  h.LoadSample(Curves(16, 2));
  h.LoadReference(Curves(16, 2));
  // Only four pixels against the sample's sixteen, which shows that the background keeps its own
  // size when the sample is replaced.
  h.LoadBackground(Curves(4, 2));
  h.ClickCell(0, 0);
  h.ClickCell(3, 3);
  // Base 5 gives the second file different counts in the same shape, so the cleared mask has the
  // same length as before.
  h.LoadSample(Curves(16, 2, 5), "second.sdt");
  EXPECT_EQ(h.form->selectedCount, 0);
  EXPECT_EQ(h.form->LNum->text(), "0");
  EXPECT_EQ(h.form->selectionMask, std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(h.form->referenceSet->pixelCount(), 16);
  EXPECT_EQ(h.form->backgroundSet->pixelCount(), 4);
  EXPECT_EQ(h.form->backgroundColours->size(), 4u);
  // The other Loads set the dialog's filter; the sample Load keeps it and only sets the title.
  EXPECT_EQ(h.dialogs.dialogs.back().state.filter, "SDT file|*.sdt");
}

struct ReferenceRow {
  std::string name;
  // Passed to LoadReference to pick the kind: false leads to the caption "Scater", true to
  // "Reference".
  bool reference;
  QString caption;
};

class ReferenceLoad : public testing::TestWithParam<ReferenceRow> {};

TEST_P(ReferenceLoad, NamesTheViewItemAfterTheChosenKind) {
  FormHarness h;
  h.LoadSample(Curves(16, 2));
  // Nine curves against a sample of sixteen: the colour map takes the reference's size, while the
  // grid keeps the four columns of the sample.
  h.LoadReference(Curves(9, 2), GetParam().reference);
  EXPECT_EQ(h.form->mRef->text(), GetParam().caption);
  EXPECT_TRUE(h.form->mRef->isEnabled());
  EXPECT_TRUE(h.form->BitBtn4->isEnabled());
  EXPECT_EQ(h.form->referenceColours->size(), 9u);
  EXPECT_EQ(h.form->DGImage->ColCount(), 4);
  const auto &shown = h.dialogs.dialogs.back().state;
  EXPECT_EQ(shown.title, "Open Scater/Refernce File");
  EXPECT_EQ(shown.filter, "SDT file|*.sdt");
  // The sample load came first, yet its file name must not be offered again when this dialog
  // opens.
  EXPECT_TRUE(shown.fileName.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReferenceLoad,
                         testing::Values(ReferenceRow{"Scatter", false, "Scater"},
                                         ReferenceRow{"Reference", true, "Reference"}),
                         [](const auto &info) { return info.param.name; });

// A lone curve is not copied out to the sixteen cells of the sample; its map has a single entry.
// Being a plain TEST, this runs as ReferenceLoad and not as Kinds/ReferenceLoad, so a test filter
// needs both names to catch the whole group.
TEST(ReferenceLoad, ASingleCurveGivesAMapOfOneEntry) {
  FormHarness h;
  h.LoadSample(Curves(16, 2));
  h.LoadReference(Curves(1, 2));
  EXPECT_EQ(h.form->referenceColours->size(), 1u);
}

TEST(BackgroundLoad, MapsExactlyItsOwnPixels) {
  FormHarness h;
  h.LoadSample(Curves(16, 2));
  // First larger and then smaller than the sample's 16 pixels, so the map has to grow and to
  // shrink, while the grid stays at four columns.
  for (int pixels : {25, 4}) {
    h.LoadBackground(Curves(pixels, 2));
    EXPECT_EQ(h.form->backgroundColours->size(), static_cast<std::size_t>(pixels));
    EXPECT_EQ(h.form->DGImage->ColCount(), 4);
  }
  EXPECT_EQ(h.dialogs.dialogs.back().state.title, "Open Bacground File");
  EXPECT_TRUE(h.dialogs.dialogs.back().state.fileName.isEmpty());
}

// After a failed background load the set is empty but the map still has its nine entries, and the
// view item and the export button stay enabled. Code reached through them must therefore cope with
// a set smaller than its map.
TEST(BackgroundLoad, AFailureLeavesAnEmptySetAndTheEarlierMap) {
  FormHarness h;
  h.LoadSample(Curves(16, 2));
  h.LoadBackground(Curves(9, 2));
  // A copy, because the form's own map could change during the load that follows.
  const flim::ColourMap before = *h.form->backgroundColours;
  h.dialogs.Accept(QString::fromStdString(flim::test::TestDir() + "/none.sdt"));
  QTest::mouseClick(h.form->Button3, Qt::LeftButton);
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_EQ(h.dialogs.boxes[0].text, "File open error!!!");
  EXPECT_EQ(h.form->backgroundSet->pixelCount(), 0);
  EXPECT_EQ(*h.form->backgroundColours, before);
  EXPECT_TRUE(h.form->mBackg->isEnabled());
  EXPECT_TRUE(h.form->BitBtn5->isEnabled());
}

TEST(Options, ConvolutionEnablesTheLoadOnlyOnceAKindIsChosen) {
  FormHarness h;
  h.LoadSample(Curves(4, 2));
  QTest::mouseClick(h.form->CBConv, Qt::LeftButton);
  EXPECT_TRUE(h.form->GBConv->isEnabled());
  EXPECT_TRUE(h.form->RBScat->isEnabled());
  EXPECT_TRUE(h.form->RBRef->isEnabled());
  EXPECT_TRUE(h.form->EdRefName->isEnabled());
  // Neither radio button is checked yet, so there is no kind to load.
  EXPECT_FALSE(h.form->Button2->isEnabled());
  QTest::mouseClick(h.form->RBScat, Qt::LeftButton);
  EXPECT_TRUE(h.form->Button2->isEnabled());
  // The lifetime field and its label belong to the Reference choice alone and stay hidden for
  // Scatter.
  EXPECT_TRUE(h.form->Label3->isHidden());
  EXPECT_TRUE(h.form->Edit2->isHidden());
  QTest::mouseClick(h.form->RBRef, Qt::LeftButton);
  EXPECT_FALSE(h.form->RBScat->isChecked());
  EXPECT_FALSE(h.form->Label3->isHidden());
  EXPECT_FALSE(h.form->Edit2->isHidden());
  EXPECT_TRUE(h.form->Edit2->isEnabled());
  QTest::mouseClick(h.form->CBConv, Qt::LeftButton);
  EXPECT_FALSE(h.form->GBConv->isEnabled());
  // isEnabled() would also be false through a disabled parent; the attribute shows that the button
  // and the field were disabled themselves.
  EXPECT_TRUE(h.form->Button2->testAttribute(Qt::WA_ForceDisabled));
  EXPECT_TRUE(h.form->Edit2->testAttribute(Qt::WA_ForceDisabled));
  // The kind chosen earlier is remembered, so checking the box again enables the load at once,
  // without another click on a radio button.
  QTest::mouseClick(h.form->CBConv, Qt::LeftButton);
  EXPECT_TRUE(h.form->Button2->isEnabled());
}

TEST(Options, UncheckingBackgroundKeepsALoadedSetReachable) {
  FormHarness h;
  h.LoadSample(Curves(4, 2));
  h.LoadBackground(Curves(4, 2));
  EXPECT_TRUE(h.form->Button3->isEnabled());
  // LoadBackground left the box checked, so this click unchecks it. The controls for loading go
  // dead, but viewing and exporting the loaded set stay possible.
  QTest::mouseClick(h.form->CBBackg, Qt::LeftButton);
  EXPECT_FALSE(h.form->Button3->isEnabled());
  EXPECT_FALSE(h.form->Edit3->isEnabled());
  EXPECT_FALSE(h.form->Label4->isEnabled());
  EXPECT_TRUE(h.form->mBackg->isEnabled());
  EXPECT_TRUE(h.form->BitBtn5->isEnabled());
}

struct ViewRow {
  std::string name;
  int item; // 0 sample, 1 reference, 2 background
};

class ViewMenu : public testing::TestWithParam<ViewRow> {};

TEST_P(ViewMenu, ChecksOnlyTheChosenItemAndShowsItsSet) {
  FormHarness h;
  // The three sets are built so that cell (0, 0) tells them apart. The sample is selected there
  // and shows the selection colour; the reference has its highest count, 3, at pixel 0 and shows
  // white; the background is a single curve and shows the uniform colour.
  h.LoadSample(flim::test::ImageFixture(2, 2, 1, [](int p, int) { return static_cast<std::uint16_t>(p); }));
  h.LoadReference(
      flim::test::ImageFixture(2, 2, 1, [](int p, int) { return static_cast<std::uint16_t>(3 - p); }));
  h.LoadBackground(Curves(1, 3));
  h.ClickCell(0, 0);
  QAction *items[] = {h.form->mSample, h.form->mRef, h.form->mBackg};
  // Another item is chosen first, so the tested one really has to change the view. Without this
  // step the Sample row would pass untouched, because that item is checked from the start.
  h.Choose(items[(GetParam().item + 1) % 3]);
  h.Choose(items[GetParam().item]);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(items[i]->isChecked(), i == GetParam().item) << i;
  const flim::ColourValue expected[] = {flim::SelectionColour, 0xFFFFFF, flim::UniformColour};
  EXPECT_EQ(h.CellColour(0, 0), expected[GetParam().item]);
  // The count belongs to the sample's selection and stays at 1 whichever set is shown.
  EXPECT_EQ(h.form->LNum->text(), "1");
}

INSTANTIATE_TEST_SUITE_P(Items, ViewMenu,
                         testing::Values(ViewRow{"Sample", 0}, ViewRow{"Reference", 1},
                                         ViewRow{"Background", 2}),
                         [](const auto &info) { return info.param.name; });

TEST(Preview, EachDoubleClickSwitchesTheLeftAxisScale) {
  FormHarness h;
  h.LoadSample(Curves(4, 8));
  // Cell (1, 1) is pixel 3, with counts 25 to 32. They are above zero, so the curve can be drawn
  // on a logarithmic axis too.
  h.ClickCell(1, 1);
  QWidget *chart = h.form->Chart1->viewport();
  const QPoint at(100, 60);
  // The axis starts out linear, so the first double click turns the logarithmic scale on and the
  // second turns it off.
  for (bool expected : {true, false}) {
    // Only the double-click event is sent, without the press that normally comes before it, so the
    // switch has to come from this event.
    QMouseEvent event(QEvent::MouseButtonDblClick, at, chart->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(chart, &event);
    EXPECT_EQ(h.form->Chart1->Logarithmic(), expected);
  }
  EXPECT_TRUE(h.dialogs.boxes.empty());
}

} // namespace
