#pragma once

#include "view/Colour.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <compare>
#include <cstdint>
#include <functional>
#include <vector>

class QMenu;
class QPainter;

// A grid of owner-drawn square cells of one size (1 to 32 pixels, or a screen pixel for 2 x 2 up to
// 64 x 64 cells, zoomable). The owner colours cells
// either one at a time through a CellCanvas (SetDrawCell: asked at every paint of the cell) or a row run
// at a time from colours it holds (SetDrawCells: the grid keeps them and asks again only after
// Invalidate or a change of the current cell). The colours form one image of a pixel per cell, widened
// to the cell size straight into the window's image where Qt paints into one, so a repaint costs about
// one copy of the viewport and never one fill per cell. Below one pixel a cell each screen pixel shows
// the brightest of the cells it covers, from a reduced image kept until the colours or the zoom change.
namespace flim {

// How large the grid shows its cells: `pixels` screen pixels a cell across and down, or one screen
// pixel for `cells` x `cells` cells; one of the two is 1. Ordered by the size of a cell on screen.
struct Zoom {
  int pixels = 1;
  int cells = 1;

  // Screen pixels a cell, fractional below one.
  double Scale() const { return static_cast<double>(pixels) / cells; }
  friend constexpr bool operator==(const Zoom &, const Zoom &) = default;
  friend constexpr std::strong_ordering operator<=>(Zoom a, Zoom b) {
    return a.pixels * b.cells <=> b.pixels * a.cells;
  }
};

class CellCanvas {
public:
  void SetBrushColour(ColourValue colour) { brush_ = colour; }
  ColourValue BrushColour() const { return brush_; }
  // Fills the whole cell being drawn with the brush.
  void FillCell();
  // The cell's rectangle on the grid's viewport.
  QRect CellRect() const { return rect_; }
  // The grid's own background, for cells the owner has nothing for.
  ColourValue BackgroundColour() const { return background_; }

private:
  friend class DrawGrid;
  QRgb *pixel_ = nullptr;
  QRect rect_;
  ColourValue brush_ = 0;
  ColourValue background_ = 0;
};

class DrawGrid : public QAbstractScrollArea {
  Q_OBJECT
public:
  static constexpr int DefaultCellSize = 6;
  static constexpr int MinCellSize = 1;
  static constexpr int MaxCellSize = 32;
  // Cells a screen pixel covers across and down, at the smallest zoom.
  static constexpr int MaxCellsPerPixel = 64;

  explicit DrawGrid(QWidget *parent = nullptr);

  void SetColCount(int count);
  void SetRowCount(int count);
  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  int Col() const { return col_; }
  int Row() const { return row_; }

  // (column, row, canvas): colour the cell by setting the brush and filling.
  void SetDrawCell(std::function<void(int, int, CellCanvas &)> handler) { drawCell_ = std::move(handler); }
  // (column, row, count, colours): write the colours of count cells of the row from column on.
  void SetDrawCells(std::function<void(int, int, int, ColourValue *)> handler);
  // (column, row, canSelect): raised whenever the grid is about to make a cell current; clearing
  // canSelect keeps the old one.
  void SetSelectCell(std::function<void(int, int, bool &)> handler) { selectCell_ = std::move(handler); }
  void SetPopupMenu(QMenu *menu) { popupMenu_ = menu; }
  QMenu *PopupMenu() const { return popupMenu_; }

  // Requests a repaint of every cell from the event loop, colours asked anew.
  void Invalidate();
  // The same for one cell.
  void InvalidateCell(int column, int row);
  // Colours asked anew at the next repaint, which this does not request: the owner's colours changed
  // where they are not on show, or are to show only when something else repaints.
  void ForgetColours();
  // The cell under a point of the viewport (that of the image point there), or false outside the cells.
  bool CellAt(QPointF viewportPos, int &column, int &row) const;
  // The rectangle of a cell on the viewport (may lie outside it when scrolled away). Below one pixel a
  // cell no pixel shows the cell alone: an empty rectangle at the pixel that shows it.
  QRect CellRect(int column, int row) const;
  ColourValue BackgroundColour() const;

  // One pixel per cell in the colours the grid paints, asked for where they are not kept.
  QImage CellImage();
  // Paints that drew cells so far, and whether the kept colours are as last asked: a paint counted
  // while no colours are stale has put the owner's present picture on the viewport.
  int CellPaints() const { return cellPaints_; }
  bool ColoursCurrent() const { return !allCellsStale_ && staleCells_.empty(); }

