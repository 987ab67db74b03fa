// The image seen whole in the main window: a sample of another size opens where it is all in view,
// the zoom in the status line, and clicks and shapes below one pixel a cell.
#include "platform/DrawGrid.h"
#include "support/ui/FormHarness.h"
#include "view/ColourMap.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using flim::Zoom;
using flim::test::FormHarness;
using Cell = std::pair<int, int>;

// Dim pixels but for a bright first one, so that a selected pixel is the brightest of any block.
flim::test::SdtFixture Image(int side) {
  // All 4 channels of pixel 0 hold 1000 counts and those of the others 10, so the sums are 4000
  // and 40.
  return flim::test::ImageFixture(side, side, 4,
                                  [](int p, int) { return static_cast<std::uint16_t>(p == 0 ? 1000 : 10); });
}

// Screen pixels first, then cells: {1, 2} gives "1:2" and {6, 1} gives "6:1". Used in failure
// messages only.
std::string ZoomName(Zoom zoom) {
  return std::to_string(zoom.pixels) + ":" + std::to_string(zoom.cells);
}

// Every cell in view: no scroll bars, the image's far corner inside the viewport.
void ExpectWhole(flim::DrawGrid &grid) {
  EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
  // Column and row counts are one past the last indexes, so this point is the outer edge of the
  // last cell and not its near corner.
  const QPointF corner = grid.ViewportPointOf(QPointF(grid.ColCount(), grid.RowCount()));
  EXPECT_LE(corner.x(), grid.viewport()->width());
  EXPECT_LE(corner.y(), grid.viewport()->height());
}

// One sequence of loads: an optional first sample, a zoom set by hand, a second sample, and the
// zoom expected after it.
struct SizeRow {
  std::string name;
  int first; // 0: no sample before, the grid as it starts (64 x 64 at 6 pixels a cell)
  Zoom zoom; // set before the second Load
  int second;
  Zoom opens;
};

class NewSampleSize : public testing::TestWithParam<SizeRow> {};

// The grid's view is 384 x 384.
TEST_P(NewSampleSize, OpensAtFitUnlessItIsWholeAtThePresentZoom) {
  FormHarness h;
  flim::DrawGrid &grid = *h.form->DGImage;
  if (GetParam().first > 0)
    h.LoadSample(Image(GetParam().first), "first.sdt");
  // Set after the first load, since a load may change the zoom itself.
  grid.SetZoom(GetParam().zoom);
  h.LoadSample(Image(GetParam().second), "second.sdt");
  QApplication::processEvents();
  EXPECT_EQ(grid.CurrentZoom(), GetParam().opens) << ZoomName(grid.CurrentZoom());
  // A sample of the same size keeps its zoom even where it is not whole: 100 cells at 32 pixels
  // take 3200 of the view's 384. Only the other rows promise the whole image.
  if (GetParam().opens != GetParam().zoom || GetParam().first != GetParam().second)
    ExpectWhole(grid);
}

// The expected zooms follow from the view of 384. 512 cells need 1:2 (256 pixels), 1000 need 1:3
// (about 334, where 1:2 would take 500), and 100 fit at 3 pixels (300) but not at 4 (400). 64
// cells at 6 pixels take exactly 384 and still count as whole, while at 12 they take 768 and the
// grid goes back to 6. 700 cells at 1:2 take 350, so that zoom is kept although the size changed.
INSTANTIATE_TEST_SUITE_P(Rows, NewSampleSize,
                         testing::Values(SizeRow{"OnePixelAt32Then512", 1, {32, 1}, 512, {1, 2}},
                                         SizeRow{"OnePixelAt32Then100", 1, {32, 1}, 100, {3, 1}},
                                         SizeRow{"StartThen100", 0, {6, 1}, 100, {3, 1}},
                                         SizeRow{"StartThen1000", 0, {6, 1}, 1000, {1, 3}},
                                         SizeRow{"SmallerIsWholeAtSix", 64, {6, 1}, 32, {6, 1}},
                                         SizeRow{"LargerIsWholeAtSix", 32, {6, 1}, 64, {6, 1}},
                                         SizeRow{"LargerIsWholeAtAHalf", 64, {1, 2}, 700, {1, 2}},
                                         SizeRow{"LargerNotWholeAtTwelve", 32, {12, 1}, 64, {6, 1}},
                                         SizeRow{"SameSizeKeepsItsZoom", 100, {32, 1}, 100, {32, 1}},
                                         SizeRow{"SameSizeBelowOne", 512, {1, 16}, 512, {1, 16}}),
                         [](const auto &info) { return info.param.name; });

// Turns the wheel with Ctrl held. The delta is in eighths of a degree, 120 for one notch of a
// common mouse; positive turns away from the user.
void Wheel(flim::DrawGrid &grid, int delta) {
  const QPoint at(50, 50);
  QWheelEvent event(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid.viewport(), &event);
}

