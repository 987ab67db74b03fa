/*
 * Drives a whole FLIM window with synthetic mouse, key, menu and drop events and checks what it
 * shows, keeps and writes. A test builds its own FormHarness, usually loads a generated fixture
 * whose counts follow from the pixel and channel index, acts, and compares widgets or form fields
 * with numbers worked out from that formula. File dialogs and message boxes go through the
 * harness, so a dialog's answer has to be queued before the action that asks for it. Repaints and
 * layout changes can wait in the event loop, so processEvents often stands between an action and
 * its check.
 */
#include "app/FLIMForm.h"
#include "data/FlimImage.h"
#include "platform/Chart.h"
#include "platform/DrawGrid.h"
#include "platform/TextDialog.h"
#include "support/ui/FormHarness.h"
#include "view/ColourMap.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using flim::test::FormHarness;
using flim::test::SdtFixture;
using Cell = std::pair<int, int>;

struct PlaceRow {
  // Object name of the control, used both to find it in the form and to name the test case, so it
  // has to be a valid test name.
  std::string name;
  QRect opening;  // as the layout places it; width 0: a label, only its position is fixed
  QRect enlarged; // in a window of 1200 x 900
};

class Resize : public testing::TestWithParam<PlaceRow> {};

// A label's size follows its font, so only its position is compared.
QRect Placed(const QWidget *w, const QRect &expected) {
  // Giving the label the expected size makes the size part of the comparison hold by construction,
  // so a difference in the QRect can only come from the position.
  return expected.width() > 0 ? w->geometry() : QRect(w->pos(), expected.size());
}

// Goes to the enlarged size first and back afterwards, so the second check also catches a control
// that drifts when the window shrinks again.
TEST_P(Resize, ControlsKeepTheirDistancesAsTheWindowGrowsAndComeBack) {
  FormHarness h;
  const PlaceRow &row = GetParam();
  auto *w = h.form->findChild<QWidget *>(QString::fromStdString(row.name));
  ASSERT_NE(w, nullptr);
  h.form->resize(1200, 900);
  QApplication::processEvents();
  // The expected rectangles hold for exactly this size. If the platform granted another one, the
  // test stops here instead of reporting a misplaced control.
  ASSERT_EQ(h.form->size(), QSize(1200, 900));
  EXPECT_EQ(Placed(w, row.enlarged), row.enlarged);
  h.form->resize(830, 488);
  QApplication::processEvents();
  EXPECT_EQ(Placed(w, row.opening), row.opening);
}

// Short form for a table row; the name is taken by value so that it can be moved into the row.
PlaceRow P(std::string name, QRect opening, QRect enlarged) {
  return {std::move(name), opening, enlarged};
}

// 370 more pixels of width and 412 of height.
INSTANTIATE_TEST_SUITE_P(Controls, Resize,
                         testing::Values(P("DGImage", {341, 8, 388, 388}, {341, 8, 758, 800}),
                                         P("Chart1", {7, 313, 329, 130}, {7, 313, 329, 542}),
                                         P("GroupBox1", {7, 31, 321, 91}, {7, 31, 321, 91}),
                                         P("GroupBox4", {8, 239, 320, 55}, {8, 239, 320, 55}),
                                         P("EdName", {145, 7, 165, 21}, {145, 7, 165, 21}),
                                         P("LX", {159, 295, 0, 0}, {159, 295, 0, 0}),
                                         P("Label9", {352, 416, 0, 0}, {352, 828, 0, 0}),
                                         P("LNum", {512, 414, 0, 0}, {512, 826, 0, 0}),
                                         P("Label10", {552, 416, 0, 0}, {552, 828, 0, 0}),
                                         P("LMaxInt", {680, 414, 0, 0}, {680, 826, 0, 0}),
                                         P("BitBtn3", {739, 9, 75, 25}, {1109, 9, 75, 25}),
                                         P("BitBtn8", {740, 115, 75, 25}, {1110, 115, 75, 25}),
                                         P("Label11", {753, 235, 0, 0}, {1123, 235, 0, 0}),
                                         P("EdPortion", {738, 258, 77, 21}, {1108, 258, 77, 21}),
                                         P("BitBtn2", {738, 333, 77, 25}, {1108, 333, 77, 25})),
                         [](const auto &info) { return info.param.name; });

TEST(Resize, TheOpeningSizeIsTheSmallest) {
  FormHarness h;
  EXPECT_EQ(h.form->minimumSize(), QSize(830, 488));
  // QWidget::resize bounds the request by the minimum size, so asking for 600 x 300 leaves the
  // window at 830 x 488.
  h.form->resize(600, 300);
  EXPECT_EQ(h.form->size(), QSize(830, 488));
}

TEST(Resize, TheGridShowsMoreCellsInALargerWindow) {
  FormHarness h;
  h.LoadSample(
      flim::test::ImageFixture(256, 256, 1, [](int p, int) { return static_cast<std::uint16_t>(p % 7); }));
  // Settles the opening layout, so that the first size is not taken before the grid has its place.
  QApplication::processEvents();
  const QSize before = h.form->DGImage->viewport()->size();
  h.form->resize(1200, 900);
  QApplication::processEvents();
  const QSize after = h.form->DGImage->viewport()->size();
  // All of the growth goes to the grid: 1200 - 830 = 370 and 900 - 488 = 412. Taking the
  // difference cancels the grid's border, which is the same in both sizes.
  EXPECT_EQ(after - before, QSize(370, 412));
}

// Square one-channel image whose counts run from 0 to 250 and start over. Pixel 595, for example,
// counts 595 - 2 * 251 = 93. The prime period does not divide the row length, so the cells above
// each other differ.
SdtFixture Image(int side) {
  return flim::test::ImageFixture(side, side, 1,
                                  [](int p, int) { return static_cast<std::uint16_t>(p % 251); });
}

// Plain events: QTest takes the point (0, 0), the centre of the first cell at size 2, for the
// widget's centre.
void Click(flim::DrawGrid &grid, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget *viewport = grid.viewport();
  // A mouse event carries both the local and the global position; both are derived from the same
  // point so that they agree.
  QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    modifiers);
  // On release the left button is the cause of the event but no longer held, hence NoButton as the
  // state.
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      modifiers);
  // sendEvent delivers at once and takes no ownership, so the events can live on the stack and the
  // click's direct effects are there when this returns.
  QApplication::sendEvent(viewport, &press);
  QApplication::sendEvent(viewport, &release);
}

struct KeyRow {
  std::string name;
  Qt::Key key;
  // Cell size expected after the key, starting from 12: one step up is 16, one step down is 8, and
  // zero returns to the normal size 6.
  int size;
};

class ZoomKeys : public testing::TestWithParam<KeyRow> {};

TEST_P(ZoomKeys, StepTheGridsCellSizeFromAnywhereInTheWindow) {
  FormHarness h;
  h.LoadSample(Image(64));
  h.form->activateWindow();
  // Shortcuts work in the active window, and activation is asynchronous on many platforms, so the
  // key must not be sent before it has happened.
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.form.get()));
  // Focus is put in a text field on purpose: the zoom keys have to work when the grid does not
  // have the focus.
  h.form->EdPortion->setFocus();
  h.form->DGImage->SetCellSize(12);
  QTest::keyClick(h.form->EdPortion, GetParam().key, Qt::ControlModifier);
  EXPECT_EQ(h.form->DGImage->CellSize(), GetParam().size);
  // The field still holds its value, so the key was taken as a shortcut and not also typed as
  // text.
  EXPECT_EQ(h.form->EdPortion->text(), "0.7");
}

