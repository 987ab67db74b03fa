// Picking pixels by shape in the main window: each tool dragged over the grid at several zooms, how a
// shape meets the selection, undo and redo, and regions saved and loaded again.
#include "platform/DrawGrid.h"
#include "support/TempFolder.h"
#include "support/ui/FormHarness.h"
#include "view/ColourMap.h"
#include "view/Shapes.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using flim::test::FormHarness;
using Tool = TFLIMForm::Tool;

// Counts rise with the pixel index, so neighbouring pixels differ in brightness and a wrongly
// repainted cell can be told apart.
flim::test::SdtFixture Image(int side) {
  return flim::test::ImageFixture(side, side, 4,
                                  [](int p, int c) { return static_cast<std::uint16_t>(p + c); });
}

// Gives null when the tool menu has no action of that name, so the names used below must match the
// object names set by the form.
QAction *ToolItem(TFLIMForm &form, const char *name) {
  return form.mTool->findChild<QAction *>(name);
}

// The viewport point of a point of the image plane, where the grid shows it now.
QPoint At(TFLIMForm &form, QPointF image) {
  // Rounds to a whole viewport pixel, so the tool may get a point slightly off the one asked for.
  // Expected masks are therefore built from Received() where that shift could matter.
  return form.DGImage->ViewportPointOf(image).toPoint();
}

// Presses at the first point, moves through the others and releases at the last.
void Drag(TFLIMForm &form, const std::vector<QPointF> &path, Qt::KeyboardModifiers modifiers = {}) {
  // A scroll area gets its mouse events through the viewport, so they are sent there and not to
  // the grid widget.
  QWidget *viewport = form.DGImage->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, modifiers, At(form, path.front()));
  // The last point is reached by a move and then used again for the release, so a tool that
  // gathers points sees it twice. A path of one point is a press and a release without a move; an
  // empty path is not allowed.
  for (std::size_t i = 1; i < path.size(); ++i)
    QTest::mouseMove(viewport, At(form, path[i]));
  QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, At(form, path.back()));
}

// The image point the grid reports for a viewport point: what the tool really received.
flim::ImagePoint Received(TFLIMForm &form, QPointF image) {
  // Goes to the viewport and back, which applies the same rounding as Drag(). The result holds for
  // the zoom and scroll position of this moment, so neither may change between this call and the
  // drag.
  const QPointF p = form.DGImage->ImagePointAt(At(form, image));
  return {p.x(), p.y()};
}

// Builds a mask row after row from (column, row) pairs: with side 8, cell (2, 1) sets entry 1 * 8
// + 2 = 10. The pairs are not checked against the side.
std::vector<std::uint8_t> Cells(int side, std::initializer_list<std::pair<int, int>> cells) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(side * side), 0);
  for (const auto &[c, r] : cells)
    mask[static_cast<std::size_t>(r * side + c)] = 1;
  return mask;
}

struct ZoomRow {
  const char *name;
  int side;
  int cellSize;
  bool scrolled;
};

class ShapeAtZoom : public testing::TestWithParam<ZoomRow> {
protected:
  // The order is needed: the scroll range follows from the image and the cell size, and a scroll
  // bar clamps a value outside its range. Scrolling goes three cells right and two down, so cell
  // (4, 5) stays in view, one column and three rows from the top left.
  void SetUp() override {
    const ZoomRow &row = GetParam();
    h.LoadSample(Image(row.side));
    h.form->DGImage->SetCellSize(row.cellSize);
    if (row.scrolled) {
      h.form->DGImage->horizontalScrollBar()->setValue(3 * row.cellSize);
      h.form->DGImage->verticalScrollBar()->setValue(2 * row.cellSize);
    }
  }
  void Pick(const char *tool) { h.Choose(ToolItem(*h.form, tool)); }
  FormHarness h;
};

// From the centre of cell (4, 5) to that of (6, 7): both corners' cells and those between.
TEST_P(ShapeAtZoom, ARectangleCoversTheCellsBetweenItsCorners) {
  Pick("mToolRectangle");
  Drag(*h.form, {{4.5, 5.5}, {5.5, 6.5}, {6.5, 7.5}});
  const int side = GetParam().side;
  if (GetParam().cellSize > 1) { // a cell of one pixel has no point at its centre
    EXPECT_EQ(h.form->selectionMask,
              Cells(side, {{4, 5}, {5, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}, {4, 7}, {5, 7}, {6, 7}}));
  }
  // Holds at every zoom in the table, one pixel per cell included, because it starts from the
  // points the tool really got.
  EXPECT_EQ(h.form->selectionMask,
            flim::RectangleMask(Received(*h.form, {4.5, 5.5}), Received(*h.form, {6.5, 7.5}), side, side));
  EXPECT_EQ(h.form->LNum->text(), QString::number(h.form->selectedCount));
}

