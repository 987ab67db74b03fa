/*
 * Turns pointer gestures on the grid, and regions read from a file, into per-pixel masks that
 * ApplyMask merges into the sample's selection. A press starts a shape in shapePoints_ and
 * shapeEnd_, moves extend it, and a release, double click or key press passes it to FinishShape,
 * which builds the mask for the current tool. PaintOverlay draws the unfinished shape from the
 * same fields, so they stay in cell coordinates and are converted to the viewport at each paint.
 * shaping_ tells whether a shape is under way, and the handlers test it before they touch the
 * points.
 */
#include "app/FLIMForm.h"

#include "app/LocalFiles.h"
#include "export/Regions.h"
#include "export/Writers.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "platform/ErrorReport.h"
#include "view/Shapes.h"
#include "workbench/Messages.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

// Picking pixels by shape: the drawing tools of the grid, the undo history of selection steps, the
// selection's outline and regions in GeoJSON files. Every change goes through the workbench's
// selection functions, so count, colours and every export are as if the pixels had been clicked.
namespace {

// Drawn over every picture, so that it reads on grey intensities and on lifetime colours alike.
const QColor OutlineColour(255, 0, 255);
const QColor ShapeColour(255, 255, 0);

flim::ImagePoint PointOf(QPointF at) {
  return {at.x(), at.y()};
}

// Shift adds to the selection, Ctrl takes away, as in the phasor window; otherwise the shape replaces it.
flim::Combine CombineOf(Qt::KeyboardModifiers modifiers) {
  // Shift is tested first, so it wins when both keys are held.
  if (modifiers & Qt::ShiftModifier)
    return flim::Combine::Add;
  if (modifiers & Qt::ControlModifier)
    return flim::Combine::Remove;
  return flim::Combine::Replace;
}

// The edges between a selected cell and one that is not (or the image's border), for the cells in view.
std::vector<QLineF> OutlineEdges(const TFLIMForm &form, const QRect &cells) {
  // Each selected cell contributes only the sides whose neighbour is unselected, so sides shared
  // by two selected cells vanish and no edge comes twice. A lone selected cell at column 2, row 3
  // gives four lines around the square from (2, 3) to (3, 4).
  const CFlimImage &sample = *form.sampleSet;
  const int width = sample.width();
  const int height = sample.height();
  const std::vector<std::uint8_t> &mask = form.selectionMask;
  // Positions outside the image count as unselected, which is what closes the outline along the
  // border. The range test must come before the casts, because a negative column or row would wrap
  // to a huge unsigned index.
  const auto selected = [&](int c, int r) {
    if (c < 0 || r < 0 || c >= width || r >= height)
      return false;
    // The mask is stored row by row: with a width of 128, column 3 of row 2 is entry 2 * 128 + 3 =
    // 259. A mask shorter than the image reads as unselected beyond its end.
    const auto index =
        static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c);
    return index < mask.size() && mask[index] != 0;
  };
  std::vector<QLineF> edges;
  // The visible range may reach past the image, so its far ends are cut to the last row and
  // column.
  for (int r = cells.top(); r <= std::min(cells.bottom(), height - 1); ++r) {
    for (int c = cells.left(); c <= std::min(cells.right(), width - 1); ++c) {
      if (!selected(c, r))
        continue;
      if (!selected(c, r - 1))
        edges.emplace_back(c, r, c + 1, r);
      if (!selected(c, r + 1))
        edges.emplace_back(c, r + 1, c + 1, r + 1);
      if (!selected(c - 1, r))
        edges.emplace_back(c, r, c, r + 1);
      if (!selected(c + 1, r))
        edges.emplace_back(c + 1, r, c + 1, r + 1);
    }
  }
  return edges;
}

} // namespace