INSTANTIATE_TEST_SUITE_P(Keys, ZoomKeys,
                         testing::Values(KeyRow{"Plus", Qt::Key_Plus, 16}, KeyRow{"Equal", Qt::Key_Equal, 16},
                                         KeyRow{"Minus", Qt::Key_Minus, 8}, KeyRow{"Zero", Qt::Key_0, 6}),
                         [](const auto &info) { return info.param.name; });

// Three pixels a cell would need 256 * 3 = 768 across, more than the 754 there are, so two is the
// largest whole size that shows the image.
TEST(Zoom, FitShowsA256ImageWholeInAnEnlargedWindowAndEveryPixelCanBePicked) {
  FormHarness h;
  h.LoadSample(Image(256));
  h.form->resize(1200, 900);
  QApplication::processEvents();
  h.Choose(h.form->mZoomFit);
  QApplication::processEvents();
  // 754 x 796 inside the enlarged grid's border.
  EXPECT_EQ(h.form->DGImage->CellSize(), 2);
  const QRect view = h.form->DGImage->viewport()->rect();
  // The four corners find an error in the range or the offset, and the inner cell, with unequal
  // column and row, finds swapped coordinates.
  for (auto [c, r] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {17, 200}}) {
    // A click outside the viewport would prove nothing, so the cell has to be wholly visible
    // before it is clicked.
    ASSERT_TRUE(view.contains(h.form->DGImage->CellRect(c, r))) << c << "," << r;
    Click(*h.form->DGImage, h.form->DGImage->CellRect(c, r).center());
    EXPECT_EQ(h.form->LX->text(), QString::number(c));
    EXPECT_EQ(h.form->LY->text(), QString::number(r));
    // The mask is stored row by row: column 17 of row 200 is entry 200 * 256 + 17 = 51217.
    EXPECT_EQ(h.form->selectionMask[static_cast<std::size_t>(r * 256 + c)], 1);
  }
  // Clicks on different cells add up; a later click does not replace the earlier selection.
  EXPECT_EQ(h.form->selectedCount, 5);
  h.Choose(h.form->mZoomNormal);
  EXPECT_EQ(h.form->DGImage->CellSize(), 6);
}

TEST(Zoom, MenuStepsGoUpAndDownTheLadder) {
  FormHarness h;
  h.LoadSample(Image(64));
  // Two steps up end at 12 and one step down gives 8, the same neighbours that the keys reach from
  // 12 in ZoomKeys.
  h.Choose(h.form->mZoomIn);
  h.Choose(h.form->mZoomIn);
  EXPECT_EQ(h.form->DGImage->CellSize(), 12);
  h.Choose(h.form->mZoomOut);
  EXPECT_EQ(h.form->DGImage->CellSize(), 8);
}

TEST(PopupMenu, ShowsTheWindowsItemsBelowTheLayoutsWhileOpen) {
  FormHarness h;
  h.LoadSample(Image(8));
  // The list is read while the pop-up is open, because the items added for the opening are gone
  // again once it has closed.
  QTest::mouseClick(h.form->DGImage->viewport(), Qt::RightButton, {}, h.CellCentre(1, 1));
  ASSERT_TRUE(h.form->PopupMenu1->isVisible());
  QStringList names;
  // Turns the menu into names that can be compared in order. A separator becomes a dash, and a
  // submenu goes by the name of its QMenu, since its entry in the parent menu is a separate
  // action.
  for (QAction *item : h.form->PopupMenu1->actions())
    names << (item->isSeparator() ? QString("-")
              : item->menu()      ? item->menu()->objectName()
                                  : item->objectName());
  EXPECT_EQ(names, (QStringList{"mSample",
                                "mRef",
                                "mBackg",
                                "-",
                                "mMaxCnt",
                                "mIntegr",
                                "-",
                                "mZoomIn",
                                "mZoomOut",
                                "mZoomNormal",
                                "mZoomFit",
                                "-",
                                "mContrast",
                                "mBlock",
                                "-",
                                "mFileInfo",
                                "mSaveImage",
                                "-",
                                "mTool",
                                "mUndoSelection",
                                "mRedoSelection",
                                "mOutline",
                                "mSaveRegions",
                                "mLoadRegions",
                                "-",
                                "mPictureIntensity",
                                "mPicturePhase",
                                "mPictureModulation",
                                "mPictureMeanArrival",
                                "mPhasor"}));
  h.form->PopupMenu1->close();
  QApplication::processEvents();
  // Six actions stay in the closed menu, as many as the list above has before its second
  // separator. A larger number would mean that the added items pile up with each opening.
  EXPECT_EQ(h.form->PopupMenu1->actions().size(), 6);
}

// 4 x 4 pixels of 8 channels: pixel p counts p + c in channel c, photon sum 8 p + 28.
SdtFixture Ramp4x4() {
  return flim::test::ImageFixture(4, 4, 8, [](int p, int c) { return static_cast<std::uint16_t>(p + c); });
}

void Move(flim::DrawGrid &grid, QPoint at) {
  // No button is held, so the window gets a hover and not a drag.
  QMouseEvent move(QEvent::MouseMove, at, grid.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &move);
}

// Counts the paint events that reach a widget without changing how it paints. Qt drops the event
// filter when the counter is destroyed, so the counter may go before the widget does.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
  int paints = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    // The comparison adds 1 for a paint event and 0 for anything else.
    paints += event->type() == QEvent::Paint;
    // False passes the event on to the widget; true would swallow it, and the widget would stop
    // painting while it is watched.
    return false;
  }
};

TEST(Hover, TheStatusLineTellsTheCellAndItsIntensity) {
  FormHarness h;
  h.LoadSample(Ramp4x4());
  Move(*h.form->DGImage, h.CellCentre(2, 1));
  // Column 2 of row 1 is pixel 1 * 4 + 2 = 6, and its photon sum is 8 * 6 + 28 = 76.
  EXPECT_EQ(h.form->StatusCell->text(), "X: 2  Y: 1  Intensity: 76");
  h.Choose(h.form->mMaxCnt);
  Move(*h.form->DGImage, h.CellCentre(3, 3));
  // With the maximum count shown, pixel 15 gives its highest channel, 15 + 7 = 22, where the sum
  // would be 148. The status line follows the chosen intensity.
  EXPECT_EQ(h.form->StatusCell->text(), "X: 3  Y: 3  Intensity: 22");
  Move(*h.form->DGImage, QPoint(300, 300)); // below and right of the 4 x 4 cells
  EXPECT_EQ(h.form->StatusCell->text(), "");
}

TEST(Hover, CellsBeyondTheViewedSetHaveNoIntensity) {
  FormHarness h;
  h.LoadSample(Ramp4x4());
  // The background is smaller than the sample, while the grid keeps the sample's 4 x 4 cells. This
  // leaves cells to hover over that the viewed set has no pixel for.
  h.LoadBackground(
      flim::test::ImageFixture(2, 2, 1, [](int p, int) { return static_cast<std::uint16_t>(10 + p); }));
  h.Choose(h.form->mBackg);
  Move(*h.form->DGImage, h.CellCentre(1, 1));
  // Cell (1, 1) is pixel 1 * 2 + 1 = 3 in the 2 x 2 background, so it counts 10 + 3 = 13.
  EXPECT_EQ(h.form->StatusCell->text(), "X: 1  Y: 1  Intensity: 13");
  Move(*h.form->DGImage, h.CellCentre(3, 2));
  EXPECT_EQ(h.form->StatusCell->text(), "X: 3  Y: 2");
}

