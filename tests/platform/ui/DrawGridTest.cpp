/*
 * Checks how a DrawGrid paints, selects, scrolls and zooms by sending it Qt events and reading
 * back pixels, scroll bar values and recorded callbacks. GridHarness shows a grid whose default
 * colours encode column and row, so that a pixel tells which cell was drawn there. KeptGrid and
 * SparseGrid build on it to hand over colours in runs along a row and to count how often the grid
 * asks for them. Colours are 0x00BBGGRR values and are turned into QRgb for comparison. Queued
 * updates are flushed with processEvents or repaint before a changed picture is read.
 */
#include "platform/DrawGrid.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using flim::DrawGrid;
using Cell = std::pair<int, int>;

// A grid as the main window has it, colouring cell (c, r) with red c, green r and blue 200.
struct GridHarness {
  // The default side of 388 leaves a viewport of 384 x 384 inside the border, which 64 cells of
  // the starting size 6 fill exactly. The pixel numbers in many tests rest on this, so a change of
  // either default shifts them.
  explicit GridHarness(int columns = 64, int rows = 64, int side = 388) {
    grid.setGeometry(0, 0, side, side);
    grid.SetColCount(columns);
    grid.SetRowCount(rows);
    // The callback looks colourOf up at the time of drawing, so a test may replace colourOf after
    // construction and see the new colours at the next paint. It captures this, so the harness has
    // to stay where it was built.
    grid.SetDrawCell([this](int c, int r, flim::CellCanvas &canvas) {
      ++drawn;
      canvas.SetBrushColour(colourOf(c, r));
      canvas.FillCell();
    });
    // The cell is recorded before the answer is given, so a refused cell appears in selected as
    // well. Tests of refusal set allow to false and then look at Col and Row.
    grid.SetSelectCell([this](int c, int r, bool &canSelect) {
      selected.emplace_back(c, r);
      canSelect = allow;
    });
    grid.SetPopupMenu(&menu);
    menu.addAction("item");
    grid.show();
    // Waits until the window is really shown, since the tests send mouse events and grab pixels
    // straight after construction. EXPECT is used because the fatal ASSERT macros return from the
    // function and do not compile in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  // A right click leaves the popup menu open, so it is closed here before the members are
  // destroyed.
  ~GridHarness() { menu.close(); }

  // Red holds the column, green the row and blue is fixed: cell (5, 7) gives 5 | 7 << 8 | 200 <<
  // 16 = 0xC80705. A column or row above 255 would spill into the next byte, so compare default
  // colours for cells below 256.
  std::function<flim::ColourValue(int, int)> colourOf = [](int c, int r) {
    return static_cast<flim::ColourValue>(c | r << 8 | 200 << 16);
  };
  // CellRect is in viewport coordinates and moves with the scroll bars, so the centre has to be
  // taken after scrolling. At size 6 column 5 covers pixels 30 to 35 and the integer centre is 32.
  QPoint Centre(int c, int r) const { return grid.CellRect(c, r).center(); }
  // grab renders the viewport into a pixmap of its own and does not read the screen. p is in
  // logical pixels while the image is in device pixels, so the comparison needs a device pixel
  // ratio of 1.
  QRgb PixelAt(QPoint p) const { return grid.viewport()->grab().toImage().pixel(p); }
  // button is the one that caused the event and buttons those held during it: a drag move has
  // NoButton and LeftButton, a release has LeftButton and NoButton. sendEvent delivers at once, so
  // the callbacks have run on return.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, grid.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &event);
  }

  DrawGrid grid;
  QMenu menu;
  // Counts drawn cells since the last reset. Showing the window already draws, so a test sets it
  // to 0 before the paint it measures.
  int drawn = 0;
  bool allow = true;
  std::vector<Cell> selected;
};

TEST(DrawGridPainting, FillsEachCellWithItsBrushColourRedInTheLowByte) {
  GridHarness h;
  // 0x0FFFFFFF has bits set above the three colour bytes and must still come out as plain white.
  // 0x123456 has a different value in each byte, so swapped red and blue would show: red is 0x56
  // and blue 0x12.
  h.colourOf = [](int c, int r) {
    return c == 5 && r == 7 ? 0x0FFFFFFFu : static_cast<flim::ColourValue>(0x123456);
  };
  const QImage image = h.grid.viewport()->grab().toImage();
  ASSERT_EQ(h.grid.viewport()->size(), QSize(384, 384)); // 64 x 64 cells fit: no scroll bars
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // Cell (5, 7) covers x 30 to 35 and y 42 to 47, and the loops visit all 36 pixels. Its left
      // neighbour is read in the same pass, so a fill one pixel too wide or too narrow fails.
      EXPECT_EQ(image.pixel(5 * 6 + x, 7 * 6 + y), qRgb(255, 255, 255));
      EXPECT_EQ(image.pixel(4 * 6 + x, 7 * 6 + y), qRgb(0x56, 0x34, 0x12));
    }
  // The last pixel of the last cell is 63 * 6 + 5 = 383, the corner of the viewport.
  EXPECT_EQ(image.pixel(63 * 6 + 5, 63 * 6 + 5), qRgb(0x56, 0x34, 0x12));
}

TEST(DrawGridPainting, AreaBeyondTheCellsShowsTheBackground) {
  GridHarness h(10, 10);
  const flim::ColourValue bg = h.grid.BackgroundColour();
  // Ten cells of 6 pixels end at 60, so (100, 100) lies outside the cells in both directions. The
  // colour is taken apart by hand because its low byte is red.
  EXPECT_EQ(h.PixelAt({100, 100}), qRgb(bg & 0xFF, (bg >> 8) & 0xFF, (bg >> 16) & 0xFF));
  EXPECT_EQ(h.PixelAt(h.Centre(9, 9)), qRgb(9, 9, 200));
}

TEST(DrawGridPainting, DrawsOnlyTheExposedCells) {
  GridHarness h(512, 512);
  // The paints made while the window was being shown are dropped from the count. repaint then
  // draws synchronously, so no event loop is needed before the counter is read.
  h.drawn = 0;
  h.grid.viewport()->repaint();
  const QSize area = h.grid.viewport()->size();
  // Adding 5 before dividing by 6 rounds up, so a cell cut by the edge counts too. A width of 370
  // would give 375 / 6 = 62 columns, the last with 4 of its 6 pixels visible.
  EXPECT_EQ(h.drawn, ((area.width() + 5) / 6) * ((area.height() + 5) / 6));
  h.drawn = 0;
  // The rectangle is exactly cell (2, 3): x 12 to 17 and y 18 to 23. One pixel more on a side
  // would expose a neighbour and raise the count.
  h.grid.viewport()->repaint(QRect(12, 18, 6, 6));
  EXPECT_EQ(h.drawn, 1);
}

TEST(DrawGridPainting, RepaintsAChangedCellAfterItIsSelected) {
  GridHarness h;
  bool selectedOnce = false;
  h.colourOf = [&](int c, int r) { return selectedOnce && c == 2 && r == 3 ? 0x0000FFu : 0u; };
  // Replaces the harness callback, so h.selected stays empty here, and canSelect keeps the value
  // the grid passed in. The colour changes inside the callback, so the cell has to be painted
  // after the callback has run.
  h.grid.SetSelectCell([&](int, int, bool &) { selectedOnce = true; });
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(2, 3));
  QApplication::processEvents();
  EXPECT_EQ(h.PixelAt(h.Centre(2, 3)), qRgb(255, 0, 0));
}