void TFLIMForm::ConnectToolHandlers() {
  using flim::Connect;
  // Tools and menu entries are paired by position, so this order must match the order of the
  // actions in mTool. An entry inserted in only one of them would make the later entries choose
  // the wrong tool.
  const std::array<Tool, 6> tools{Tool::Pick,    Tool::Rectangle, Tool::Ellipse,
                                  Tool::Polygon, Tool::Lasso,     Tool::Brush};
  const QList<QAction *> items = mTool->actions();
  for (std::size_t i = 0; i < tools.size() && i < static_cast<std::size_t>(items.size()); ++i) {
    const Tool chosen = tools[i];
    Connect(items[static_cast<qsizetype>(i)], &QAction::triggered, this,
            [this, chosen] { mToolClick(chosen); });
  }
  Connect(mUndoSelection, &QAction::triggered, this, [this] { mUndoSelectionClick(); });
  Connect(mRedoSelection, &QAction::triggered, this, [this] { mRedoSelectionClick(); });
  Connect(mOutline, &QAction::triggered, this, [this] { mOutlineClick(); });
  Connect(mSaveRegions, &QAction::triggered, this, [this] { mSaveRegionsClick(); });
  Connect(mLoadRegions, &QAction::triggered, this, [this] { mLoadRegionsClick(); });
  Connect(DGImage, &flim::DrawGrid::dragStarted, this, [this] { BeginStroke(); });
  Connect(DGImage, &flim::DrawGrid::dragEnded, this, [this] { EndStroke(); });
  Connect(DGImage, &flim::DrawGrid::pointerPressed, this,
          [this](QPointF at, Qt::KeyboardModifiers modifiers) { ShapePressed(at, modifiers); });
  Connect(DGImage, &flim::DrawGrid::pointerMoved, this, [this](QPointF at) { ShapeMoved(at); });
  Connect(DGImage, &flim::DrawGrid::pointerReleased, this, [this](QPointF at) { ShapeReleased(at); });
  Connect(DGImage, &flim::DrawGrid::pointerDoubleClicked, this, [this](QPointF at) {
    if (tool_ != Tool::Polygon || !shaping_)
      return;
    // The double click's first press has put its corner down already, unless the platform sent none.
    if (shapePoints_.back() != at)
      shapePoints_.push_back(at);
    FinishShape();
  });
  Connect(DGImage, &flim::DrawGrid::wheelTurned, this, [this](int steps) {
    // The radius stays within 1 to 20 cells, the same limits ToolKey applies for the bracket keys.
    brushRadius_ = std::clamp(brushRadius_ + steps, 1, 20);
    statusBar()->showMessage(QString("Brush radius: %1 cells").arg(brushRadius_), 3000);
  });
  DGImage->SetOverlay([this](QPainter &painter, const QRect &cells) { PaintOverlay(painter, cells); });
}

// Changing the tool drops a shape in progress, since its points were gathered for the previous
// tool. The repaint removes its preview from the grid.
void TFLIMForm::mToolClick(Tool chosen) {
  tool_ = chosen;
  shaping_ = false;
  shapePoints_.clear();
  DGImage->SetPointerTool(chosen != Tool::Pick);
  DGImage->SetWheelTaken(chosen == Tool::Brush);
  DGImage->viewport()->update();
}

void TFLIMForm::ShapePressed(QPointF at, Qt::KeyboardModifiers modifiers) {
  // Shapes select sample pixels only, so a press does nothing while another set is shown or the
  // sample is empty.
  if (shownSet() != flim::ShownSet::Sample || sampleSet->pixelCount() == 0)
    return;
  // Later presses of a polygon only add corners. The modifiers of the first press decide how the
  // whole polygon combines with the selection.
  if (tool_ == Tool::Polygon && shaping_) {
    shapePoints_.push_back(at);
    return;
  }
  shaping_ = true;
  shapeCombine_ = CombineOf(modifiers);
  shapePoints_ = {at};
  shapeEnd_ = at;
  DGImage->viewport()->update();
}