TEST(Hover, AMouseMoveRepaintsNoGridCell) {
  FormHarness h;
  h.LoadSample(Image(64));
  // Paints left over from the load have to be done before counting starts, or they would be
  // charged to the mouse moves.
  QApplication::processEvents();
  PaintCounter counter(h.form->DGImage->viewport());
  for (int c = 0; c < 20; ++c)
    Move(*h.form->DGImage, h.CellCentre(c, c / 2));
  // A repaint asked for with update() waits in the event loop, so it has to be run before a count
  // of zero means anything.
  QApplication::processEvents();
  // The last move goes to column 19 and row 19 / 2 = 9, pixel 595, which counts 93.
  EXPECT_EQ(h.form->StatusCell->text(), "X: 19  Y: 9  Intensity: " + QString::number((9 * 64 + 19) % 251));
  EXPECT_EQ(counter.paints, 0);
}

// Everything a click may change, to compare before and after a Shift-click.
struct ClickState {
  // The fields are filled by position in StateOf, so a field added or moved here needs the same
  // change there.
  std::vector<std::uint8_t> mask;
  std::int32_t count;
  flim::ColourMap colours;
  QString lnum, lx, ly;
  int col, row;
  std::vector<double> sumTrace;
  // Compares member by member and the doubles exactly, which suits a test that nothing was
  // touched: even a sum calculated anew with other rounding would count as a change.
  bool operator==(const ClickState &) const = default;
};

ClickState StateOf(const TFLIMForm &f) {
  // Copies the values out of the form, so the result stays as it was while the form goes on
  // changing.
  return {f.selectionMask, f.selectedCount,  f.sampleColours,  f.LNum->text(), f.LX->text(),
          f.LY->text(),    f.DGImage->Col(), f.DGImage->Row(), f.sumTrace};
}

std::vector<double> PreviewCounts(TFLIMForm &f) {
  // Redraws of the chart may still be pending, so they are carried out before the points of its
  // first series are read.
  flim::ProcessPendingRedraws(*f.Chart1);
  std::vector<double> counts;
  for (int i = 0; i < f.Chart1->Series(0).Count(); ++i)
    counts.push_back(f.Chart1->Series(0).At(i).y);
  return counts;
}

struct PeekRow {
  std::string name;
  int view; // 0 sample, 1 reference
  Cell peeked;
  // Counts expected in the preview, channel by channel.
  std::vector<double> decay;
};

class ShiftClick : public testing::TestWithParam<PeekRow> {};