TEST_P(ShapeAtZoom, EachToolSelectsWhatItsShapeCovers) {
  const int side = GetParam().side;
  const std::vector<QPointF> path{{4.2, 4.1}, {9.7, 5.3}, {7.1, 10.6}, {4.6, 8.2}};
  std::vector<flim::ImagePoint> received;
  for (const QPointF &p : path)
    received.push_back(Received(*h.form, p));
  Pick("mToolEllipse");
  // The ellipse is given by two opposite corners of its box, so the path's first and third points
  // are enough.
  Drag(*h.form, {path[0], path[2]});
  EXPECT_EQ(h.form->selectionMask, flim::EllipseMask(received[0], received[2], side, side));
  Pick("mToolLasso");
  Drag(*h.form, path);
  // The press, three moves and the release at the last point again make five points, the same list
  // the form collects during the drag.
  std::vector<flim::ImagePoint> lasso{received[0], received[1], received[2], received[3], received[3]};
  // A drag without a modifier replaces the selection, so nothing of the ellipse is left to take
  // into account; the brush below relies on the same.
  EXPECT_EQ(h.form->selectionMask, flim::PolygonMask(lasso, side, side));
  Pick("mToolBrush");
  Drag(*h.form, path);
  // The brush takes the same five points as the lasso but covers what lies within its radius of
  // the stroke. The radius is read from the form, so the test does not depend on its default.
  EXPECT_EQ(h.form->selectionMask, flim::BrushMask(lasso, h.form->brushRadius(), side, side));
  // Counted from the mask itself, so a count kept beside it that has drifted is found.
  const int selected =
      static_cast<int>(std::count(h.form->selectionMask.begin(), h.form->selectionMask.end(), 1));
  EXPECT_EQ(h.form->selectedCount, selected);
  EXPECT_GT(selected, 0);
}

