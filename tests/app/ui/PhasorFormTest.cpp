// The phasor window on a sample of two lifetimes, calibrated by the main window's scatter set: its
// cursors select the pixels of one lifetime, as flim-batch's --select phasor: does, its table is
// flim-batch's, and the lifetime pictures change nothing but what the grid paints.
#include "app/PhasorForm.h"
#include "app/LifetimeJobs.h"
#include "batch/BatchRun.h"
#include "platform/DrawGrid.h"
#include "platform/PhasorPlot.h"
#include "support/LifetimeFixtures.h"
#include "support/TempFolder.h"
#include "support/ui/FormHarness.h"
#include "view/LifetimeColours.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using flim::test::FormHarness;

// Turns pixel indices into one byte per pixel, 1 for listed and 0 for the rest, the form in which
// the main window's selectionMask is compared. An index must be below LifetimeSide squared, as the
// write is not range checked; a repeated index does no harm.
std::vector<std::uint8_t> MaskOf(const std::vector<std::size_t> &pixels) {
  std::vector<std::uint8_t> mask(flim::test::LifetimeSide * flim::test::LifetimeSide, 0);
  for (const std::size_t p : pixels)
    mask[p] = 1;
  return mask;
}

std::vector<std::uint8_t> FastMask() {
  return MaskOf(flim::test::FastHalf());
}

// The complement of FastMask, so the two masks together cover each pixel exactly once.
std::vector<std::uint8_t> SlowMask() {
  std::vector<std::uint8_t> mask = FastMask();
  for (auto &entry : mask)
    entry = entry ? 0 : 1;
  return mask;
}

// Gives each test a loaded sample, a scatter reference, an open phasor window and a finished first
// analysis. The paths of the written files are kept so that tests can hand the same data to
// flim-batch.
class PhasorWindow : public testing::Test {
protected:
  void SetUp() override {
    sample = flim::test::WriteSdt(flim::test::TwoLifetimes(), "cells.sdt");
    scatter = flim::test::WriteSdt(flim::test::ScatterOfTwoLifetimes(), "irf.sdt");
    h.dialogs.Accept(QString::fromStdString(sample));
    QTest::mouseClick(h.form->Button1, Qt::LeftButton);
    h.LoadReference(flim::test::SdtFixture(flim::test::ScatterOfTwoLifetimes()), false, "irf.sdt");
    h.Choose(h.form->mPhasor);
    phasor = h.form->PhasorForm;
    ASSERT_NE(phasor, nullptr);
    // The analysis runs as a job, so its result may be read only once the jobs are idle. A failed
    // assertion here ends SetUp, and the test body is then not run.
    h.form->LifetimeJobs->WaitIdle();
    ASSERT_NE(h.form->Lifetimes(), nullptr) << h.form->lifetimeProblem();
  }
  // Types a cursor's circle into its fields, as a user does.
  void TypeCursor(int i, double g, double s, double r) {
    const auto n = static_cast<std::size_t>(i);
    // A click toggles the box, so a cursor that is already on must not be clicked again.
    if (!phasor->CbCursor[n]->isChecked())
      QTest::mouseClick(phasor->CbCursor[n], Qt::LeftButton);
    for (const auto &[field, value] :
         {std::pair{phasor->EdCursorG[n], g}, {phasor->EdCursorS[n], s}, {phasor->EdCursorR[n], r}}) {
      // 17 significant digits bring back exactly the same double. setText does not emit
      // editingFinished, so the signal is sent by hand to make the form take the value, one field
      // after the other.
      field->setText(QString::number(value, 'g', 17));
      emit field->editingFinished();
    }
  }
  // Centres the cursor on the point of a single lifetime. At 80 MHz, 1 ns lies near (0.80, 0.40)
  // and 4 ns near (0.20, 0.40), about 0.6 apart, so a radius of 0.05 around one stays well clear
  // of the other.
  void TypeCursorAt(int i, double lifetimeNs, double r = 0.05) {
    const auto [g, s] = flim::test::SemicirclePoint(lifetimeNs);
    TypeCursor(i, g, s, r);
  }

  FormHarness h;
  std::string sample;
  std::string scatter;
  // Null until SetUp has opened the window through the menu.
  TPhasorForm *phasor = nullptr;
};

TEST_F(PhasorWindow, ShowsTheCalibrationAndTheFrequencyInUse) {
  EXPECT_NE(phasor->LCalibration->text().indexOf("scatter"), -1)
      << phasor->LCalibration->text().toStdString();
  EXPECT_NE(phasor->LCalibration->text().indexOf("MHz"), -1);
  EXPECT_NEAR(phasor->Plot->FrequencyMhz(), 80, 0.01);
}

TEST_F(PhasorWindow, ACursorOnALifetimeSelectsThePixelsOfThatLifetime) {
  TypeCursorAt(0, 1);
  // The cursor counts its pixels before anything is selected; LNum below follows only after the
  // button has made them the selection.
  EXPECT_EQ(phasor->LCursorCount[0]->text(), "32");
  QTest::mouseClick(phasor->BtnPhasorSelect, Qt::LeftButton);
  EXPECT_EQ(h.form->selectionMask, FastMask());
  EXPECT_EQ(h.form->LNum->text(), "32");
  EXPECT_EQ(h.form->sampleColours[0], flim::SelectionColour)
      << "the selection itself, coloured as clicked pixels are";
}