// Without the label it returns a text that matches no expected zoom, so the test fails with a
// readable message instead of following a null pointer.
QString ZoomShown(TFLIMForm &form) {
  auto *label = form.findChild<QLabel *>("StatusZoom");
  return label ? label->text() : QString("(no StatusZoom)");
}

// One way of zooming and the status text it must leave behind, starting from 1:2.
struct StatusRow {
  std::string name;
  std::function<void(TFLIMForm &)> zoom;
  QString shown;
};

class ZoomInStatusLine : public testing::TestWithParam<StatusRow> {};

// After a 512 x 512 sample opened at 1:2, by every way of zooming.
TEST_P(ZoomInStatusLine, SaysTheZoomAfterEachChange) {
  FormHarness h;
  h.LoadSample(Image(512));
  QApplication::processEvents(); // the label follows once the zoom's own repaint is done
  ASSERT_EQ(ZoomShown(*h.form), "Zoom 1:2");
  GetParam().zoom(*h.form);
  QApplication::processEvents();
  EXPECT_EQ(ZoomShown(*h.form), GetParam().shown);
  EXPECT_TRUE(h.form->statusBar()->isAncestorOf(h.form->findChild<QLabel *>("StatusZoom")));
}

// From 1:2 one step out is 1:3 and one step in is one pixel a cell, where the wording changes from
// a ratio to pixels. A delta of -240 is two notches and so two steps, to 1:4. The last row steps
// in twice, so that fitting has something to undo.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoomInStatusLine,
    testing::Values(StatusRow{"MenuOut", [](TFLIMForm &f) { f.mZoomOut->trigger(); }, "Zoom 1:3"},
                    StatusRow{"MenuIn", [](TFLIMForm &f) { f.mZoomIn->trigger(); }, "1 px a cell"},
                    StatusRow{"Normal", [](TFLIMForm &f) { f.mZoomNormal->trigger(); }, "6 px a cell"},
                    StatusRow{"CtrlWheelAway", [](TFLIMForm &f) { Wheel(*f.DGImage, 120); }, "1 px a cell"},
                    StatusRow{"CtrlWheelBack", [](TFLIMForm &f) { Wheel(*f.DGImage, -240); }, "Zoom 1:4"},
                    StatusRow{"FitAfterSteps",
                              [](TFLIMForm &f) {
                                f.mZoomIn->trigger();
                                f.mZoomIn->trigger();
                                f.mZoomFit->trigger();
                              },
                              "Zoom 1:2"}),
    [](const auto &info) { return info.param.name; });

// Mouse events at points between whole pixels, as a fine pointer gives them.
void Send(flim::DrawGrid &grid, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
  // button is the one that caused the event and buttons are those held down after it. A release
  // therefore passes NoButton as the second, and a move passes it as the first.
  QMouseEvent event(type, at, grid.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &event);
}

// Half a cell is added to reach the centre. Below one pixel a cell the result falls between whole
// pixels, which is why it stays a QPointF.
QPointF MiddleOf(flim::DrawGrid &grid, Cell cell) {
  return grid.ViewportPointOf(QPointF(cell.first + 0.5, cell.second + 0.5));
}

// Pending repaints run first, so that the picture shows the latest state. Rounding down gives the
// pixel that contains the point: 50.75 lies in pixel 50, while rounding to nearest would read
// pixel 51.
QRgb ShownAt(flim::DrawGrid &grid, QPointF at) {
  QApplication::processEvents();
  return grid.viewport()->grab().toImage().pixel(static_cast<int>(std::floor(at.x())),
                                                 static_cast<int>(std::floor(at.y())));
}