  // Pixels a cell, 1 also below one pixel a cell.
  int CellSize() const { return zoom_.pixels; }
  // Cells a screen pixel covers across and down, 1 at one pixel a cell and above.
  int CellsPerPixel() const { return zoom_.cells; }
  Zoom CurrentZoom() const { return zoom_; }
  // Clamped to 1 : MaxCellsPerPixel ... MaxCellSize : 1; the point of the image under anchor (a viewport
  // point) stays under it.
  void SetZoom(Zoom zoom, QPoint anchor);
  void SetZoom(Zoom zoom);
  // Clamped to MinCellSize ... MaxCellSize pixels a cell.
  void SetCellSize(int size, QPoint anchor);
  void SetCellSize(int size);
  // Drawing tools: while on, left presses, moves and releases are handed on as points of the image
  // plane (x in columns, y in rows, fractional) and make no cell current.
  void SetPointerTool(bool on);
  bool PointerTool() const { return pointerTool_; }
  // While taken, Ctrl + wheel steps are handed on (wheelTurned) instead of zooming.
  void SetWheelTaken(bool taken) { wheelTaken_ = taken; }
  QPointF ImagePointAt(QPointF viewportPos) const;
  QPointF ViewportPointOf(QPointF imagePoint) const;
  // Drawn over the cells at every repaint, display only: (painter on the viewport, the cells in view).
  void SetOverlay(std::function<void(QPainter &, const QRect &)> overlay) { overlay_ = std::move(overlay); }

  // One step of the zoom ladder, about anchor or the viewport's centre.
  void ZoomIn(QPoint anchor);
  void ZoomOut(QPoint anchor);
  void ZoomIn();
  void ZoomOut();
  // The largest zoom at which every cell is in view without scroll bars, of the grid's cells or of
  // columns x rows cells; at most MaxCellSize : 1, at least 1 : MaxCellsPerPixel.
  Zoom FitZoom() const;
  Zoom FitZoom(int columns, int rows) const;

signals:
  void doubleClicked();
  // The cell under the mouse, (-1, -1) once it is over no cell.
  void cellHovered(int column, int row);
  // A left click with Shift held: the cell is looked at, not made current.
  void cellPeeked(int column, int row);
  void zoomChanged();
  // Before the grid asks for the colours of all cells anew (SetDrawCells).
  void cellsRefreshing();
  // A press of the left button that makes cells current, and its release: the cells entered between
  // them are one drag.
  void dragStarted();
  void dragEnded();
  // With a pointer tool on: the left button's press, the mouse moved, the release, a double click.
  void pointerPressed(QPointF at, Qt::KeyboardModifiers modifiers);
  void pointerMoved(QPointF at);
  void pointerReleased(QPointF at);
  void pointerDoubleClicked(QPointF at);
  // Ctrl + wheel while the wheel is taken: whole steps, positive away from the user.
  void wheelTurned(int steps);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  bool viewportEvent(QEvent *event) override;

private:
  void Select(int column, int row);
  void Hover(QPointF viewportPos);
  // Screen pixels of the whole image, across and down.
  QSize ContentSize() const;
  // The pixels that show a cell: its square, or below one pixel a cell the one pixel.
  QRect ShownRect(int column, int row) const;
  // Where an image point lies on the whole image's pixels, not scrolled.
  QPointF ContentPointOf(QPointF imagePoint) const;
  // The first and the last cell that content pixel p (scrolled in, not on the viewport) shows.
  int FirstCellOf(int p) const;
  int LastCellOf(int p) const;
  void UpdateScrollBars();
  void ScrollToCell(int column, int row);
  void ResizeCells();
  QRect ExposedCells(const QRect &exposed) const;
  void AskCells(const QRect &cells);
  void RefreshKeptCells();
  void PaintCells(QPainter &painter, const QRect &cells, const QRect &area, const QRegion &region);
  void WidenSpan(int row, int x, int width, QRgb *out) const;
  QImage *WindowImage(QPainter &painter, QPoint &offset) const;
  void PaintCellsInto(QImage &window, QPoint offset, const QRegion &region);
  // Below one pixel a cell: the reduced image over content pixels, made current where it is kept.
  void PaintReduced(QPainter &painter, const QRect &area, const QRect &cells);
  void ReduceCells(const QRect &pixels);
  void ReduceChangedCell(QPoint cell);

  int colCount_ = 64;
  int rowCount_ = 64;
  int col_ = 0;
  int row_ = 0;
  Zoom zoom_{DefaultCellSize, 1};
  bool dragging_ = false;
  int dragCol_ = -1;
  int dragRow_ = -1;
  int hoverCol_ = -1;
  int hoverRow_ = -1;
  int wheelSteps_ = 0;
  bool pointerTool_ = false;
  bool pointerDown_ = false;
  bool wheelTaken_ = false;
  std::function<void(QPainter &, const QRect &)> overlay_;
  std::function<void(int, int, CellCanvas &)> drawCell_;
  std::function<void(int, int, int, ColourValue *)> drawCells_;
  std::function<void(int, int, bool &)> selectCell_;
  QMenu *popupMenu_ = nullptr;
  // One pixel per cell, in cell order; with SetDrawCells kept between paints.
  QImage cells_;
  bool allCellsStale_ = true;
  std::vector<QPoint> staleCells_;
  std::vector<ColourValue> rowColours_;
  QImage strip_;
  // Below one pixel a cell, the brightest of each block of cells; whole and current for reducedFor_
  // cells a pixel (0: not current as a whole).
  QImage reduced_;
  int reducedFor_ = 0;
  int cellPaints_ = 0;
};

} // namespace flim