// Two cells are selected first, so there is a selection, a current cell and a summed trace that
// the Shift-click could disturb. The peeked cells cover one not selected, one selected, the
// current one, and one of the reference set.
TEST_P(ShiftClick, ShowsTheDecayAndChangesNothingElse) {
  FormHarness h;
  h.LoadSample(Ramp4x4());
  // The reference counts are far from the sample's: pixel 8 runs from 800 to 807 here and from 8
  // to 15 in the sample. A preview taken from the wrong set therefore shows up.
  h.LoadReference(flim::test::ImageFixture(
      4, 4, 8, [](int p, int c) { return static_cast<std::uint16_t>(100 * p + c); }));
  h.ClickCell(1, 1);
  h.ClickCell(2, 3);
  if (GetParam().view == 1)
    h.Choose(h.form->mRef);
  // Taken after the view has been switched, so that what the switch itself changes is not blamed
  // on the click.
  const ClickState before = StateOf(*h.form);
  const QImage grid = h.form->DGImage->viewport()->grab().toImage();
  const auto [c, r] = GetParam().peeked;
  Click(*h.form->DGImage, h.CellCentre(c, r), Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_EQ(PreviewCounts(*h.form), GetParam().decay);
  EXPECT_TRUE(StateOf(*h.form) == before);
  // Comparing the painted pixels also covers what the state leaves out, such as a current-cell
  // mark that is drawn elsewhere.
  EXPECT_EQ(h.form->DGImage->viewport()->grab().toImage(), grid);
}

// Counts of the eight channels of one pixel. Cell (2, 3) is pixel 3 * 4 + 2 = 14, so Decay(14)
// gives 14 to 21.
std::vector<double> Decay(int base, int step = 1) {
  std::vector<double> d;
  for (int c = 0; c < 8; ++c)
    d.push_back(base + c * step);
  return d;
}

INSTANTIATE_TEST_SUITE_P(Rows, ShiftClick,
                         testing::Values(PeekRow{"UnselectedPixel", 0, {3, 0}, Decay(3)},
                                         PeekRow{"SelectedPixel", 0, {1, 1}, Decay(5)},
                                         PeekRow{"TheCurrentCell", 0, {2, 3}, Decay(14)},
                                         PeekRow{"ReferenceView", 1, {0, 2}, Decay(800)}),
                         [](const auto &info) { return info.param.name; });

// 4 x 4 pixels of 8 channels over 10 ns; pixel p counts p + c in channel c: 1408 photons in all.
SdtFixture Ramp10ns(int blocks = 1) {
  // The photon total comes from 8 * (0 + 1 + ... + 15) + 16 * 28 = 960 + 448 = 1408, and a channel
  // is 10 ns / 8 = 1.25 ns wide.
  SdtFixture f = Ramp4x4();
  f.timeRange = 10e-9f;
  f.blocks = blocks;
  return f;
}

struct StatusRow {
  std::string name;
  SdtFixture fixture;
  // Name the fixture is written under; the caption shows this name without its folder.
  std::string file;
  QString status;
};

class LoadedStatus : public testing::TestWithParam<StatusRow> {};

TEST_P(LoadedStatus, TheCaptionAndTheStatusLineTellWhatIsLoaded) {
  FormHarness h;
  EXPECT_EQ(h.form->windowTitle(), "FLIM");
  h.LoadSample(GetParam().fixture, GetParam().file);
  EXPECT_EQ(h.form->windowTitle(), "FLIM - " + QString::fromStdString(GetParam().file));
  EXPECT_EQ(h.form->StatusSample->text(), GetParam().status);
  // The chart's lower edge in the opening layout is 313 + 130 = 443. The position is mapped to the
  // window first, because y() alone would be relative to the label's own parent.
  EXPECT_GE(h.form->StatusSample->mapTo(h.form.get(), QPoint(0, 0)).y(), 443) << "below the layout's area";
  EXPECT_TRUE(h.form->StatusSample->isVisible());
}

// Smallest image, a single curve: 3 + 9 + 4 = 16 photons in four channels of 2 ns / 4 = 0.5 ns.
SdtFixture OnePixel() {
  SdtFixture f = flim::test::CurveFixture({0, 3, 9, 4});
  f.timeRange = 2e-9f;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadedStatus,
    testing::Values(
        StatusRow{"Image", Ramp10ns(), "ramp.sdt",
                  "ramp.sdt   4 x 4 x 8   channel 1.25 ns   window 10 ns   block 1 of 1   1408 photons"},
        StatusRow{"ThreeBlocks", Ramp10ns(3), "three.sdt",
                  "three.sdt   4 x 4 x 8   channel 1.25 ns   window 10 ns   block 1 of 3   1408 photons"},
        StatusRow{"OnePixel", OnePixel(), "one.sdt",
                  "one.sdt   1 x 1 x 4   channel 0.5 ns   window 2 ns   block 1 of 1   16 photons"}),
    [](const auto &info) { return info.param.name; });

TEST(LoadedStatus, ARefusedLoadKeepsTheCaptionAndTheStatusLine) {
  FormHarness h;
  h.LoadSample(Ramp10ns(), "ramp.sdt");
  const QString status = h.form->StatusSample->text();
  h.dialogs.Accept(QString::fromStdString(flim::test::TestDir() + "/missing.sdt"));
  QTest::mouseClick(h.form->Button1, Qt::LeftButton);
  // Exactly one box shows that the load was tried and refused. Without this, an unchanged caption
  // could just mean that the click did nothing.
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_EQ(h.form->windowTitle(), "FLIM - ramp.sdt");
  EXPECT_EQ(h.form->StatusSample->text(), status);
}

// What the tool prints for a file, run as the user would.
QString SdtInfoOutput(const QString &file) {
  QProcess tool;
  // FLIM_TOOLS_DIR is a string literal from the build, joined here with the tool's name at compile
  // time.
  tool.start(QStringLiteral(FLIM_TOOLS_DIR "/sdt-info"), {file});
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns one. A tool that does not finish leaves output that fails the caller's
  // comparison.
  EXPECT_TRUE(tool.waitForFinished(20000));
  return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// Writes the fixture and gives its path. Tests call it a second time with the same fixture and
// name to get the path of a file loaded earlier, so equal arguments must lead to an equal path.
QString Written(const SdtFixture &fixture, const std::string &name) {
  return QString::fromStdString(flim::test::WriteSdt(fixture, name));
}

TEST(FileInformation, ShowsWhatSdtInfoPrintsForTheViewedSetsFile) {
  FormHarness h;
  h.LoadSample(Ramp10ns(3), "three.sdt");
  h.Choose(h.form->mMaxCnt); // the report is of the file, whatever the window shows
  h.LoadReference(OnePixel(), false, "one.sdt");
  h.Choose(h.form->mFileInfo);
  ASSERT_TRUE(h.form->FileInfoDialog->isVisible());
  const QString sample = h.form->FileInfoDialog->Text();
  // Compares just the end of the text, since the dialog may put lines of its own before the tool's
  // output. The newline makes sure that the output starts on a fresh line.
  EXPECT_TRUE(sample.endsWith("\n" + SdtInfoOutput(Written(Ramp10ns(3), "three.sdt"))))
      << sample.toStdString();
  // Block 1 is the one loaded, so a line for block 3 shows that the report covers the file and not
  // just the loaded data.
  EXPECT_TRUE(sample.contains("block 3: ")) << sample.toStdString();
  h.Choose(h.form->mRef);
  h.Choose(h.form->mFileInfo);
  EXPECT_TRUE(h.form->FileInfoDialog->Text().endsWith("\n" + SdtInfoOutput(Written(OnePixel(), "one.sdt"))));
  // Opening the reports and switching the view has to leave the intensity mode and the maximum
  // shown with it as they were.
  EXPECT_TRUE(h.form->mMaxCnt->isChecked());
  EXPECT_EQ(h.form->LMaxInt->text(), QString::number(h.form->sampleSet->maxIntensity()));
  QTest::mouseClick(h.form->FileInfoDialog->CopyButton(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), h.form->FileInfoDialog->Text());
  h.form->FileInfoDialog->close();
}

TEST(FileInformation, IsOfferedOnlyWhileTheViewedSetHasAFile) {
  FormHarness h;
  // Opens the pop-up with a real right-click and reads the item's state while it is open, then
  // closes it again so that the next call starts from a closed menu.
  auto offered = [&] {
    QTest::mouseClick(h.form->DGImage->viewport(), Qt::RightButton, {}, h.CellCentre(1, 1));
    const bool enabled = h.form->mFileInfo->isEnabled();
    h.form->PopupMenu1->close();
    return enabled;
  };
  // A disabled widget gets no mouse events, so the grid is enabled by hand to reach the menu while
  // no set is loaded.
  h.form->DGImage->setEnabled(true); // the start grid, before any Load
  EXPECT_FALSE(offered());
  h.LoadSample(Ramp10ns());
  EXPECT_TRUE(offered());
  h.LoadBackground(Ramp10ns());
  h.dialogs.Accept(QString::fromStdString(flim::test::TestDir() + "/none.sdt"));
  QTest::mouseClick(h.form->Button3, Qt::LeftButton); // refused: the background set is now empty
  h.Choose(h.form->mBackg);
  EXPECT_FALSE(offered());
}

// A 20 x 20 image of one channel: the listed counts first, every other pixel `rest`.
SdtFixture Counts20x20(std::vector<std::uint16_t> first, std::uint16_t rest) {
  // Extends the list to all 400 pixels, so the lambda below can look up each pixel without a range
  // check. The lambda keeps its own copy of the list and does not depend on this function's local.
  first.resize(400, rest);
  return flim::test::ImageFixture(20, 20, 1,
                                  [first](int p, int) { return first[static_cast<std::size_t>(p)]; });
}

struct ContrastRow {
  std::string name;
  // Index into the list in ContrastItem; the two orders have to match.
  int item; // 0 full range, 1 brightest 0.5 % saturated, 2 square root
  std::vector<std::uint16_t> counts;
  std::uint16_t rest;
  // Expected colours follow from the lightness. In square root mode the counts 1, 4 and 9 under a
  // brightest of 16 give 1/4, 2/4 and 3/4 of 240, that is 60, 120 and 180. In full range 250 of
  // 1000 gives 60 as well.
  std::vector<std::pair<int, flim::ColourValue>> cells; // pixel, colour
};

QAction *ContrastItem(TFLIMForm &f, int item) {
  // Same order as ContrastRow::item: full range, saturated, square root.
  return std::vector<QAction *>{f.mFullRange, f.mSaturated, f.mSquareRoot}[static_cast<std::size_t>(item)];
}

class Contrast : public testing::TestWithParam<ContrastRow> {};

// The contrast is a matter of painting: cells change on the screen while the stored colours and
// the maximum shown stay. The sparse row is the edge case in which the third brightest of 400
// pixels is 0, and the one pixel with photons still has to come out white and the empty ones dark.
TEST_P(Contrast, RecoloursTheGridOnly) {
  FormHarness h;
  h.LoadSample(Counts20x20(GetParam().counts, GetParam().rest));
  // A selected cell has to keep the selection colour in each mode; cell (19, 19) is pixel 399,
  // which no row lists among its expected colours.
  h.ClickCell(19, 19);
  const flim::ColourMap colours = h.form->sampleColours;
  h.Choose(ContrastItem(*h.form, GetParam().item));
  // Checks all three items, so the chosen mode is ticked and the other two are not.
  for (int item = 0; item < 3; ++item)
    EXPECT_EQ(ContrastItem(*h.form, item)->isChecked(), item == GetParam().item);
  for (const auto &[pixel, colour] : GetParam().cells)
    EXPECT_EQ(h.CellColour(pixel % 20, pixel / 20), colour) << "pixel " << pixel;
  EXPECT_EQ(h.CellColour(19, 19), flim::SelectionColour);
  EXPECT_EQ(h.form->sampleColours, colours);
  EXPECT_EQ(h.form->LMaxInt->text(), QString::number(h.form->sampleSet->maxIntensity()));
  h.Choose(h.form->mFullRange);
  // Back at full range the cell is painted in the stored colour again, so the modes left nothing
  // behind.
  EXPECT_EQ(h.CellColour(2, 0), colours[2]);
}

// Lightness 60, 120, 180 and 240 give 0x43443C, 0x868877, 0xC3C4BB and 0xFFFFFF; 0 gives 0x010000.
INSTANTIATE_TEST_SUITE_P(
    Modes, Contrast,
    testing::Values(
        ContrastRow{"FullRange", 0, {1000, 250, 0}, 500, {{0, 0xFFFFFF}, {1, 0x43443C}, {2, 0x010000}}},
        // 2 of 400 pixels are the brightest 0.5 %: the third brightest, 8, is white.
        ContrastRow{"Saturated",
                    1,
                    {1000, 1000, 2, 4, 6},
                    8,
                    {{0, 0xFFFFFF}, {2, 0x43443C}, {3, 0x868877}, {4, 0xC3C4BB}, {5, 0xFFFFFF}}},
        ContrastRow{"SaturatedSparse", 1, {3}, 0, {{0, 0xFFFFFF}, {1, 0x010000}, {2, 0x010000}}},
        ContrastRow{"SquareRoot",
                    2,
                    {16, 1, 4, 9},
                    0,
                    {{0, 0xFFFFFF}, {1, 0x43443C}, {2, 0x868877}, {3, 0xC3C4BB}, {4, 0x010000}}}),
    [](const auto &info) { return info.param.name; });

std::vector<char> FileBytes(const std::string &path) {
  // Binary mode keeps line ends as they are, so files are compared byte for byte. A file that
  // cannot be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Contrast, SelectAndExportsGiveTheSameInEveryMode) {
  std::vector<std::vector<std::uint8_t>> masks;
  std::vector<std::vector<char>> exports;
  for (int item = 0; item < 3; ++item) {
    // A new window for each mode, so that no selection is carried over from the mode before.
    FormHarness h;
    h.LoadSample(Counts20x20({1000, 1000, 2, 4, 6, 700, 699}, 8));
    h.Choose(ContrastItem(*h.form, item));
    QTest::mouseClick(h.form->BitBtn6, Qt::LeftButton); // "Select" at 0.7
    masks.push_back(h.form->selectionMask);
    // One file per mode, so that an export that fails cannot be hidden by the file of an earlier
    // mode.
    const std::string path = flim::test::TestDir() + "/pixels" + std::to_string(item) + ".txt";
    h.dialogs.Accept(QString::fromStdString(path));
    QTest::mouseClick(h.form->BitBtn3, Qt::LeftButton);
    exports.push_back(FileBytes(path));
    // The threshold is 0.7 * 1000 = 700: the two pixels of 1000 and the one of 700 are selected,
    // and 699 is just below. A mode that changed the counts instead of the colours would move this
    // limit.
    EXPECT_EQ(h.form->LNum->text(), "3");
  }
  EXPECT_EQ(masks[1], masks[0]);
  EXPECT_EQ(masks[2], masks[0]);
  // Empty results would also be equal to each other, so the comparisons below need at least one
  // file with content.
  EXPECT_FALSE(exports[0].empty());
  EXPECT_EQ(exports[1], exports[0]);
  EXPECT_EQ(exports[2], exports[0]);
}

TEST(Contrast, ASingleCurveSetStaysUniformAndTheReferenceViewTakesTheMode) {
  FormHarness h;
  h.LoadSample(Counts20x20({16}, 0));
  h.LoadReference(Counts20x20({16, 1, 4, 9}, 0));
  h.Choose(h.form->mRef);
  h.Choose(h.form->mSquareRoot);
  // Pixel 2 counts 4 in the reference and 0 in the sample. The square root of 4 / 16 is one half,
  // lightness 120, so this colour can only come from the reference.
  EXPECT_EQ(h.CellColour(2, 0), 0x868877u);
  h.LoadBackground(flim::test::CurveFixture({1, 2, 3}));
  h.Choose(h.form->mBackg);
  // A set of one curve has no intensities to compare between cells, so the uniform colour stays
  // although square root is still chosen.
  EXPECT_EQ(h.CellColour(2, 0), flim::UniformColour);
}

// Drag events hold a plain pointer to this data, so the caller has to keep the result until the
// drop is over. A temporary passed straight to DragAndDrop lives long enough.
std::unique_ptr<QMimeData> Files(const QList<QUrl> &urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

// A drag entering a widget, then its drop; answers whether the drag was taken.
bool DragAndDrop(QWidget *target, const QMimeData &data) {
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // Qt offers a drop just where the drag was accepted, so a refused drag ends here without a drop
  // event.
  if (!enter.isAccepted())
    return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // Runs whatever the drop left waiting in the event loop, so that callers see the finished
  // result.
  QApplication::processEvents();
  return drop.isAccepted();
}

struct DropRow {
  std::string name;
  bool onField; // dropped on the sample file name field rather than the window
};

class Drop : public testing::TestWithParam<DropRow> {};

QWidget *DropTarget(TFLIMForm &f, bool onField) {
  // The field is a child of the window with its own handling of drops, hence a case apart from the
  // bare window area.
  return onField ? static_cast<QWidget *>(f.Edit1) : f.centralWidget();
}

TEST_P(Drop, AGoodFileLoadsAsTheSampleAsLoadWould) {
  FormHarness h;
  // An image of another size is loaded first, so that the pixel count, the grid, the selection and
  // the caption all have an old value to lose.
  h.LoadSample(Image(8), "first.sdt");
  h.Choose(h.form->mMaxCnt);
  h.ClickCell(1, 1);
  const QString path = Written(Ramp10ns(), "dropped.sdt");
  // Loading the first sample may have opened dialogs already, so the test compares with the number
  // before the drop and not with zero.
  const std::size_t dialogs = h.dialogs.dialogs.size();
  ASSERT_TRUE(DragAndDrop(DropTarget(*h.form, GetParam().onField), *Files({QUrl::fromLocalFile(path)})));
  EXPECT_EQ(h.dialogs.dialogs.size(), dialogs) << "no file dialog";
  EXPECT_TRUE(h.dialogs.boxes.empty());
  EXPECT_EQ(h.form->Edit1->text(), path);
  EXPECT_EQ(h.form->windowTitle(), "FLIM - dropped.sdt");
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 16);
  EXPECT_EQ(h.form->DGImage->ColCount(), 4);
  EXPECT_EQ(h.form->selectedCount, 0);
  // Maximum count was chosen before the drop; the load goes back to the photon sum, and the
  // brightest pixel shows 8 * 15 + 28 = 148.
  EXPECT_TRUE(h.form->mIntegr->isChecked());
  EXPECT_EQ(h.form->LMaxInt->text(), "148");
  EXPECT_EQ(h.form->OpenDialog1->fileName(), path);
}

TEST_P(Drop, ABrokenFileIsRefusedAsLoadRefusesIt) {
  FormHarness h;
  h.LoadSample(Image(8), "first.sdt");
  h.ClickCell(1, 1);
  std::vector<std::uint8_t> bytes = flim::test::SdtBytes(Ramp10ns());
  bytes.resize(bytes.size() - 20); // the data block runs past the end of the file
  const QString path = QString::fromStdString(flim::test::WriteFile(bytes, "broken.sdt"));
  // The drag is accepted even though the file is broken: its content is judged when it is loaded,
  // not while it is dragged.
  ASSERT_TRUE(DragAndDrop(DropTarget(*h.form, GetParam().onField), *Files({QUrl::fromLocalFile(path)})));
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_EQ(h.dialogs.boxes[0].text, "File open error!!!");
  EXPECT_EQ(h.dialogs.boxes[0].title, "Error!!!");
  // The name field shows the refused path, while the set of 64 pixels, its one selected cell and
  // the caption remain those of the first file.
  EXPECT_EQ(h.form->Edit1->text(), path);
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 64);
  EXPECT_EQ(h.form->selectedCount, 1);
  EXPECT_EQ(h.form->windowTitle(), "FLIM - first.sdt");
}

INSTANTIATE_TEST_SUITE_P(Targets, Drop,
                         testing::Values(DropRow{"OnTheWindow", false}, DropRow{"OnAField", true}),
                         [](const auto &info) { return info.param.name; });

TEST(Drop, OnlyASingleLocalFileIsTaken) {
  FormHarness h;
  const QUrl file = QUrl::fromLocalFile(Written(Ramp10ns(), "a.sdt"));
  // Three things the window has to turn down: two files at once, a URL that is not a local file,
  // and plain text.
  EXPECT_FALSE(DragAndDrop(h.form->centralWidget(), *Files({file, file})));
  EXPECT_FALSE(DragAndDrop(h.form->centralWidget(), *Files({QUrl("https://example.org/a.sdt")})));
  auto text = std::make_unique<QMimeData>();
  text->setText("0.5");
  EXPECT_FALSE(DragAndDrop(h.form->centralWidget(), *text));
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 0);
}