void TFLIMForm::ShapeMoved(QPointF at) {
  if (!shaping_)
    return;
  shapeEnd_ = at;
  // Lasso and brush need the whole path. Rectangle and ellipse are defined by the first point and
  // shapeEnd_, and a polygon takes its corners from presses alone.
  if (tool_ == Tool::Lasso || tool_ == Tool::Brush)
    shapePoints_.push_back(at);
  DGImage->viewport()->update();
}

void TFLIMForm::ShapeReleased(QPointF at) {
  // Releasing the button does not end a polygon, which goes on until a double click, Enter or
  // Escape.
  if (!shaping_ || tool_ == Tool::Polygon)
    return;
  shapeEnd_ = at;
  if (tool_ == Tool::Lasso || tool_ == Tool::Brush)
    shapePoints_.push_back(at);
  FinishShape();
}

// Needs at least one point in shapePoints_, because rectangle and ellipse read points.front(). The
// callers ensure this by testing shaping_, which is set together with the first point.
void TFLIMForm::FinishShape() {
  shaping_ = false;
  const int width = sampleSet->width();
  const int height = sampleSet->height();
  flim::Ring points;
  // The points are copied out before the member is cleared, so the mask is built from the copy and
  // the preview is already gone at the next repaint.
  for (const QPointF &p : shapePoints_)
    points.push_back(PointOf(p));
  shapePoints_.clear();
  std::vector<std::uint8_t> mask;
  switch (tool_) {
  case Tool::Rectangle:
    mask = flim::RectangleMask(points.front(), PointOf(shapeEnd_), width, height);
    break;
  case Tool::Ellipse:
    mask = flim::EllipseMask(points.front(), PointOf(shapeEnd_), width, height);
    break;
  case Tool::Polygon:
  case Tool::Lasso:
    mask = flim::PolygonMask(points, width, height);
    break;
  case Tool::Brush:
    mask = flim::BrushMask(points, brushRadius_, width, height);
    break;
  case Tool::Pick:
    return;
  }
  ApplyMask(std::move(mask), shapeCombine_);
  ShowSelectionChange();
}

// Returns true when the key was used here, and false when it means nothing to the current tool.
bool TFLIMForm::ToolKey(int key) {
  if (tool_ == Tool::Polygon && shaping_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    // Enter closes the polygon with the corners already placed; the pointer's position is not
    // added as another one.
    FinishShape();
    return true;
  }
  // Escape abandons the shape without calling ApplyMask, so the selection stays as it was.
  if (shaping_ && key == Qt::Key_Escape) {
    shaping_ = false;
    shapePoints_.clear();
    DGImage->viewport()->update();
    return true;
  }
  if (tool_ == Tool::Brush && (key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight)) {
    brushRadius_ = std::clamp(brushRadius_ + (key == Qt::Key_BracketRight ? 1 : -1), 1, 20);
    statusBar()->showMessage(QString("Brush radius: %1 cells").arg(brushRadius_), 3000);
    return true;
  }
  return false;
}