// A press reports its cell even if that cell is already current, unlike a drag, which reports a
// cell when the mouse enters it.
TEST(DrawGridSelect, ALeftPressSelectsTheCellAlsoWhenItIsCurrent) {
  GridHarness h;
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(3, 4));
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(3, 4));
  EXPECT_EQ(h.selected, (std::vector<Cell>{{3, 4}, {3, 4}}));
  EXPECT_EQ(h.grid.Col(), 3);
  EXPECT_EQ(h.grid.Row(), 4);
}

TEST(DrawGridSelect, DraggingSelectsEachNewCellOnce) {
  GridHarness h;
  h.Send(QEvent::MouseButtonPress, h.Centre(1, 1), Qt::LeftButton, Qt::LeftButton);
  // The centre of cell (1, 1) is (8, 8), and one pixel to the right is still within 6 to 11, so
  // this move must add no entry.
  h.Send(QEvent::MouseMove, h.Centre(1, 1) + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
  h.Send(QEvent::MouseMove, h.Centre(2, 1), Qt::NoButton, Qt::LeftButton);
  h.Send(QEvent::MouseMove, h.Centre(2, 2), Qt::NoButton, Qt::LeftButton);
  // Going back to (2, 1) reports it a second time: a drag compares with the cell it was last on,
  // not with all those already visited.
  h.Send(QEvent::MouseMove, h.Centre(2, 1), Qt::NoButton, Qt::LeftButton);
  h.Send(QEvent::MouseButtonRelease, h.Centre(2, 1), Qt::LeftButton, Qt::NoButton);
  // With no button held the move comes after the drag has ended and must not select (5, 5).
  h.Send(QEvent::MouseMove, h.Centre(5, 5), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(h.selected, (std::vector<Cell>{{1, 1}, {2, 1}, {2, 2}, {2, 1}}));
}

// Qt delivers the second press of a double click as MouseButtonDblClick instead of
// MouseButtonPress. The four events follow that sequence, and the cell is reported once while the
// doubleClicked signal is emitted once.
TEST(DrawGridSelect, TheSecondPressOfADoubleClickSelectsNothing) {
  GridHarness h;
  int doubles = 0;
  QObject::connect(&h.grid, &DrawGrid::doubleClicked, [&] { ++doubles; });
  h.Send(QEvent::MouseButtonPress, h.Centre(6, 6), Qt::LeftButton, Qt::LeftButton);
  h.Send(QEvent::MouseButtonRelease, h.Centre(6, 6), Qt::LeftButton, Qt::NoButton);
  h.Send(QEvent::MouseButtonDblClick, h.Centre(6, 6), Qt::LeftButton, Qt::LeftButton);
  h.Send(QEvent::MouseButtonRelease, h.Centre(6, 6), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(h.selected, (std::vector<Cell>{{6, 6}}));
  EXPECT_EQ(doubles, 1);
}

// start is clicked first to make it the current cell, then key is pressed. An empty expected means
// that the select callback is not called at all, not that it refuses.
struct KeyRow {
  std::string name;
  Cell start;
  Qt::Key key;
  std::vector<Cell> expected;
};

class DrawGridKeys : public testing::TestWithParam<KeyRow> {};

TEST_P(DrawGridKeys, ArrowKeysSelectTheNeighbourWithinTheGrid) {
  // Unequal sides tell columns from rows at the edges: the last column is 3 and the last row is 2.
  GridHarness h(4, 3);
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {},
                    h.Centre(GetParam().start.first, GetParam().start.second));
  // Drops the entry made by the click on the start cell, leaving what the key alone causes.
  h.selected.clear();
  QTest::keyClick(&h.grid, GetParam().key);
  EXPECT_EQ(h.selected, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, DrawGridKeys,
                         testing::Values(KeyRow{"Right", {1, 1}, Qt::Key_Right, {{2, 1}}},
                                         KeyRow{"Left", {1, 1}, Qt::Key_Left, {{0, 1}}},
                                         KeyRow{"Up", {1, 1}, Qt::Key_Up, {{1, 0}}},
                                         KeyRow{"Down", {1, 1}, Qt::Key_Down, {{1, 2}}},
                                         KeyRow{"RightAtTheEdge", {3, 0}, Qt::Key_Right, {}},
                                         KeyRow{"DownAtTheEdge", {0, 2}, Qt::Key_Down, {}},
                                         KeyRow{"OtherKey", {1, 1}, Qt::Key_A, {}}),
                         [](const auto &info) { return info.param.name; });

// The refused cell is still offered to the callback, hence two entries, but the current cell stays
// at (1, 2). The first click is needed so that there is a known cell to stay on.
TEST(DrawGridSelect, ARefusedCellStaysNotCurrent) {
  GridHarness h;
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(1, 2));
  h.allow = false;
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(7, 8));
  EXPECT_EQ(h.grid.Col(), 1);
  EXPECT_EQ(h.grid.Row(), 2);
  EXPECT_EQ(h.selected.size(), 2u);
}

TEST(DrawGridSelect, RightClickOpensTheMenuAndSelectsNothing) {
  GridHarness h;
  QTest::mouseClick(h.grid.viewport(), Qt::RightButton, {}, h.Centre(3, 3));
  // The check runs while the menu is open, so the grid has to open it without waiting for it to
  // close. A blocking call would keep mouseClick from returning.
  EXPECT_TRUE(h.menu.isVisible());
  EXPECT_TRUE(h.selected.empty());
}

TEST(DrawGridSelect, ADisabledGridSelectsNothing) {
  GridHarness h;
  // Disabling the grid disables its viewport as a child widget, so both the mouse route through
  // the viewport and the key route through the grid are covered.
  h.grid.setEnabled(false);
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(3, 3));
  QTest::keyClick(&h.grid, Qt::Key_Right);
  EXPECT_TRUE(h.selected.empty());
}

TEST(DrawGridSelect, APressBeyondTheCellsSelectsNothing) {
  GridHarness h(10, 10);
  // The point is within the rows, y 30 being row 5, but x 200 is past the last column, which ends
  // at pixel 59. A position must be inside in both directions to count.
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, QPoint(200, 30));
  EXPECT_TRUE(h.selected.empty());
}

TEST(DrawGridScrolling, ALargeImageScrollsAndClicksFindTheirCell) {
  GridHarness h(512, 512);
  QScrollBar *bar = h.grid.horizontalScrollBar();
  // The scroll range is in pixels, not cells: 512 * 6 = 3072 less the width in view.
  EXPECT_EQ(bar->maximum(), 512 * 6 - h.grid.viewport()->width());
  // 60 pixels are ten whole cells, so viewport x 3 is image pixel 63 and falls in column 10. The
  // same point is then checked for its colour, so that clicking and painting agree on the offset.
  bar->setValue(60);
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(h.selected, (std::vector<Cell>{{10, 0}}));
  EXPECT_EQ(h.PixelAt({3, 3}), qRgb(10, 0, 200));
}