// A ColourValue keeps red in its lowest byte and blue in its third, the reverse of QRgb: 0x0000FF
// is pure red here.
QRgb Rgb(flim::ColourValue colour) {
  return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

struct ClickRow {
  std::string name;
  // Cells along one side of a screen pixel: 2 means zoom 1:2, where a pixel stands for 2 x 2
  // cells.
  int cells;
  Cell cell;
};

class ClickBelowOne : public testing::TestWithParam<ClickRow> {};

// A pixel stands for several cells here, yet a click must change only the one under the exact
// mouse point. A second click at the same point must take the selection back, in the mask and on
// the screen.
TEST_P(ClickBelowOne, TogglesTheOneCellUnderTheMouse) {
  FormHarness h;
  h.LoadSample(Image(512));
  flim::DrawGrid &grid = *h.form->DGImage;
  grid.SetZoom({1, GetParam().cells});
  const auto [column, row] = GetParam().cell;
  const QPointF at = MiddleOf(grid, GetParam().cell);
  // The mask is stored row by row: cell (100, 60) is at 60 x 512 + 100 = 30820.
  const std::size_t index = static_cast<std::size_t>(row) * 512 + static_cast<std::size_t>(column);
  // Taken before the first click, to compare with the colour after the second.
  const QRgb dim = ShownAt(grid, at);
  Send(grid, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(grid, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  // The whole mask is compared, so a neighbour selected from the same block would fail the test
  // too.
  std::vector<std::uint8_t> expected(512 * 512, 0);
  expected[index] = 1;
  EXPECT_EQ(h.form->selectionMask, expected);
  EXPECT_EQ(h.form->LX->text(), QString::number(column));
  EXPECT_EQ(h.form->LY->text(), QString::number(row));
  // One selected cell is enough to colour the pixel, although the rest of its block is not
  // selected.
  EXPECT_EQ(ShownAt(grid, at), Rgb(flim::SelectionColour));
  Send(grid, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(grid, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(h.form->selectedCount, 0);
  EXPECT_EQ(ShownAt(grid, at), dim);
}

// The rows cover different places within a block. At 1:2, 100 and 60 are the first of their pairs,
// 101 and 61 the second. At 1:3, 301 = 3 x 100 + 1 is in the middle and 302 at the end. 511 = 3 x
// 170 + 1 lies in a last block cut short by the image's edge, which holds only 510 and 511.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClickBelowOne,
    testing::Values(ClickRow{"HalfEven", 2, {100, 60}}, ClickRow{"HalfOdd", 2, {101, 61}},
                    ClickRow{"HalfLast", 2, {511, 511}}, ClickRow{"ThirdMiddleOfBlock", 3, {301, 157}},
                    ClickRow{"ThirdEndOfBlock", 3, {302, 2}}, ClickRow{"ThirdLast", 3, {511, 511}}),
    [](const auto &info) { return info.param.name; });

class RectangleBelowOne : public testing::TestWithParam<int> {};

// From inside cell (4, 5) to inside (11, 13), off their middles: the cells of both corners and those
// between.
TEST_P(RectangleBelowOne, SelectsTheCellsBetweenItsCorners) {
  FormHarness h;
  h.LoadSample(Image(64));
  flim::DrawGrid &grid = *h.form->DGImage;
  grid.SetZoom({1, GetParam()});
  h.form->mTool->findChild<QAction *>("mToolRectangle")->trigger();
  // The fractions must survive the way to the grid: at 1:4, 11.7 columns are 2.925 pixels, and
  // cutting that to 2 would lead back to column 8 instead of 11.
  const QPointF from = grid.ViewportPointOf({4.3, 5.3});
  const QPointF to = grid.ViewportPointOf({11.7, 13.7});
  Send(grid, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Send(grid, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  Send(grid, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Send(grid, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  std::vector<std::uint8_t> expected(64 * 64, 0);
  // Both corner cells belong to the rectangle, hence <= in both loops: 9 rows of 8 columns, the 72
  // cells expected below.
  for (int r = 5; r <= 13; ++r)
    for (int c = 4; c <= 11; ++c)
      expected[static_cast<std::size_t>(r * 64 + c)] = 1;
  EXPECT_EQ(h.form->selectionMask, expected);
  EXPECT_EQ(h.form->selectedCount, 8 * 9);
}

INSTANTIATE_TEST_SUITE_P(CellsAPixel, RectangleBelowOne, testing::Values(2, 3, 4),
                         [](const auto &info) { return "OneTo" + std::to_string(info.param); });

// 2048 x 2048 pixels, one of them bright, in the enlarged window's view of 754 x 796.
TEST(WholeImage, A2048SampleOpensWholeInTheEnlargedWindowWithItsBrightPixelsShown) {
  FormHarness h;
  // The window grows before the load, because the zoom a sample opens at depends on the size of
  // the view.
  h.form->resize(1200, 900);
  QApplication::processEvents();
  h.LoadSample(flim::test::ImageFixture(2048, 2048, 1, [](int p, int) {
    // Pixel 2048 x 1500 + 1001 is column 1001 of row 1500; the other bright one is the image's
    // last pixel.
    return static_cast<std::uint16_t>(p == 2048 * 1500 + 1001 || p == 2048 * 2048 - 1 ? 500 : 5);
  }));
  flim::DrawGrid &grid = *h.form->DGImage;
  QApplication::processEvents();
  // At 1:3 the 2048 cells take about 683 pixels and fit the width of 754; at 1:2 they would take
  // 1024.
  EXPECT_EQ(grid.CurrentZoom(), (Zoom{1, 3})) << ZoomName(grid.CurrentZoom());
  EXPECT_EQ(grid.CurrentZoom(), grid.FitZoom());
  ExpectWhole(grid);
  // Neither cell is the first of its 3 x 3 block (1001 = 3 x 333 + 2, 2047 = 3 x 682 + 1). White
  // shows that the block's brightest cell is drawn, not its first one or a mean.
  for (const Cell &cell : {Cell{1001, 1500}, Cell{2047, 2047}})
    EXPECT_EQ(ShownAt(grid, MiddleOf(grid, cell)), qRgb(255, 255, 255)) << cell.first;
}

} // namespace