// What "Save image..." wrote, chosen with the filter of the given index.
void SaveImage(FormHarness &h, const std::string &path, int filter) {
  // The dialog opens while the menu action runs, so the answer has to be queued first. Filter 1
  // stands for PNG and 2 for TIFF, in the order of the dialog's filter string.
  h.dialogs.Accept(QString::fromStdString(path), filter);
  h.Choose(h.form->mSaveImage);
}

flim::ColourValue ColourOf(QRgb pixel) {
  // A ColourValue holds red in the lowest byte and blue in the third. Red 0x3C, green 0x44 and
  // blue 0x43 become 0x43443C.
  return static_cast<flim::ColourValue>(qRed(pixel) | qGreen(pixel) << 8 | qBlue(pixel) << 16);
}

TEST(SaveImage, APngHoldsOnePixelPerCellInThePaintedColours) {
  FormHarness h;
  h.LoadSample(Ramp4x4());
  h.ClickCell(1, 2);
  h.ClickCell(3, 0);
  h.Choose(h.form->mZoomIn); // the picture keeps a pixel per cell at any zoom
  const std::string path = flim::test::TestDir() + "/grid.png";
  SaveImage(h, path, 1);
  EXPECT_TRUE(h.dialogs.boxes.empty());
  EXPECT_EQ(h.dialogs.dialogs.back().state.title, "Save image");
  EXPECT_EQ(h.dialogs.dialogs.back().state.filter, "PNG image|*.png|TIFF intensity map|*.tif");
  const QImage image(QString::fromStdString(path), "PNG");
  // Stops here if the size is wrong or the file could not be read, because the pixels below would
  // then lie outside the image.
  ASSERT_EQ(image.size(), QSize(4, 4));
  for (int p = 0; p < 16; ++p)
    EXPECT_EQ(ColourOf(image.pixel(p % 4, p / 4)), h.form->sampleColours[static_cast<std::size_t>(p)]) << p;
  EXPECT_EQ(ColourOf(image.pixel(1, 2)), flim::SelectionColour);
  // The loop above compares with the form's own colours; these two checks tie the selected cells
  // to the fixed selection colour, so an error common to both sides would be noticed.
  EXPECT_EQ(ColourOf(image.pixel(3, 0)), flim::SelectionColour);
}