struct CombineRow {
  const char *name;
  Qt::KeyboardModifiers keys;
  int slowPixelsAfter; // the 4 ns half was selected before
  int fastPixelsAfter;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class PhasorCombine : public PhasorWindow, public testing::WithParamInterface<CombineRow> {};

TEST_P(PhasorCombine, SelectReplacesShiftAddsCtrlTakesAway) {
  TypeCursorAt(1, 4);
  QTest::mouseClick(phasor->BtnPhasorSelect, Qt::LeftButton);
  ASSERT_EQ(h.form->selectionMask, SlowMask());
  // From here cursor 0 alone decides what the second click on the select button works with.
  QTest::mouseClick(phasor->CbCursor[1], Qt::LeftButton); // off
  // Taking away shows only on pixels that are already selected, so the Ctrl case aims at the 4 ns
  // half again and leaves 0 and 0. The other cases aim at 1 ns: replacing leaves 0 slow and 32
  // fast, adding leaves 32 of each.
  TypeCursorAt(0, GetParam().keys & Qt::ControlModifier ? 4 : 1);
  QTest::mouseClick(phasor->BtnPhasorSelect, Qt::LeftButton, GetParam().keys);
  int slow = 0;
  int fast = 0;
  const std::vector<std::uint8_t> fastMask = FastMask();
  // Mask entries are 0 or 1, so adding them to the tally of the pixel's half counts the selected
  // pixels there.
  for (std::size_t i = 0; i < fastMask.size(); ++i)
    (fastMask[i] ? fast : slow) += h.form->selectionMask[i];
  EXPECT_EQ(slow, GetParam().slowPixelsAfter);
  EXPECT_EQ(fast, GetParam().fastPixelsAfter);
}

INSTANTIATE_TEST_SUITE_P(Keys, PhasorCombine,
                         testing::Values(CombineRow{"Replace", {}, 0, 32},
                                         CombineRow{"Add", Qt::ShiftModifier, 32, 32},
                                         CombineRow{"Remove", Qt::ControlModifier, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PhasorWindow, TypedCursorsSelectWhatFlimBatchSelectsAndSaveTheSameFile) {
  flim::test::TempFolder folder;
  TypeCursor(2, 0.61, 0.44, 0.2);
  QTest::mouseClick(phasor->BtnPhasorSelect, Qt::LeftButton);
  // An empty selection on both sides could make the files agree without testing the cursor.
  ASSERT_GT(h.form->selectedCount, 0);
  h.dialogs.Accept(QString::fromStdString(folder.File("window.qor")));
  h.form->BitBtn1Click();
  QTest::mouseClick(phasor->BtnCopyOptions, Qt::LeftButton);
  const std::string copied = QApplication::clipboard()->text().toStdString();
  EXPECT_NE(copied.find("--select phasor:0.61,0.44,0.2"), std::string::npos) << copied;
  std::vector<std::string> arguments{"save", sample, "-o", folder.File("batch.qor")};
  // The copied options are split at white space and passed on unchanged, so the batch run depends
  // on the clipboard text alone for its calibration and selection.
  std::istringstream words(copied);
  for (std::string word; words >> word;)
    arguments.push_back(word);
  const auto run = flim::test::RunBatch(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(flim::test::ReadBytes(folder.File("batch.qor")),
            flim::test::ReadBytes(folder.File("window.qor")));
}

TEST_F(PhasorWindow, TheExportedTableIsFlimBatchsBytes) {
  flim::test::TempFolder folder;
  h.dialogs.Accept(QString::fromStdString(folder.File("window.csv")));
  QTest::mouseClick(phasor->BtnExportPhasors, Qt::LeftButton);
  // The scatter file comes from the same fixture as the window's reference, so both sides
  // calibrate from equal data.
  const auto run =
      flim::test::RunBatch({"phasor", sample, "--scatter", scatter, "-o", folder.File("batch.csv")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(flim::test::ReadBytes(folder.File("window.csv")),
            flim::test::ReadBytes(folder.File("batch.csv")));
}

TEST_F(PhasorWindow, DraggingACursorTintsItsPixelsAndCountsThem) {
  // The 4 ns pixels lie 0.2 above the cursor's centre: outside a radius of 0.05, inside one of
  // 0.25. The 1 ns pixels are about 0.6 away and stay outside throughout, so their cell must keep
  // its colour.
  const auto [g, s] = flim::test::SemicirclePoint(4);
  // a cursor 0.2 below the 4 ns pixels holds none of them
  TypeCursor(0, g, s - 0.2, 0.05);
  ASSERT_EQ(phasor->LCursorCount[0]->text(), "0");
  const std::uint32_t slowBefore = h.CellColour(7, 0);
  const std::uint32_t fastBefore = h.CellColour(0, 0);
  // The press lands on the rim, 0.05 to the right of the centre, so the drag changes the radius
  // and leaves the centre alone.
  flim::PhasorPlot *plot = phasor->Plot;
  // its rim dragged out to a radius of 0.25
  QTest::mousePress(plot, Qt::LeftButton, {}, plot->ToWidget(g + 0.05, s - 0.2).toPoint());
  QTest::mouseMove(plot, plot->ToWidget(g + 0.15, s - 0.2).toPoint());
  QTest::mouseMove(plot, plot->ToWidget(g + 0.25, s - 0.2).toPoint());
  QTest::mouseRelease(plot, Qt::LeftButton, {}, plot->ToWidget(g + 0.25, s - 0.2).toPoint());
  EXPECT_NEAR(h.form->cursors()[0].r, 0.25, 0.01);
  EXPECT_EQ(phasor->LCursorCount[0]->text(), "32");
  EXPECT_EQ(h.form->cursorTint(), SlowMask()) << "1 + the cursor's index under each 4 ns pixel";
  EXPECT_NE(h.CellColour(7, 0), slowBefore);
  EXPECT_EQ(h.CellColour(0, 0), fastBefore);
  EXPECT_EQ(h.form->selectedCount, 0) << "a tint is no selection";
}

TEST_F(PhasorWindow, ALifetimePictureChangesOnlyWhatTheGridPaints) {
  flim::test::TempFolder folder;
  // One selected pixel gives the saved files a selection to preserve and the last check a cell to
  // look at.
  h.ClickCell(1, 1);
  h.dialogs.Accept(QString::fromStdString(folder.File("before.qor")));
  h.form->BitBtn1Click();
  const QString maxBefore = h.form->LMaxInt->text();
  h.Choose(h.form->mPicturePhase);
  h.form->LifetimeJobs->WaitIdle();
  const flim::LifetimeAnalysis *analysis = h.form->Lifetimes();
  ASSERT_NE(analysis, nullptr);
  const flim::LifetimeRange range = h.form->pictureRange();
  // Brightness is scaled to the pixel with the most photons in the whole sample, so the maximum is
  // needed before a single cell's colour can be worked out.
  double brightest = 0;
  for (const double photons : analysis->maps.photons)
    brightest = std::max(brightest, photons);
  // Pairs are column and row, while the maps are stored row by row: with a side of 8, cell (6, 3)
  // is pixel 3*8+6 = 30. The selected cell (1, 1) is left out.
  for (const auto &[c, r] : {std::pair{0, 0}, {6, 3}, {7, 7}}) {
    const std::size_t pixel = static_cast<std::size_t>(r * flim::test::LifetimeSide + c);
    EXPECT_EQ(h.CellColour(c, r), flim::LifetimeColour(analysis->maps.tauPhase[pixel], range.min, range.max,
                                                       analysis->maps.photons[pixel], brightest))
        << c << "," << r;
  }
  EXPECT_EQ(h.form->LMaxInt->text(), maxBefore);
  h.dialogs.Accept(QString::fromStdString(folder.File("after.qor")));
  h.form->BitBtn1Click();
  EXPECT_EQ(flim::test::ReadBytes(folder.File("after.qor")),
            flim::test::ReadBytes(folder.File("before.qor")));
  // Back in the intensity picture the clicked pixel has its selection colour again, so the
  // selection outlived the change of picture.
  h.Choose(h.form->mPictureIntensity);
  EXPECT_EQ(h.CellColour(1, 1), flim::SelectionColour);
}

TEST_F(PhasorWindow, ARefLifetimeThatDoesNotConvertIsSaidInThePanel) {
  QTest::mouseClick(h.form->RBRef, Qt::LeftButton);
  // The comma and the unit keep this text from converting to a number.
  h.form->Edit2->setText("2,1ns");
  emit h.form->Edit2->editingFinished();
  h.form->LifetimeJobs->WaitIdle();
  EXPECT_NE(phasor->LCalibration->text().indexOf("not a number"), -1)
      << phasor->LCalibration->text().toStdString();
  // The analysis still exists after the bad entry; it is merely uncalibrated.
  EXPECT_EQ(h.form->Lifetimes()->calibration.kind, flim::CalibrationKind::None);
}

} // namespace

namespace {

TEST_F(PhasorWindow, ThePlotIsSavedAsAPictureOrADrawing) {
  flim::test::TempFolder folder;
  // The filter index picks the format: 1 for the PNG picture, 2 for the SVG drawing.
  h.dialogs.Accept(QString::fromStdString(folder.File("plot.png")), 1);
  QTest::mouseClick(phasor->BtnSavePlot, Qt::LeftButton);
  h.dialogs.Accept(QString::fromStdString(folder.File("plot.svg")), 2);
  QTest::mouseClick(phasor->BtnSavePlot, Qt::LeftButton);
  // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(flim::test::ReadBytes(folder.File("plot.png")).substr(1, 3), "PNG");
  const std::string svg = flim::test::ReadBytes(folder.File("plot.svg"));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Phasor plot"), std::string::npos);
  EXPECT_TRUE(h.dialogs.boxes.empty());
}

} // namespace