INSTANTIATE_TEST_SUITE_P(Zooms, ShapeAtZoom,
                         testing::Values(ZoomRow{"OddAtOne", 15, 1, false},
                                         ZoomRow{"EvenAtSix", 16, 6, false},
                                         ZoomRow{"OddAtSixScrolled", 41, 6, true},
                                         ZoomRow{"EvenAt32Scrolled", 24, 32, true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct CombineRow {
  const char *name;
  Qt::KeyboardModifiers modifiers;
  // The rectangle covers four cells, one of them already selected. Adding gives five, since (1, 1)
  // counts once; taking away leaves (5, 5), and cells that were not selected stay so.
  std::vector<std::uint8_t> expected;
};

class ShapeCombination : public testing::TestWithParam<CombineRow> {};

// Cells (1, 1) and (5, 5) clicked, then a rectangle over (1, 1) .. (2, 2).
TEST_P(ShapeCombination, ShiftAddsCtrlTakesAwayAndOtherwiseReplaces) {
  FormHarness h;
  h.LoadSample(Image(8));
  h.ClickCell(1, 1);
  h.ClickCell(5, 5);
  h.Choose(ToolItem(*h.form, "mToolRectangle"));
  Drag(*h.form, {{1.5, 1.5}, {2.5, 2.5}}, GetParam().modifiers);
  EXPECT_EQ(h.form->selectionMask, GetParam().expected);
  // Checks both directions for the 8 x 8 pixels: selected ones carry the selection colour and the
  // others have lost it, which a replaced (5, 5) needs.
  for (std::size_t i = 0; i < 64; ++i)
    EXPECT_EQ(h.form->sampleColours[i] == flim::SelectionColour, GetParam().expected[i] == 1)
        << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Modifiers, ShapeCombination,
    testing::Values(CombineRow{"Replace", {}, Cells(8, {{1, 1}, {2, 1}, {1, 2}, {2, 2}})},
                    CombineRow{"Add", Qt::ShiftModifier, Cells(8, {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {5, 5}})},
                    CombineRow{"Remove", Qt::ControlModifier, Cells(8, {{5, 5}})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PolygonTool, CornersClickedAndClosedByEnterOrADoubleClick) {
  FormHarness h;
  h.LoadSample(Image(8));
  h.Choose(ToolItem(*h.form, "mToolPolygon"));
  QWidget *viewport = h.form->DGImage->viewport();
  // A right triangle over the cells below its diagonal.
  for (const QPointF corner : {QPointF(1, 1), QPointF(7, 7), QPointF(1, 7)})
    QTest::mouseClick(viewport, Qt::LeftButton, {}, At(*h.form, corner));
  EXPECT_EQ(h.form->selectedCount, 0) << "nothing happens before the polygon is closed";
  QTest::keyClick(h.form->DGImage, Qt::Key_Return);
  const std::vector<std::uint8_t> triangle = flim::PolygonMask({{1, 1}, {7, 7}, {1, 7}}, 8, 8);
  EXPECT_EQ(h.form->selectionMask, triangle);
  // Cell (2, 6) has its centre at (2.5, 6.5), below the diagonal and so inside; cell (6, 2) is its
  // mirror image and lies outside.
  EXPECT_EQ(h.form->selectionMask[static_cast<std::size_t>(6 * 8 + 2)], 1);
  EXPECT_EQ(h.form->selectionMask[static_cast<std::size_t>(2 * 8 + 6)], 0);

  // Shift is held for the first corner and for none of the later ones, so the way the polygon
  // meets the selection is fixed where it starts.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, At(*h.form, {6, 0}));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, At(*h.form, {8, 0}));
  // The double click sets the third corner and closes the shape. On the line from (6, 0) to (8,
  // 2), x = 7.5 gives y = 1.5, so the centre of cell (7, 0) at y = 0.5 lies inside.
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, At(*h.form, {8, 2}));
  EXPECT_EQ(h.form->selectionMask[7], 1) << "the second polygon added the cell inside its corner";
  EXPECT_EQ(h.form->selectionMask[static_cast<std::size_t>(6 * 8 + 2)], 1);
}

TEST(PickTool, StaysTheDefaultAndADragIsOneUndoStep) {
  FormHarness h;
  h.LoadSample(Image(8));
  EXPECT_TRUE(ToolItem(*h.form, "mToolPick")->isChecked());
  QWidget *viewport = h.form->DGImage->viewport();
  h.ClickCell(0, 0);
  QTest::mousePress(viewport, Qt::LeftButton, {}, h.CellCentre(2, 2));
  QTest::mouseMove(viewport, h.CellCentre(3, 2));
  QTest::mouseMove(viewport, h.CellCentre(4, 2));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, h.CellCentre(4, 2));
  // One cell from the click and three from the drag.
  EXPECT_EQ(h.form->selectedCount, 4);
  // One undo takes back the three dragged cells together and leaves the click, which the second
  // undo then removes.
  QTest::keyClick(h.form.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(h.form->selectionMask, Cells(8, {{0, 0}}));
  EXPECT_EQ(h.form->LNum->text(), "1");
  QTest::keyClick(h.form.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(h.form->selectedCount, 0);
  // Undo has to repaint as well as change the mask: the cell goes back to the colour of its
  // intensity.
  EXPECT_EQ(h.CellColour(0, 0),
            flim::IntensityColour(h.form->sampleSet->intensity()[0], h.form->sampleSet->maxIntensity()));
  // Two redos bring back the click and then the drag. Cell (3, 2), reached by a move in the middle
  // of the drag, shows that the colours came back too.
  QTest::keyClick(h.form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(h.form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(h.form->selectedCount, 4);
  EXPECT_EQ(h.CellColour(3, 2), flim::SelectionColour);
}

TEST(Regions, SavedAndLoadedAgainGiveTheSamePixels) {
  FormHarness h;
  flim::test::TempFolder folder;
  h.LoadSample(Image(12));
  h.Choose(ToolItem(*h.form, "mToolEllipse"));
  Drag(*h.form, {{2, 1}, {10, 9}});
  h.Choose(ToolItem(*h.form, "mToolRectangle"));
  // Takes out columns 4 to 6 of rows 4 and 5. These six cells lie well inside the ellipse, so the
  // region has an inner edge that the file must keep; without it they would be filled on loading.
  Drag(*h.form, {{4.5, 4.5}, {6.5, 5.5}}, Qt::ControlModifier); // a hole
  const std::vector<std::uint8_t> picked = h.form->selectionMask;
  h.dialogs.Accept(QString::fromStdString(folder.File("cell.geojson")));
  h.Choose(h.form->mSaveRegions);
  // Clears the selection, so that the pixels compared below can have come from the file alone.
  h.form->BitBtn7Click();
  ASSERT_EQ(h.form->selectedCount, 0);
  h.dialogs.Accept(QString::fromStdString(folder.File("cell.geojson")));
  h.Choose(h.form->mLoadRegions);
  EXPECT_EQ(h.form->selectionMask, picked);
  EXPECT_TRUE(h.dialogs.boxes.empty());
}

TEST(Regions, AFileThatIsNoRegionIsRefusedAndChangesNothing) {
  FormHarness h;
  flim::test::TempFolder folder;
  h.LoadSample(Image(8));
  h.ClickCell(3, 3);
  // Well-formed JSON with a known geometry type but no area, so the refusal has to come from what
  // the file holds and not from a failed parse.
  flim::test::WriteBytes(folder.File("bad.geojson"), "{\"type\":\"Point\",\"coordinates\":[1,2]}");
  h.dialogs.Accept(QString::fromStdString(folder.File("bad.geojson")));
  h.Choose(h.form->mLoadRegions);
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_NE(h.dialogs.boxes[0].text.indexOf("no polygon"), -1) << h.dialogs.boxes[0].text.toStdString();
  // The pixel picked before the load is still there: a refused file neither clears the selection
  // nor adds to it.
  EXPECT_EQ(h.form->selectionMask, Cells(8, {{3, 3}}));
}

} // namespace