TEST(DrawGridScrolling, KeysScrollTheCurrentCellIntoView) {
  GridHarness h(512, 512);
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(0, 0));
  // Row 80 ends at 81 * 6 = 486 pixels, beyond a view of at most 384, so the grid has to scroll on
  // the way. The whole rectangle must be in view at the end, not just a part of it.
  for (int i = 0; i < 80; ++i)
    QTest::keyClick(&h.grid, Qt::Key_Down);
  EXPECT_EQ(h.grid.Row(), 80);
  EXPECT_TRUE(h.grid.viewport()->rect().contains(h.grid.CellRect(0, 80)));
  EXPECT_GT(h.grid.verticalScrollBar()->value(), 0);
}

TEST(DrawGridScrolling, CellsThatFitNeedNoScrollBars) {
  // The limiting case: 64 * 6 = 384 equals the viewport. Were a bar to appear here it would take
  // room from the view and force the other bar to appear as well.
  GridHarness h(64, 64);
  EXPECT_EQ(h.grid.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(h.grid.verticalScrollBar()->maximum(), 0);
}

} // namespace

namespace {

// The scroll bars clamp values to their range, so callers may pass negative or too large
// positions. The position reached can therefore differ from the one asked for, and tests read it
// back or use CellRect afterwards.
void ScrollTo(DrawGrid &grid, int x, int y) {
  grid.horizontalScrollBar()->setValue(x);
  grid.verticalScrollBar()->setValue(y);
}

struct ZoomClickRow {
  // Becomes part of the test name, so it must be unique within the suite and hold only letters,
  // digits or underscores.
  std::string name;
  int size;
  Cell cell;
};

class DrawGridZoomClick : public testing::TestWithParam<ZoomClickRow> {};

// 100 x 80 cells: columns and rows cannot be mistaken for each other; at most sizes the grid scrolls.
TEST_P(DrawGridZoomClick, FirstAndLastPixelOfACellSelectThatCell) {
  GridHarness h(100, 80);
  const auto [column, row] = GetParam().cell;
  h.grid.SetCellSize(GetParam().size);
  ASSERT_EQ(h.grid.CellSize(), GetParam().size);
  // Scrolled so that the cell stands a few pixels in from the view's top left corner, where possible.
  ScrollTo(h.grid, column * GetParam().size - 5, row * GetParam().size - 7);
  // Taken after scrolling, because the rectangle depends on the scroll position. For cell (58, 23)
  // at size 32 the bars go to 1851 and 729, which puts its top left corner at (5, 7). For cell (0,
  // 0) the negative targets become 0.
  const QRect cell = h.grid.CellRect(column, row);
  ASSERT_TRUE(h.grid.viewport()->rect().contains(cell)) << "cell in view";
  // Plain events: QTest would take the point (0, 0) for the widget's centre.
  for (const QPoint &p : {cell.topLeft(), cell.bottomRight()}) {
    // At size 1 both corners are the same pixel, which is then pressed twice. At larger sizes an
    // error of one pixel in the mapping would select a neighbour from one of the two corners.
    h.Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    h.Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  }
  EXPECT_EQ(h.selected, (std::vector<Cell>{{column, row}, {column, row}}));
  EXPECT_EQ(h.PixelAt(cell.topLeft()), qRgb(column, row, 200));
  EXPECT_EQ(h.PixelAt(cell.bottomRight()), qRgb(column, row, 200));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DrawGridZoomClick,
    testing::Values(ZoomClickRow{"Size1First", 1, {0, 0}}, ZoomClickRow{"Size1Last", 1, {99, 79}},
                    ZoomClickRow{"Size2Middle", 2, {37, 51}}, ZoomClickRow{"Size3Last", 3, {99, 79}},
                    ZoomClickRow{"Size7Scrolled", 7, {61, 44}}, ZoomClickRow{"Size7Last", 7, {99, 79}},
                    ZoomClickRow{"Size32First", 32, {0, 0}}, ZoomClickRow{"Size32Scrolled", 32, {58, 23}},
                    ZoomClickRow{"Size32Last", 32, {99, 79}}),
    [](const auto &info) { return info.param.name; });

// Text for failure messages, pixels first: six pixels a cell reads 6:1 and one pixel for four
// cells reads 1:4.
std::string ZoomName(flim::Zoom zoom) {
  return std::to_string(zoom.pixels) + ":" + std::to_string(zoom.cells);
}

// A size need not be a rung of the ladder: 7 is kept as set, and a step from it goes to the
// nearest rung in that direction, here 6. Values out of range are clamped, 40 to 32 and 0 to one
// pixel a cell.
TEST(DrawGridZoom, StepsFollowTheLadderWithinItsEnds) {
  GridHarness h;
  EXPECT_EQ(h.grid.CellSize(), 6);
  h.grid.ZoomIn();
  EXPECT_EQ(h.grid.CellSize(), 8);
  h.grid.SetCellSize(7);
  h.grid.ZoomOut();
  EXPECT_EQ(h.grid.CellSize(), 6);
  h.grid.SetCellSize(40);
  EXPECT_EQ(h.grid.CellSize(), 32);
  h.grid.ZoomIn();
  EXPECT_EQ(h.grid.CellSize(), 32);
  h.grid.SetCellSize(0);
  EXPECT_EQ(h.grid.CurrentZoom(), (flim::Zoom{1, 1}));
  // Setting a zoom directly is bounded by MaxCellsPerPixel.
  h.grid.SetZoom({1, 500});
  EXPECT_EQ(h.grid.CurrentZoom(), (flim::Zoom{1, DrawGrid::MaxCellsPerPixel}));
}

// From one pixel a cell down the ladder to its end, and up again, each step at the next rung.
TEST(DrawGridZoom, StepsGoOnBelowOnePixelACell) {
  GridHarness h;
  h.grid.SetCellSize(1);
  // The number of cells a pixel after each step down from 1:1. 16 stands twice because a further
  // step at the end of the ladder must change nothing.
  const std::vector<int> down{2, 3, 4, 6, 8, 12, 16, 16};
  for (int cells : down) {
    h.grid.ZoomOut();
    EXPECT_EQ(h.grid.CurrentZoom(), (flim::Zoom{1, cells})) << ZoomName(h.grid.CurrentZoom());
  }
  // Starts at the third entry from the end: the grid stands at 16 and both 16s are skipped, so the
  // first step up is expected at 12. The loop ends at 2, and the step back to 1:1 is checked after
  // it.
  for (auto it = std::next(down.rbegin(), 2); it != down.rend(); ++it) {
    h.grid.ZoomIn();
    EXPECT_EQ(h.grid.CurrentZoom(), (flim::Zoom{1, *it})) << ZoomName(h.grid.CurrentZoom());
  }
  h.grid.ZoomIn();
  EXPECT_EQ(h.grid.CurrentZoom(), (flim::Zoom{1, 1}));
  // From a size off the ladder, to its neighbours.
  h.grid.SetZoom({1, 5});
  h.grid.ZoomIn();
  EXPECT_EQ(h.grid.CurrentZoom(), (flim::Zoom{1, 4}));
  h.grid.SetZoom({1, 5});
  h.grid.ZoomOut();
  EXPECT_EQ(h.grid.CurrentZoom(), (flim::Zoom{1, 6}));
}

// Where the far corner of the image lies on the viewport.
QPointF FarCorner(const DrawGrid &grid) {
  // Image coordinates count in cells, and cell c runs from c to c + 1, so (ColCount, RowCount) is
  // the outer edge of the last cell. With 64 cells at 6:1 and no scrolling this is 384.
  return grid.ViewportPointOf(QPointF(grid.ColCount(), grid.RowCount()));
}

bool Scrolls(DrawGrid &grid) {
  // A bar whose maximum is 0 has nothing hidden in its direction, so one of them above 0 means
  // that part of the image is out of view.
  return grid.horizontalScrollBar()->maximum() > 0 || grid.verticalScrollBar()->maximum() > 0;
}

struct FitRow {
  std::string name;
  int columns, rows;
  // The larger side decides. 100 columns need 300 pixels at 3:1 and 400 at 4:1, so 384 pixels give
  // 3:1. 2305 columns need 384.2 pixels at 1:6, just too many, so the fit is 1:7, which is not a
  // step of the ladder.
  flim::Zoom fit;
  bool whole; // false: too large even at the smallest zoom
};

class DrawGridFit : public testing::TestWithParam<FitRow> {};

TEST_P(DrawGridFit, IsTheLargestZoomThatShowsEveryCell) {
  GridHarness h(GetParam().columns, GetParam().rows);
  h.grid.SetZoom(h.grid.FitZoom());
  QApplication::processEvents();
  EXPECT_EQ(h.grid.CurrentZoom(), GetParam().fit) << ZoomName(h.grid.CurrentZoom());
  EXPECT_EQ(Scrolls(h.grid), !GetParam().whole);
  const QPointF corner = FarCorner(h.grid);
  // Touching the edge counts as fitting, as 64 cells at 6:1 end exactly at 384. For an image too
  // large even at the smallest zoom both this and the absence of scrolling must turn out false.
  EXPECT_EQ(corner.x() <= h.grid.viewport()->width() && corner.y() <= h.grid.viewport()->height(),
            GetParam().whole);
}

// The viewport of the 388 x 388 grid is 384 x 384.
INSTANTIATE_TEST_SUITE_P(
    Rows, DrawGridFit,
    testing::Values(FitRow{"Start", 64, 64, {6, 1}, true}, FitRow{"Wide", 100, 80, {3, 1}, true},
                    FitRow{"Image384", 384, 384, {1, 1}, true}, FitRow{"OnePixel", 1, 1, {32, 1}, true},
                    FitRow{"Image385", 385, 385, {1, 2}, true}, FitRow{"Image512", 512, 512, {1, 2}, true},
                    FitRow{"Tall", 5, 385, {1, 2}, true}, FitRow{"Image1024", 1024, 1024, {1, 3}, true},
                    FitRow{"Image2048", 2048, 2048, {1, 6}, true},
                    FitRow{"Image2305", 2305, 10, {1, 7}, true},
                    FitRow{"BeyondTheSmallest", 24577, 2, {1, DrawGrid::MaxCellsPerPixel}, false}),
    [](const auto &info) { return info.param.name; });

void Wheel(DrawGrid &grid, QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
  // The pixel delta is left empty and the movement given as an angle delta, in which 120 is one
  // notch of an ordinary wheel. Positive values turn the wheel away from the user.
  QWheelEvent event(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid.viewport(), &event);
}

TEST(DrawGridZoom, CtrlWheelZoomsAboutTheCellUnderTheMouse) {
  GridHarness h(512, 512);
  // The mouse is then on image pixel (1023, 1401), which at size 6 is cell (170, 233). Scrolling
  // well into the image leaves room to shift it both ways, so clamped bars do not move the cell
  // away from the mouse.
  ScrollTo(h.grid, 900, 1200);
  const QPoint at(123, 201);
  int column = 0, row = 0;
  ASSERT_TRUE(h.grid.CellAt(at, column, row));
  // Two steps up and four down are two rungs down in all, from 6 by way of 4 to 3.
  for (int delta : {120, 120, -120, -120, -120, -120}) {
    Wheel(h.grid, at, delta, Qt::ControlModifier);
    int c = 0, r = 0;
    ASSERT_TRUE(h.grid.CellAt(at, c, r));
    EXPECT_EQ(Cell(c, r), Cell(column, row)) << "size " << h.grid.CellSize();
  }
  EXPECT_EQ(h.grid.CellSize(), 3);
  // Parts of a step add up to one.
  Wheel(h.grid, at, 60, Qt::ControlModifier);
  EXPECT_EQ(h.grid.CellSize(), 3);
  // The half step before changed nothing by itself. The grid has to hold on to it, and this second
  // half completes the 120 that make a step from 3 to 4.
  Wheel(h.grid, at, 60, Qt::ControlModifier);
  EXPECT_EQ(h.grid.CellSize(), 4);
}

TEST(DrawGridZoom, APlainWheelScrollsAndKeepsTheSize) {
  GridHarness h(512, 512);
  // Without Ctrl the same event goes to scrolling, and a negative delta moves the view down.
  Wheel(h.grid, QPoint(50, 50), -120, Qt::NoModifier);
  EXPECT_EQ(h.grid.CellSize(), 6);
  EXPECT_GT(h.grid.verticalScrollBar()->value(), 0);
}

// A grid coloured by rows keeps the colours it was given until told that they changed.
struct KeptGrid : GridHarness {
  explicit KeptGrid(int columns = 20, int rows = 10, int side = 388) : GridHarness(columns, rows, side) {
    // The grid asks for count cells of one row from column on and gets a colour for each of them.
    // asked counts these calls and not the cells, so one long run adds 1.
    grid.SetDrawCells([this](int column, int row, int count, flim::ColourValue *colours) {
      ++asked;
      for (int i = 0; i < count; ++i)
        colours[i] = colourOf(column + i, row);
    });
    // Runs the first paint with the new callback, so that a test starts with the pending updates
    // done.
    QApplication::processEvents();
  }
  int asked = 0;
};

TEST(DrawGridKept, ARepaintAsksForNoColours) {
  KeptGrid h;
  h.grid.viewport()->repaint();
  h.asked = 0;
  // Changes the source without telling the grid. The repaint must go on showing the old colour,
  // which proves that it comes from what the grid kept, until Invalidate makes it ask again.
  h.colourOf = [](int, int) { return 0x0000FFu; };
  h.grid.viewport()->repaint();
  EXPECT_EQ(h.asked, 0);
  EXPECT_EQ(h.PixelAt(h.Centre(4, 4)), qRgb(4, 4, 200));
  h.grid.Invalidate();
  QApplication::processEvents();
  EXPECT_EQ(h.PixelAt(h.Centre(4, 4)), qRgb(255, 0, 0));
  EXPECT_EQ(h.PixelAt(h.Centre(19, 9)), qRgb(255, 0, 0));
}

TEST(DrawGridKept, SelectingAsksAgainForTheOldAndTheNewCurrentCell) {
  KeptGrid h;
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(2, 2));
  QApplication::processEvents();
  // Both cells involved in the change of selection must turn green. Cell (4, 3), next to the new
  // one, must keep its old colour, which shows that the grid asks for these cells again and not
  // for the whole image.
  h.colourOf = [](int, int) { return 0x00FF00u; };
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(5, 3));
  QApplication::processEvents();
  EXPECT_EQ(h.PixelAt(h.Centre(2, 2)), qRgb(0, 255, 0));
  EXPECT_EQ(h.PixelAt(h.Centre(5, 3)), qRgb(0, 255, 0));
  EXPECT_EQ(h.PixelAt(h.Centre(4, 3)), qRgb(4, 3, 200));
}