TEST(SaveImage, APngShowsTheContrastAndTheViewChosen) {
  FormHarness h;
  h.LoadSample(Counts20x20({16, 1, 4, 9}, 0));
  h.LoadBackground(flim::test::CurveFixture({1, 2, 3}));
  h.Choose(h.form->mSquareRoot);
  const std::string path = flim::test::TestDir() + "/root.png";
  SaveImage(h, path, 1);
  const QImage root(QString::fromStdString(path), "PNG");
  ASSERT_EQ(root.size(), QSize(20, 20));
  // Pixel 1 counts 1 of at most 16: the root gives 1/4, lightness 60. Pixel 3 counts 9 and gives
  // 3/4, lightness 180.
  EXPECT_EQ(ColourOf(root.pixel(1, 0)), 0x43443Cu);
  EXPECT_EQ(ColourOf(root.pixel(3, 0)), 0xC3C4BBu);
  h.Choose(h.form->mBackg);
  SaveImage(h, path, 1);
  // The background is a single curve, so the picture, saved over the same file, has the uniform
  // colour even far from the first cell.
  EXPECT_EQ(ColourOf(QImage(QString::fromStdString(path), "PNG").pixel(7, 7)), flim::UniformColour);
}

struct TiffImage {
  // Everything starts at zero, so a file that cannot be opened or lacks a tag gives values that
  // the test's expectations reject.
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, format = 0, samples = 0;
  std::vector<std::uint32_t> values;
};

TiffImage ReadTiff(const std::string &path) {
  TiffImage image;
  TIFF *tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff)
    return image;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.height);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &image.bits);
  // Sample format and samples per pixel may be left out of a TIFF; the defaulted call then gives
  // the standard's value, where TIFFGetField would leave the zero.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &image.format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &image.samples);
  std::vector<std::uint32_t> line(image.width);
  // The line buffer holds 32-bit values, so rows are read only if the file says it has that depth.
  // Otherwise the values stay empty.
  for (std::uint32_t r = 0; r < image.height && image.bits == 32; ++r) {
    // libtiff returns 1 for a row that was read. After an error the list stays short, which the
    // comparison of the values shows.
    if (TIFFReadScanline(tiff, line.data(), r) != 1)
      break;
    image.values.insert(image.values.end(), line.begin(), line.end());
  }
  TIFFClose(tiff);
  return image;
}

TEST(SaveImage, ATiffHoldsTheViewedSetsIntensitiesTrue) {
  FormHarness h;
  // Photon sums beyond 16 bits: 8 channels of up to 60000 counts.
  h.LoadSample(flim::test::ImageFixture(
      3, 3, 8, [](int p, int c) { return static_cast<std::uint16_t>(c == 2 ? 60000 - p : p * 10 + c); }));
  // Channel 2 holds the maximum of every pixel, 60000 - p, which falls by one from pixel to pixel.
  // A row or column in the wrong order would break the sequence.
  h.Choose(h.form->mMaxCnt);
  h.Choose(h.form->mSquareRoot); // display only: the TIFF keeps the true values
  const std::string path = flim::test::TestDir() + "/peaks.tif";
  SaveImage(h, path, 2);
  EXPECT_TRUE(h.dialogs.boxes.empty());
  const TiffImage peaks = ReadTiff(path);
  EXPECT_EQ(peaks.width, 3u);
  EXPECT_EQ(peaks.height, 3u);
  EXPECT_EQ(peaks.bits, 32);
  EXPECT_EQ(peaks.samples, 1);
  EXPECT_EQ(peaks.format, SAMPLEFORMAT_UINT);
  EXPECT_EQ(peaks.values,
            (std::vector<std::uint32_t>{60000, 59999, 59998, 59997, 59996, 59995, 59994, 59993, 59992}));
  h.Choose(h.form->mIntegr);
  SaveImage(h, path, 2);
  const TiffImage sums = ReadTiff(path);
  // Makes sure there are nine values before they are read by index.
  ASSERT_EQ(sums.values.size(), 9u);
  for (std::uint32_t p = 0; p < 9; ++p)
    EXPECT_EQ(sums.values[p], 60000 - p + 7 * p * 10 + (0 + 1 + 3 + 4 + 5 + 6 + 7)) << p;
}

struct FailRow {
  std::string name;
  int filter;
};

class SaveImageFailure : public testing::TestWithParam<FailRow> {};