void TFLIMForm::PaintOverlay(QPainter &painter, const QRect &cells) const {
  const auto toView = [this](QPointF p) { return DGImage->ViewportPointOf(p); };
  // Selected pixels show in their own colour only in the intensity picture: elsewhere by their outline.
  const bool outline = mOutline->isChecked() || PictureMap() != nullptr;
  if (outline && shownSet() == flim::ShownSet::Sample) {
    // Only cells in view are examined, which keeps the cost of a repaint tied to the visible area
    // and not to the image size.
    std::vector<QLineF> edges = OutlineEdges(*this, cells);
    for (QLineF &edge : edges)
      edge = QLineF(toView(edge.p1()), toView(edge.p2()));
    painter.setPen(QPen(OutlineColour, 1));
    painter.drawLines(edges.data(), static_cast<int>(edges.size()));
  }
  if (PictureMap() && shownSet() == flim::ShownSet::Sample)
    PaintLifetimeScale(painter);
  // The outline and the lifetime scale are drawn before this return, so they appear with or
  // without a shape in progress.
  if (!shaping_ || shapePoints_.empty())
    return;
  painter.setPen(QPen(ShapeColour, 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  const QPointF start = toView(shapePoints_.front());
  const QPointF end = toView(shapeEnd_);
  if (tool_ == Tool::Rectangle || tool_ == Tool::Ellipse) {
    // A drag up or to the left gives a negative width or height, which normalized() turns round:
    // from (50, 40) to (10, 20) becomes a box at (10, 20), 40 wide and 20 high.
    const QRectF box = QRectF(start, end).normalized();
    tool_ == Tool::Rectangle ? painter.drawRect(box) : painter.drawEllipse(box);
    return;
  }
  QPolygonF path;
  for (const QPointF &p : shapePoints_)
    path << toView(p);
  // The extra point makes the last line follow the pointer until the next corner is placed.
  if (tool_ == Tool::Polygon)
    path << end;
  // The pen is as wide as the brush's diameter on screen: radius 3 at a Scale() of 4 gives 2 * 3 *
  // 4 = 24. Round caps and joins keep the stroke's ends and bends circular.
  if (tool_ == Tool::Brush)
    painter.setPen(QPen(ShapeColour, 2.0 * brushRadius_ * DGImage->CurrentZoom().Scale(), Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(path);
}

void TFLIMForm::ShowSelectionChange() {
  LNum->setText(QString::number(selectedCount));
  DGImage->Invalidate();
}

void TFLIMForm::mUndoSelectionClick() {
  Undo();
  ShowSelectionChange();
}

void TFLIMForm::mRedoSelectionClick() {
  Redo();
  ShowSelectionChange();
}

void TFLIMForm::mOutlineClick() {
  // PaintOverlay reads the check mark itself, so a repaint is enough and no cell colours need
  // recomputing.
  DGImage->viewport()->update();
}

void TFLIMForm::mSaveRegionsClick() {
  RegionsDialog->setTitle("Save selection as regions");
  if (!RegionsDialog->Execute())
    return;
  const std::string path = flim::LocalPath(RegionsDialog->fileName());
  if (const flim::Status written =
          flim::WriteRegions(path, selectionMask, sampleSet->width(), sampleSet->height());
      !written)
    dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), flim::text::ErrorTitle);
}

void TFLIMForm::mLoadRegionsClick() {
  flim::FileDialog open(dialogs(), flim::FileDialog::Kind::Open,
                        "GeoJSON file|*.geojson;*.json|All File|*.*");
  open.setTitle("Load regions");
  if (!open.Execute())
    return;
  const std::string path = flim::LocalPath(open.fileName());
  flim::Result<flim::RegionFile> read = flim::ReadRegions(path);
  // A failed read returns before ApplyMask, leaving the selection unchanged.
  if (!read) {
    dialogs().ShowError(
        QString::fromStdString("Cannot use the regions of \"" + path + "\": " + read.error() + "!!!"),
        flim::text::ErrorTitle);
    return;
  }
  flim::PolygonsCover cover = flim::CoverPolygons(read->polygons, sampleSet->width(), sampleSet->height());
  // Loaded regions join the pixels already selected instead of replacing them. Only the mask is
  // moved out of cover, so its cut flag can still be read below.
  ApplyMask(std::move(cover.mask), flim::Combine::Add);
  ShowSelectionChange();
  std::vector<std::string> notes = read->notes;
  if (cover.cut)
    notes.push_back("the regions were cut at the image edges");
  // Notes are joined with a separator only between them: "a" and "b" become "a; b", and without
  // notes the status bar is left alone.
  std::string note;
  for (const std::string &line : notes)
    note += (note.empty() ? "" : "; ") + line;
  if (!note.empty())
    statusBar()->showMessage(QString::fromStdString(note), 10000);
}