TEST(DrawGridKept, ZoomedCellsFillTheirWholeSquare) {
  KeptGrid h;
  for (int size : {2, 3, 5, 9, 32}) {
    h.grid.SetCellSize(size);
    ScrollTo(h.grid, 0, 0);
    QApplication::processEvents();
    const QImage image = h.grid.viewport()->grab().toImage();
    for (const Cell &c : {Cell{0, 0}, Cell{7, 3}, Cell{11, 8}}) {
      const QRect r = h.grid.CellRect(c.first, c.second);
      // Corners outside the viewport are not in the grabbed image, so a cell that is partly out of
      // view is left out.
      if (!h.grid.viewport()->rect().contains(r))
        continue;
      for (const QPoint &p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        EXPECT_EQ(image.pixel(p), qRgb(c.first, c.second, 200)) << "size " << size << " cell " << c.first;
    }
  }
}

// What the window shows: on screen the grid writes the zoomed cells into the window's own image, which
// a grab of the widget does not go through.
TEST(DrawGridKept, ZoomedCellsOnScreenFillTheirWholeSquareAndNothingElse) {
  KeptGrid h(250, 250);
  for (int size : {2, 3, 7}) {
    h.grid.SetCellSize(size);
    // At size 2 the bars stand at 7 and 3: cell 3 covers image pixels 6 and 7 and cell 1 covers 2
    // and 3, so one pixel of each is left in view. Partly visible cells are where a copy of zoomed
    // pixels could start at the wrong offset.
    ScrollTo(h.grid, size * 3 + 1, size + 1); // cells 3 and 1 cut at the view's left and top edges
    h.grid.viewport()->repaint();
    // The window image includes the border, so a viewport pixel has to be shifted by the
    // viewport's position within the grid.
    const QPoint origin = h.grid.viewport()->mapTo(&h.grid, QPoint(0, 0));
    const QImage shown = h.grid.screen()->grabWindow(h.grid.winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    for (const Cell &c : {Cell{3, 1}, Cell{4, 1}, Cell{3, 2}, Cell{40, 33}}) {
      // Cuts the cell down to its visible part, so that the four corners tested lie on the view
      // even for cells cut by its edge.
      const QRect r = h.grid.CellRect(c.first, c.second) & h.grid.viewport()->rect();
      if (r.isEmpty())
        continue;
      for (const QPoint &p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        EXPECT_EQ(shown.pixel(p + origin), qRgb(c.first, c.second, 200))
            << "size " << size << " cell " << c.first;
    }
    // The grid's own border stays as the style drew it.
    EXPECT_EQ(shown.pixel(origin - QPoint(1, 1)), h.grid.grab().toImage().pixel(origin - QPoint(1, 1)));
  }
}

// A picture records drawing commands rather than pixels: the grid draws strips through Qt for it.
TEST(DrawGridKept, ZoomedCellsRecordedInAPictureShowAsOnScreen) {
  KeptGrid h(250, 250);
  for (int size : {2, 5}) {
    h.grid.SetCellSize(size);
    ScrollTo(h.grid, size * 3 + 1, size + 1);
    QApplication::processEvents();
    QWidget *viewport = h.grid.viewport();
    QPicture picture;
    viewport->render(&picture);
    QImage played(viewport->size(), QImage::Format_RGB32);
    // Black is not a colour the grid uses here, as blue is 200 in all cells, so a gap between the
    // recorded strips would show up in the comparison.
    played.fill(Qt::black);
    QPainter painter(&played);
    painter.drawPicture(0, 0, picture);
    painter.end();
    EXPECT_EQ(played, viewport->grab().toImage().convertToFormat(QImage::Format_RGB32)) << "size " << size;
    // Guards against two equally wrong pictures. At size 5 the bars stand at 16 and 6, so the
    // first pixel belongs to column 16 / 5 = 3 and row 6 / 5 = 1.
    EXPECT_EQ(played.pixel(0, 0), qRgb(3, 1, 200));
  }
}

TEST(DrawGridLook, HoverReportsEachNewCellAndTheLeaving) {
  GridHarness h(10, 10);
  std::vector<Cell> hovered;
  QObject::connect(&h.grid, &DrawGrid::cellHovered, [&](int c, int r) { hovered.emplace_back(c, r); });
  h.Send(QEvent::MouseMove, h.Centre(1, 2), Qt::NoButton, Qt::NoButton);
  // Moves from (8, 14) to (9, 15), which is still inside cell (1, 2), so no second report may
  // follow.
  h.Send(QEvent::MouseMove, h.Centre(1, 2) + QPoint(1, 1), Qt::NoButton, Qt::NoButton);
  h.Send(QEvent::MouseMove, h.Centre(3, 2), Qt::NoButton, Qt::NoButton);
  h.Send(QEvent::MouseMove, QPoint(200, 30), Qt::NoButton, Qt::NoButton); // beyond the cells
  // Leaving the cells is reported once as (-1, -1), so a listener can clear what it shows for the
  // hovered cell.
  EXPECT_EQ(hovered, (std::vector<Cell>{{1, 2}, {3, 2}, {-1, -1}}));
  EXPECT_TRUE(h.selected.empty());
}

TEST(DrawGridLook, AShiftClickPeeksWithoutSelecting) {
  GridHarness h;
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, h.Centre(1, 1));
  std::vector<Cell> peeked;
  QObject::connect(&h.grid, &DrawGrid::cellPeeked, [&](int c, int r) { peeked.emplace_back(c, r); });
  QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, h.Centre(4, 5));
  // Nor does a drag start from a Shift press.
  QMouseEvent press(QEvent::MouseButtonPress, h.Centre(6, 6), h.grid.viewport()->mapToGlobal(h.Centre(6, 6)),
                    Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(h.grid.viewport(), &press);
  // The button is held, so after a plain press this move would select (7, 6). After a Shift press
  // it must neither select nor peek.
  h.Send(QEvent::MouseMove, h.Centre(7, 6), Qt::NoButton, Qt::LeftButton);
  h.Send(QEvent::MouseButtonRelease, h.Centre(7, 6), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(peeked, (std::vector<Cell>{{4, 5}, {6, 6}}));
  EXPECT_EQ(h.selected, (std::vector<Cell>{{1, 1}}));
  EXPECT_EQ(h.grid.Col(), 1);
}

} // namespace

// Below one pixel a cell: the whole image in view, each pixel the brightest of its cells, and the
// mouse on the cell of the image point under it.
namespace {

using flim::Zoom;

// All three bytes are equal, so the value reads the same in either byte order. Its luminance by
// the weights used further down is 16 * 10000 = 160000, below that of the bright colours in these
// tests.
constexpr flim::ColourValue Dark = 0x101010;

// Turns 0x00BBGGRR into Qt's order: 0xE0F0FF becomes red 0xFF, green 0xF0 and blue 0xE0.
QRgb Rgb(flim::ColourValue colour) {
  return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The viewport pixel where the middle of a cell is shown.
QPoint PixelOf(const DrawGrid &grid, Cell cell) {
  // The half aims at the middle of the cell, clear of its edges, where rounding could tip the
  // result to a neighbour. At 1:4 cell (13, 22) gives 3.375 and 5.625, which is pixel (3, 5).
  const QPointF p = grid.ViewportPointOf(QPointF(cell.first + 0.5, cell.second + 0.5));
  return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

// Dark cells with a few bright ones, asked at every paint or kept by rows as the main window does.
struct SparseGrid {
  SparseGrid(int columns, int rows, int side, bool kept, std::map<Cell, flim::ColourValue> brightCells)
      : h(columns, rows, side), bright(std::move(brightCells)) {
    // h is built and shown before bright exists, so the lookup is put in place here, once both are
    // ready. Tests change bright later and then have to invalidate the cell, as a kept colour is
    // not looked up again.
    h.colourOf = [this](int c, int r) {
      const auto it = bright.find({c, r});
      return it == bright.end() ? Dark : it->second;
    };
    if (kept)
      h.grid.SetDrawCells([this](int column, int row, int count, flim::ColourValue *colours) {
        ++asked;
        for (int i = 0; i < count; ++i)
          colours[i] = h.colourOf(column + i, row);
      });
    // The grid was already shown with the harness colours, and those must not remain as kept
    // colours.
    h.grid.Invalidate();
  }
  QImage Shown() {
    // Lets queued updates run first, so that the counts in asked are up to date when the image is
    // returned.
    QApplication::processEvents();
    return h.grid.viewport()->grab().toImage();
  }
  GridHarness h;
  std::map<Cell, flim::ColourValue> bright;
  int asked = 0;
};

struct WholeRow {
  std::string name;
  int columns, rows, side;
  Zoom fit;
};

class DrawGridWhole : public testing::TestWithParam<WholeRow> {};

// Bright cells at the four corners and inside; the image ends where the background begins.
TEST_P(DrawGridWhole, FitShowsEveryCellOfALargeImage) {
  const int columns = GetParam().columns;
  const int rows = GetParam().rows;
  const std::map<Cell, flim::ColourValue> bright{{{0, 0}, 0x0000FF},
                                                 {{columns - 1, 0}, 0x00FF00},
                                                 {{0, rows - 1}, 0xFF0000},
                                                 {{columns - 1, rows - 1}, 0x00FFFF},
                                                 {{columns / 2 + 1, rows / 3 + 2}, 0xFFFFFF}};
  SparseGrid g(columns, rows, GetParam().side, true, bright);
  DrawGrid &grid = g.h.grid;
  grid.SetZoom(grid.FitZoom());
  const QImage shown = g.Shown();
  // The larger side divided by the view and rounded up gives the cells a pixel: 2048 / 740 = 2.77
  // gives 3, and 3000 / 740 = 4.05 gives 5. The pixel checks below make sense only at this zoom,
  // hence ASSERT.
  ASSERT_EQ(grid.CurrentZoom(), GetParam().fit) << ZoomName(grid.CurrentZoom());
  EXPECT_FALSE(Scrolls(grid));
  const QPointF corner = FarCorner(grid);
  ASSERT_LE(corner.x(), grid.viewport()->width());
  ASSERT_LE(corner.y(), grid.viewport()->height());
  for (const auto &[cell, colour] : bright)
    EXPECT_EQ(shown.pixel(PixelOf(grid, cell)), Rgb(colour)) << cell.first << "," << cell.second;
  // A pixel covered only in part still shows the image. At 1:3 the 2048 columns end at 682.67, so
  // pixel 682 is the last one of the image and 683 the first one of the background.
  const int right = static_cast<int>(std::ceil(corner.x()));
  const int bottom = static_cast<int>(std::ceil(corner.y()));
  EXPECT_EQ(shown.pixel(right - 1, bottom / 2), Rgb(Dark));
  // An image that reaches the edge of the view leaves no background pixel to read.
  if (right < shown.width()) {
    EXPECT_EQ(shown.pixel(right, bottom / 2), Rgb(grid.BackgroundColour()));
  }
  if (bottom < shown.height()) {
    EXPECT_EQ(shown.pixel(right / 2, bottom), Rgb(grid.BackgroundColour()));
  }
}

// 744 x 744 leaves a view of 740 x 740 inside the border.
INSTANTIATE_TEST_SUITE_P(Rows, DrawGridWhole,
                         testing::Values(WholeRow{"Image2048In740", 2048, 2048, 744, {1, 3}},
                                         WholeRow{"Image1024In740", 1024, 1024, 744, {1, 2}},
                                         WholeRow{"Image2048In384", 2048, 2048, 388, {1, 6}},
                                         WholeRow{"Tall1000x3000In740", 1000, 3000, 744, {1, 5}}),
                         [](const auto &info) { return info.param.name; });

struct SparseRow {
  std::string name;
  int cells;
  Cell bright;
  bool kept;
};

class DrawGridSparse : public testing::TestWithParam<SparseRow> {};

TEST_P(DrawGridSparse, ABrightCellAmongDarkOnesStillShows) {
  const Cell cell = GetParam().bright;
  SparseGrid g(100, 80, 388, GetParam().kept, {{cell, 0xE0F0FF}});
  g.h.grid.SetZoom({1, GetParam().cells});
  const QImage shown = g.Shown();
  const QPoint at = PixelOf(g.h.grid, cell);
  // Whole division finds the pixel because the view is not scrolled: cell (47, 40) at 1:16 is
  // pixel (2, 2).
  EXPECT_EQ(at, QPoint(cell.first / GetParam().cells, cell.second / GetParam().cells));
  EXPECT_EQ(shown.pixel(at), Rgb(0xE0F0FF));
  // The bright cell must not bleed into the four pixels around it. The cells in the table are
  // chosen so that these neighbours still lie on the image, since beyond it the background would
  // show instead of Dark.
  for (const QPoint &next : {at + QPoint(1, 0), at - QPoint(1, 0), at + QPoint(0, 1), at - QPoint(0, 1)})
    EXPECT_EQ(shown.pixel(next), Rgb(Dark)) << next.x() << "," << next.y();
}

INSTANTIATE_TEST_SUITE_P(Rows, DrawGridSparse,
                         testing::Values(SparseRow{"HalfKept", 2, {13, 22}, true},
                                         SparseRow{"ThirdKept", 3, {50, 7}, true},
                                         SparseRow{"QuarterKept", 4, {13, 22}, true},
                                         SparseRow{"QuarterAsked", 4, {15, 23}, false},
                                         SparseRow{"SixteenthKept", 16, {47, 40}, true},
                                         SparseRow{"SixteenthAsked", 16, {33, 17}, false}),
                         [](const auto &info) { return info.param.name; });

struct BrightestRow {
  std::string name;
  std::vector<flim::ColourValue> block; // cells (0, 0), (1, 0), (0, 1), (1, 1)
  // By the weights 2126, 7152 and 722, grey 0x808080 reaches 1280000 and full blue 184110, so grey
  // wins although blue has the larger byte. Likewise green 0xA0 gives 1144320 against 542130 for
  // full red.
  flim::ColourValue shown;
};

class DrawGridBrightest : public testing::TestWithParam<BrightestRow> {};

// Of a 2 x 2 block the colour that looks brightest, not the one with the largest byte.
TEST_P(DrawGridBrightest, IsTheColourOfLargestLuminance) {
  const std::vector<flim::ColourValue> &block = GetParam().block;
  GridHarness h(4, 4);
  h.colourOf = [&](int c, int r) {
    // The block is stored row by row, so cell (1, 0) is entry 1 and cell (0, 1) is entry 2. At 1:2
    // these four cells make up pixel (0, 0), and the other cells stay dark.
    return c < 2 && r < 2 ? block[static_cast<std::size_t>(r * 2 + c)] : Dark;
  };
  h.grid.SetZoom({1, 2});
  QApplication::processEvents();
  EXPECT_EQ(h.PixelAt({0, 0}), Rgb(GetParam().shown));
}

// 0x00BBGGRR: SelectionColour is 0x37F031, lightness 120 of the colour rule 0x868877.
INSTANTIATE_TEST_SUITE_P(
    Rows, DrawGridBrightest,
    testing::Values(BrightestRow{"GreyOverFullBlue", {0xFF0000, 0x808080, Dark, Dark}, 0x808080},
                    BrightestRow{"GreenOverFullRed", {Dark, 0x0000FF, 0x00A000, Dark}, 0x00A000},
                    BrightestRow{"SelectionOverMidGrey", {0x868877, 0x868877, 0x37F031, 0x868877}, 0x37F031},
                    BrightestRow{"WhiteOverSelection", {0x37F031, Dark, Dark, 0xFFFFFF}, 0xFFFFFF},
                    BrightestRow{"LastCellAlone", {Dark, Dark, Dark, 0x204060}, 0x204060}),
    [](const auto &info) { return info.param.name; });

struct BlocksRow {
  std::string name;
  int cells;
  bool kept;
};

class DrawGridBlocks : public testing::TestWithParam<BlocksRow> {};

// Every pixel of an image whose sides are no multiple of the block, the last blocks cut short: the
// brightest of its cells, and of two of equal luminance the one met first, row by row. Each cell takes
// one of a few colours in an order of its own, so that the brightest falls on every place of a block.
TEST_P(DrawGridBlocks, EachPixelShowsTheFirstBrightestOfItsBlock) {
  // 47 and 29 are primes, so no block size in the table divides them and the last column and row
  // of blocks are cut short at each zoom.
  constexpr int Columns = 47;
  constexpr int Rows = 29;
  // 0x3C1464 and 0x2B1E33 (0xRRGGBB) have the same luminance, 342800, above all the others but white.
  const std::vector<flim::ColourValue> palette{Dark, 0x64143C, 0x331E2B, 0x808000, 0x0000FF, 0xFFFFFF};
  const auto colourOf = [&palette](int c, int r) {
    // The product c * r keeps the pattern from repeating in step with the blocks.
    const int k = (c * 7 + r * 13 + c * r) % 23;
    // Values 0 to 16 pick entries 0 to 4, 17 to 21 pick entries 0 to 2, and 22 alone picks white.
    // Cell (1, 0) has k = 7 and takes entry 2, and cell (1, 1) has k = 21 and takes entry 0.
    return palette[static_cast<std::size_t>(k < 17 ? k % 5 : k == 22 ? 5 : k % 3)];
  };
  SparseGrid g(Columns, Rows, 388, GetParam().kept, {});
  g.h.colourOf = colourOf;
  const int n = GetParam().cells;
  g.h.grid.SetZoom({1, n});
  // colourOf was replaced after the grid had been set up, so colours kept from before must be
  // dropped.
  g.h.grid.Invalidate();
  const QImage shown = g.Shown();
  // Integer weights that add up to 10000, so equal luminance compares as exactly equal. The
  // largest value, for white, is 2550000 and fits an int.
  const auto luma = [](QRgb c) { return 2126 * qRed(c) + 7152 * qGreen(c) + 722 * qBlue(c); };
  // Runs over the partly filled blocks too: at 1:5 the 29 rows give six rows of pixels, the last
  // one covering rows 25 to 28.
  for (int y = 0; y * n < Rows; ++y) {
    for (int x = 0; x * n < Columns; ++x) {
      QRgb expected = 0;
      // Below any luminance, so the first cell of a block is always taken, even a black one. The
      // strict comparison below then keeps the earlier of two equal cells.
      int brightest = -1;
      for (int r = y * n; r < std::min(Rows, (y + 1) * n); ++r)
        for (int c = x * n; c < std::min(Columns, (x + 1) * n); ++c)
          if (const QRgb colour = Rgb(colourOf(c, r)); luma(colour) > brightest) {
            brightest = luma(colour);
            expected = colour;
          }
      ASSERT_EQ(shown.pixel(x, y), expected) << "pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DrawGridBlocks,
                         testing::Values(BlocksRow{"HalfKept", 2, true}, BlocksRow{"ThirdKept", 3, true},
                                         BlocksRow{"FifthKept", 5, true}, BlocksRow{"HalfAsked", 2, false},
                                         BlocksRow{"SixthAsked", 6, false}, BlocksRow{"NinthKept", 9, true}),
                         [](const auto &info) { return info.param.name; });

// The reduced picture is made from the kept colours: a repaint or another zoom asks for none, a changed
// cell only for itself.
TEST(DrawGridReduced, FollowsAChangedCellAndAnotherZoomWithoutAskingAgain) {
  SparseGrid g(100, 80, 388, true, {{{13, 22}, 0xE0F0FF}});
  g.h.grid.SetZoom({1, 4});
  // The first paint fetches all colours, and asked is reset after it, so that the counts below
  // begin with a full store.
  g.Shown();
  g.asked = 0;
  g.h.grid.viewport()->repaint();
  EXPECT_EQ(g.asked, 0);
  g.bright[{61, 45}] = 0x00FF00;
  g.h.grid.InvalidateCell(61, 45);
  QImage shown = g.Shown();
  // One call for the one changed cell. Its pixel is made again from that colour and the kept ones
  // of its neighbours.
  EXPECT_EQ(g.asked, 1);
  EXPECT_EQ(shown.pixel(61 / 4, 45 / 4), Rgb(0x00FF00));
  // Darkening is the harder direction: the pixel has to be worked out again from all cells of its
  // block. A picture that took over only brighter colours would leave it bright.
  g.bright.erase({13, 22});
  g.h.grid.InvalidateCell(13, 22);
  shown = g.Shown();
  EXPECT_EQ(shown.pixel(13 / 4, 22 / 4), Rgb(Dark));
  g.h.grid.SetZoom({1, 3});
  shown = g.Shown();
  // Still the two calls for the two changed cells, so the picture at 1:3 was made from kept
  // colours without asking for any.
  EXPECT_EQ(g.asked, 2);
  EXPECT_EQ(shown.pixel(61 / 3, 45 / 3), Rgb(0x00FF00));
  EXPECT_EQ(shown.pixel(13 / 3, 22 / 3), Rgb(Dark));
}

// Cells changed while the grid shows them at one pixel a cell or more are not missed at 1:n.
TEST(DrawGridReduced, CellsChangedAtAnotherZoomShowWhenItComesBack) {
  SparseGrid g(100, 80, 388, true, {});
  g.h.grid.SetZoom({1, 2});
  g.Shown();
  g.h.grid.SetCellSize(3);
  g.Shown();
  g.bright[{30, 20}] = 0xFFFFFF;
  g.h.grid.InvalidateCell(30, 20);
  // Paints the change at three pixels a cell, which uses up the pending update. The reduced
  // picture made earlier at 1:2 has to learn of the change all the same.
  g.Shown();
  g.h.grid.SetZoom({1, 2});
  EXPECT_EQ(g.Shown().pixel(PixelOf(g.h.grid, {30, 20})), Rgb(0xFFFFFF));
}

struct ClickRow {
  std::string name;
  int cells;
  Cell cell;
  // In viewport pixels, as the scroll bars count, not in cells. Values beyond the range are
  // clamped, so the last cell can be reached with a generous number.
  QPoint scroll;
};

class DrawGridClickBelowOne : public testing::TestWithParam<ClickRow> {};

// Takes a fractional position, unlike GridHarness::Send. Below one pixel a cell the cells within a
// pixel can be told apart only by the fraction.
void SendAt(GridHarness &h, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, h.grid.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(h.grid.viewport(), &event);
}

// 1000 x 800 cells scroll at 1:2 in the 384 x 384 view.
TEST_P(DrawGridClickBelowOne, SelectsAndHoversTheCellUnderTheMouse) {
  GridHarness h(1000, 800);
  h.grid.SetZoom({1, GetParam().cells});
  ScrollTo(h.grid, GetParam().scroll.x(), GetParam().scroll.y());
  std::vector<Cell> hovered;
  QObject::connect(&h.grid, &DrawGrid::cellHovered, [&](int c, int r) { hovered.emplace_back(c, r); });
  const Cell cell = GetParam().cell;
  // For column 37 at 1:2 this is 18.75 without scrolling, which leads back to cell 37, while whole
  // pixel 18 would lead to cell 36.
  const QPointF at = h.grid.ViewportPointOf(QPointF(cell.first + 0.5, cell.second + 0.5));
  ASSERT_TRUE(QRectF(h.grid.viewport()->rect()).contains(at)) << at.x() << "," << at.y();
  // The move comes first and without a button, so it reports the hover alone. The press at the
  // same point then selects without a second hover report.
  SendAt(h, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  SendAt(h, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  SendAt(h, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(h.selected, (std::vector<Cell>{cell}));
  EXPECT_EQ(hovered, (std::vector<Cell>{cell}));
  // A whole pixel's point is the corner of the first cell that pixel shows.
  const QPoint pixel(7, 11);
  h.selected.clear();
  h.Send(QEvent::MouseButtonPress, pixel, Qt::LeftButton, Qt::LeftButton);
  h.Send(QEvent::MouseButtonRelease, pixel, Qt::LeftButton, Qt::NoButton);
  // Reads the bars back instead of using the row's scroll values, which may have been clamped: at
  // 1:2 the image is 500 pixels wide and cannot scroll by 500. Unscrolled at 1:3, pixel (7, 11)
  // shows cells from (21, 33) on.
  const QPoint content =
      pixel + QPoint(h.grid.horizontalScrollBar()->value(), h.grid.verticalScrollBar()->value());
  EXPECT_EQ(h.selected,
            (std::vector<Cell>{{content.x() * GetParam().cells, content.y() * GetParam().cells}}));
}

INSTANTIATE_TEST_SUITE_P(Rows, DrawGridClickBelowOne,
                         testing::Values(ClickRow{"HalfFirst", 2, {0, 0}, {0, 0}},
                                         ClickRow{"HalfOdd", 2, {37, 51}, {0, 0}},
                                         ClickRow{"HalfScrolledLast", 2, {999, 799}, {500, 400}},
                                         ClickRow{"HalfScrolled", 2, {611, 433}, {201, 117}},
                                         ClickRow{"ThirdOdd", 3, {100, 200}, {0, 0}},
                                         ClickRow{"ThirdLast", 3, {999, 799}, {0, 0}},
                                         ClickRow{"ThirdNextToLast", 3, {998, 797}, {0, 0}},
                                         ClickRow{"Sixth", 6, {121, 77}, {0, 0}}),
                         [](const auto &info) { return info.param.name; });

struct InverseRow {
  std::string name;
  Zoom zoom;
};

class DrawGridInverse : public testing::TestWithParam<InverseRow> {};

TEST_P(DrawGridInverse, ImagePointsAndViewportPointsMapBackExactly) {
  GridHarness h(3000, 3000);
  h.grid.SetZoom(GetParam().zoom);
  // At 1:16 the 3000 cells take 187.5 pixels and the bars stay at 0, while at 1:3 they take 1000
  // and the offset applies. The table thus covers the mapping with and without scrolling.
  ScrollTo(h.grid, 37, 53);
  const DrawGrid &grid = h.grid;
  // Both ways round, to the rounding of the arithmetic.
  for (const QPointF &p : {QPointF(0, 0), QPointF(17, 5), QPointF(383, 200), QPointF(10.25, 3.5)}) {
    const QPointF back = grid.ViewportPointOf(grid.ImagePointAt(p));
    // A tolerance instead of equality, because a factor such as one third has no exact floating
    // point value.
    EXPECT_NEAR(back.x(), p.x(), 1e-9);
    EXPECT_NEAR(back.y(), p.y(), 1e-9);
  }
  for (const QPointF &q : {QPointF(0, 0), QPointF(7, 11), QPointF(200.5, 301.25), QPointF(13.3, 0.7)}) {
    const QPointF back = grid.ImagePointAt(grid.ViewportPointOf(q));
    EXPECT_NEAR(back.x(), q.x(), 1e-9);
    EXPECT_NEAR(back.y(), q.y(), 1e-9);
    // A cell is Scale() pixels on the viewport.
    const QPointF step = grid.ViewportPointOf(q + QPointF(1, 1)) - grid.ViewportPointOf(q);
    // Checks the scale itself, which the round trips above would not notice if both directions
    // were wrong by the same factor: 0.0625 pixels a cell at 1:16 and 7 at 7:1.
    EXPECT_NEAR(step.x(), GetParam().zoom.Scale(), 1e-9);
    EXPECT_NEAR(step.y(), GetParam().zoom.Scale(), 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DrawGridInverse,
                         testing::Values(InverseRow{"Sixteenth", {1, 16}}, InverseRow{"Third", {1, 3}},
                                         InverseRow{"Half", {1, 2}}, InverseRow{"One", {1, 1}},
                                         InverseRow{"Three", {3, 1}}, InverseRow{"Seven", {7, 1}}),
                         [](const auto &info) { return info.param.name; });

// Each step keeps the cell that was under the mouse among the cells of the pixel under it.
TEST(DrawGridZoom, CtrlWheelBelowOneKeepsTheCellUnderTheMouse) {
  GridHarness h(2048, 2048);
  h.grid.SetCellSize(1);
  ScrollTo(h.grid, 700, 700);
  const QPoint at(123, 201);
  // Goes from 1:1 by 1:2 and 1:3 to 1:4 and back the same way, so the last check expects 1:1
  // again.
  for (int delta : {-120, -120, -120, 120, 120, 120}) {
    const QPointF before = h.grid.ImagePointAt(at);
    Wheel(h.grid, at, delta, Qt::ControlModifier);
    // A whole pixel maps to the corner of the first cell it shows, so after the step it covers the
    // cells from first up to, but not including, first + cells.
    const QPointF first = h.grid.ImagePointAt(at);
    const int cells = h.grid.CellsPerPixel();
    for (const auto &[was, now] : {std::pair{before.x(), first.x()}, std::pair{before.y(), first.y()}}) {
      // At the first step the mouse is on column 700 + 123 = 823. At 1:2 its pixel must start at
      // 822 and cover 822 and 823, so that 822 <= 823 < 824 holds. Equality with the old point
      // cannot be asked for, since several cells share a pixel.
      EXPECT_LE(now, std::floor(was)) << ZoomName(h.grid.CurrentZoom());
      EXPECT_LT(std::floor(was), now + cells) << ZoomName(h.grid.CurrentZoom());
    }
  }
  EXPECT_EQ(h.grid.CurrentZoom(), (Zoom{1, 1}));
}

} // namespace