TEST_P(SaveImageFailure, IsReportedAsTheExportsReportIt) {
  FormHarness h;
  h.LoadSample(Ramp4x4());
  // The folder does not exist, so both writers fail when they open the file. The path has no
  // extension, and the message has to quote it just as it was chosen.
  const std::string path = flim::test::TestDir() + "/no such folder/picture";
  SaveImage(h, path, GetParam().filter);
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_EQ(h.dialogs.boxes[0].title, "Error!!!");
  EXPECT_EQ(h.dialogs.boxes[0].text,
            QString::fromStdString("Cannot write the file \"" + path + "\": No such file or directory!!!"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveImageFailure, testing::Values(FailRow{"Png", 1}, FailRow{"Tiff", 2}),
                         [](const auto &info) { return info.param.name; });

TEST(SaveImage, ACancelledDialogWritesNothing) {
  FormHarness h;
  h.LoadSample(Ramp4x4());
  h.dialogs.Cancel();
  h.Choose(h.form->mSaveImage);
  EXPECT_TRUE(h.dialogs.boxes.empty());
  // The queued cancel has been used up, so the dialog did open; a menu item that did nothing would
  // leave the answer in the list.
  EXPECT_TRUE(h.dialogs.answers.empty());
}

// 256 x 256 pixels of 128 channels: 16 MiB of counts, of which the reader reports every 4 MiB.
SdtFixture LargeSample() {
  return flim::test::ImageFixture(256, 256, 128,
                                  [](int p, int c) { return static_cast<std::uint16_t>((p + c) % 7); });
}

QProgressDialog *ProgressOf(TFLIMForm &f) {
  // Found by object name among the form's children. Null means that the dialog does not exist,
  // which is stronger than being hidden.
  return f.findChild<QProgressDialog *>("BusyProgress");
}

// Watches the event loop while a Load runs: what the window showed then, and a cancel on request.
struct LoadWatch {
  explicit LoadWatch(TFLIMForm &f, bool cancel) : form(f) {
    // A timer of interval 0 fires on each pass of the event loop, so these rounds happen during a
    // load just as far as the load itself handles events.
    QObject::connect(&timer, &QTimer::timeout, [this, cancel] {
      ++rounds;
      QProgressDialog *progress = ProgressOf(form);
      // Rounds before the dialog appears or after it has gone are counted but record nothing else.
      if (!progress)
        return;
      // Once seen, the flag stays set, because by the time the test looks at it the dialog is
      // gone.
      shown = shown || progress->isVisible();
      busy = busy ||
             (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
      // Updated only while the dialog exists, so paints after the load do not enter the number.
      paintsDuring = counter.paints;
      if (cancel)
        progress->cancel();
    });
    timer.start(0);
    // A repaint waiting for the event loop when the Load starts.
    form.DGImage->viewport()->update();
  }
  // Has to come before the counter, which uses it: members are initialised in the order of their
  // declaration.
  TFLIMForm &form;
  QTimer timer;
  PaintCounter counter{form.DGImage->viewport()};
  int rounds = 0;
  bool shown = false;
  bool busy = false;
  int paintsDuring = 0;
};

// A cancelled load has to leave no trace: set, grid, file name, caption, status line and intensity
// mode stay those of the earlier file, and no error box appears.
TEST(LongLoad, CancellingKeepsTheSetLoadedBefore) {
  FormHarness h;
  h.LoadSample(Ramp10ns(), "ramp.sdt");
  h.Choose(h.form->mMaxCnt);
  const QString status = h.form->StatusSample->text();
  // Without a delay the cursor and the progress dialog come up at the first chance, so the test
  // does not depend on how fast the file is read.
  h.form->loadFeedbackDelay = std::chrono::milliseconds(0);
  {
    LoadWatch watch(*h.form, true);
    h.LoadSample(LargeSample(), "large.sdt");
    EXPECT_TRUE(watch.shown);
    EXPECT_TRUE(watch.busy);
    EXPECT_GT(watch.paintsDuring, 0) << "the window repaints while the file loads";
  }
  EXPECT_TRUE(h.dialogs.boxes.empty());
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 16);
  EXPECT_EQ(h.form->DGImage->ColCount(), 4);
  EXPECT_EQ(h.form->Edit1->text(), Written(Ramp10ns(), "ramp.sdt"));
  EXPECT_EQ(h.form->windowTitle(), "FLIM - ramp.sdt");
  EXPECT_EQ(h.form->StatusSample->text(), status);
  EXPECT_TRUE(h.form->mMaxCnt->isChecked());
  EXPECT_FALSE(h.form->mIntegr->isChecked());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The dialog must be destroyed and the override cursor taken back, also when the load ends
  // early. A cursor left behind would stay for the whole application.
  EXPECT_EQ(ProgressOf(*h.form), nullptr);
}

TEST(LongLoad, CancellingABackgroundLoadKeepsTheBackgroundSet) {
  FormHarness h;
  h.LoadSample(Ramp10ns());
  h.LoadBackground(Ramp10ns(), "bg.sdt");
  h.form->loadFeedbackDelay = std::chrono::milliseconds(0);
  {
    LoadWatch watch(*h.form, true);
    h.LoadBackground(LargeSample(), "large.sdt");
    EXPECT_TRUE(watch.shown);
  }
  EXPECT_TRUE(h.dialogs.boxes.empty());
  EXPECT_EQ(h.form->backgroundSet->pixelCount(), 16);
  // The field had taken the new path for the load, and the cancel has to bring back that of the
  // set that was kept.
  EXPECT_EQ(h.form->Edit3->text(), Written(Ramp10ns(), "bg.sdt"));
}

TEST(LongLoad, AFinishedLoadTakesItsCursorAndDialogAway) {
  FormHarness h;
  h.form->loadFeedbackDelay = std::chrono::milliseconds(0);
  {
    // Watches without cancelling, so the load runs to its end with the feedback shown.
    LoadWatch watch(*h.form, false);
    h.LoadSample(LargeSample(), "large.sdt");
    EXPECT_TRUE(watch.shown);
    EXPECT_TRUE(watch.busy);
  }
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 65536);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(ProgressOf(*h.form), nullptr);
}

TEST(LongLoad, ALoadWithinTheDelayShowsNothingAndRunsNoEvents) {
  FormHarness h;
  // A minute is far longer than the load takes, so the time for showing feedback does not come.
  h.form->loadFeedbackDelay = std::chrono::milliseconds(60000);
  // Set to cancel, so a dialog that did appear would also break the pixel count at the end.
  LoadWatch watch(*h.form, true);
  const int before = watch.rounds;
  h.dialogs.Accept(Written(LargeSample(), "large.sdt"));
  // Calls the handler directly instead of sending a click, so a round counted after this point
  // comes from the load and not from the test's own event handling.
  h.form->Button1Click();
  EXPECT_EQ(watch.rounds, before) << "no event was handled during the load";
  EXPECT_FALSE(watch.shown);
  EXPECT_EQ(h.form->sampleSet->pixelCount(), 65536);
}

// Three blocks: the 4 x 4 ramp, the same image 100 counts brighter, and a 2 x 2 image of 16 channels
// of 5 counts each, stored as ZIP.
SdtFixture ThreeBlocks() {
  SdtFixture f = Ramp10ns();
  SdtFixture brighter =
      flim::test::ImageFixture(4, 4, 8, [](int p, int c) { return static_cast<std::uint16_t>(p + c + 100); });
  brighter.timeRange = 10e-9f;
  SdtFixture small = flim::test::ImageFixture(2, 2, 16, [](int, int) { return std::uint16_t{5}; });
  small.timeRange = 4e-9f;
  small.zip = true;
  // These follow the ramp as blocks 2 and 3. Block 2 holds 1408 + 16 * 8 * 100 = 14208 photons and
  // block 3 holds 4 * 16 * 5 = 320.
  f.moreBlocks = {brighter, small};
  return f;
}

// The lines of the Block submenu as the pop-up shows them, and whether it can be opened.
struct BlockMenu {
  QStringList lines;
  // Number of the ticked line, counted from 1 like the blocks; 0 if none is ticked.
  int checked = 0;
  bool enabled = false;
};

BlockMenu OpenBlockMenu(FormHarness &h) {
  // The point (1, 1) lies in the first cell, which exists for every block size.
  QTest::mouseClick(h.form->DGImage->viewport(), Qt::RightButton, {}, QPoint(1, 1));
  BlockMenu menu;
  menu.enabled = h.form->mBlock->isEnabled();
  for (QAction *item : h.form->mBlock->actions()) {
    menu.lines << item->text();
    if (item->isChecked())
      menu.checked = static_cast<int>(menu.lines.size());
  }
  h.form->PopupMenu1->close();
  QApplication::processEvents();
  return menu;
}

void ChooseBlock(FormHarness &h, int block) {
  OpenBlockMenu(h);
  // Blocks count from 1 and actions from 0. The entry is triggered after the pop-up has closed, so
  // the submenu has to keep its entries beyond that.
  h.form->mBlock->actions().at(block - 1)->trigger();
}

TEST(BlockMenu, ListsTheBlocksOfTheViewedSetsFile) {
  FormHarness h;
  h.LoadSample(ThreeBlocks(), "three.sdt");
  BlockMenu menu = OpenBlockMenu(h);
  EXPECT_TRUE(menu.enabled);
  EXPECT_EQ(menu.checked, 1);
  // The ZIP block's photons are known once it has been loaded.
  EXPECT_EQ(menu.lines,
            (QStringList{"Block 1: 4 x 4, 8 channels, 1408 photons",
                         "Block 2: 4 x 4, 8 channels, 14208 photons", "Block 3: 2 x 2, 16 channels"}));
  ChooseBlock(h, 3);
  menu = OpenBlockMenu(h);
  EXPECT_EQ(menu.checked, 3);
  // Having been loaded, the ZIP block now tells its photons: 2 * 2 pixels of 16 channels of 5
  // counts.
  EXPECT_EQ(menu.lines.value(2), "Block 3: 2 x 2, 16 channels, 320 photons");
  h.LoadReference(Ramp10ns(), false, "one.sdt");
  h.Choose(h.form->mRef);
  menu = OpenBlockMenu(h);
  EXPECT_FALSE(menu.enabled) << "a file of one block";
  EXPECT_EQ(menu.lines, (QStringList{"Block 1: 4 x 4, 8 channels, 1408 photons"}));
}

TEST(BlockMenu, ABlockOfTheSameSizeKeepsTheSelection) {
  FormHarness h;
  h.LoadSample(ThreeBlocks(), "three.sdt");
  h.ClickCell(1, 2);
  h.ClickCell(3, 3);
  const std::vector<std::uint8_t> mask = h.form->selectionMask;
  h.Choose(h.form->mMaxCnt);
  // Block 2 has the same 4 x 4 pixels, so the mask still fits and the two cells stay selected,
  // while the intensity goes back to the photon sum.
  ChooseBlock(h, 2);
  EXPECT_EQ(h.form->sampleSet->block(), 2);
  EXPECT_EQ(h.form->selectionMask, mask);
  EXPECT_EQ(h.form->selectedCount, 2);
  EXPECT_EQ(h.form->LNum->text(), "2");
  EXPECT_TRUE(h.form->mIntegr->isChecked()) << "as a Load";
  EXPECT_EQ(h.form->LMaxInt->text(), QString::number(8 * 15 + 28 + 800));
  EXPECT_EQ(h.CellColour(1, 2), flim::SelectionColour);
  // Each of the 8 channels counts 100 more, so pixel 0 has 28 + 800 = 828 and the brightest pixel
  // 148 + 800 = 948. The colours have to be calculated anew from the new block.
  EXPECT_EQ(h.form->sampleColours[0], flim::IntensityColour(828, 948));
  EXPECT_TRUE(h.form->StatusSample->text().contains("block 2 of 3"))
      << h.form->StatusSample->text().toStdString();
  ChooseBlock(h, 3);
  EXPECT_EQ(h.form->sampleSet->block(), 3);
  EXPECT_EQ(h.form->DGImage->ColCount(), 2);
  EXPECT_EQ(h.form->selectedCount, 0);
  // With 2 x 2 pixels the old mask no longer fits; it is replaced by four empty entries.
  EXPECT_EQ(h.form->selectionMask, std::vector<std::uint8_t>(4, 0));
}

TEST(BlockMenu, ChoosesTheBlockOfTheReferenceAndTheBackgroundSet) {
  FormHarness h;
  h.LoadSample(Ramp10ns());
  h.ClickCell(0, 0);
  h.LoadReference(ThreeBlocks(), false, "ref.sdt");
  h.LoadBackground(ThreeBlocks(), "bg.sdt");
  h.Choose(h.form->mRef);
  // The menu acts on the viewed set. The background comes from an equal file, yet stays at block 1
  // while the reference goes to block 3.
  ChooseBlock(h, 3);
  EXPECT_EQ(h.form->referenceSet->block(), 3);
  EXPECT_EQ(h.form->referenceColours->size(), 4u);
  EXPECT_EQ(h.form->backgroundSet->block(), 1);
  h.Choose(h.form->mBackg);
  ChooseBlock(h, 2);
  EXPECT_EQ(h.form->backgroundSet->block(), 2);
  // Cell (0, 0) is selected in the sample, but the background view paints its own colour there;
  // the selection itself is kept, as the count below shows.
  EXPECT_EQ(h.CellColour(0, 0), h.form->backgroundColours->at(0));
  EXPECT_EQ(h.form->sampleSet->block(), 1);
  EXPECT_EQ(h.form->selectedCount, 1);
  EXPECT_TRUE(h.dialogs.boxes.empty());
}

TEST(RefusedLoad, TheBoxKeepsItsMessageAndGivesTheReadersReason) {
  FormHarness h;
  std::vector<std::uint8_t> bytes = flim::test::SdtBytes(Ramp10ns());
  bytes.resize(bytes.size() - 20);
  const std::string path = flim::test::WriteFile(bytes, "broken.sdt");
  // Reads the same broken file without the window, so the test takes the reason from the reader
  // and does not have to repeat its wording.
  CFlimImage probe;
  ASSERT_FALSE(probe.LoadSdt(path.c_str()));
  // An empty reason would also match a box without any detail, so it is ruled out first.
  ASSERT_FALSE(probe.loadError().empty());
  h.LoadSample(Ramp10ns());
  h.LoadReference(Ramp10ns());
  h.LoadBackground(Ramp10ns());
  // All three sets hold data by now, so each button goes through a refusal that has something to
  // keep.
  for (QPushButton *load : {h.form->Button1, h.form->Button2, h.form->Button3}) {
    h.dialogs.Accept(QString::fromStdString(path));
    QTest::mouseClick(load, Qt::LeftButton);
  }
  ASSERT_EQ(h.dialogs.boxes.size(), 3u);
  for (const auto &box : h.dialogs.boxes) {
    EXPECT_EQ(box.text, "File open error!!!");
    EXPECT_EQ(box.title, "Error!!!");
    EXPECT_EQ(box.detail, QString::fromStdString(probe.loadError()));
  }
}

} // namespace
