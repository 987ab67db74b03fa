#pragma once

#include "view/Colour.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>

class QMenu;

// A grid of owner-drawn square cells. The owner's draw handler colours one cell at a time through a
// CellCanvas; the grid collects the exposed cells into one image of cell colours and paints that image
// scaled, so a repaint costs the visible cells, not the image size, and never one fill per cell.
namespace flim {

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
  static constexpr int CellSize = 6;

  explicit DrawGrid(QWidget *parent = nullptr);

  void SetColCount(int count);
  void SetRowCount(int count);
  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  int Col() const { return col_; }
  int Row() const { return row_; }

  // (column, row, canvas): colour the cell by setting the brush and filling.
  void SetDrawCell(std::function<void(int, int, CellCanvas &)> handler) { drawCell_ = std::move(handler); }
  // (column, row, canSelect): raised whenever the grid is about to make a cell current; clearing
  // canSelect keeps the old one.
  void SetSelectCell(std::function<void(int, int, bool &)> handler) { selectCell_ = std::move(handler); }
  void SetPopupMenu(QMenu *menu) { popupMenu_ = menu; }
  QMenu *PopupMenu() const { return popupMenu_; }

  // Requests a repaint of every cell from the event loop.
  void Invalidate();
  // The cell under a point of the viewport, or false outside the cells.
  bool CellAt(QPoint viewportPos, int &column, int &row) const;
  // The rectangle of a cell on the viewport (may lie outside it when scrolled away).
  QRect CellRect(int column, int row) const;
  ColourValue BackgroundColour() const;

signals:
  void doubleClicked();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Select(int column, int row);
  void UpdateScrollBars();
  void ScrollToCell(int column, int row);
  void PaintCells(QPainter &painter, const QRect &exposed);

  int colCount_ = 64;
  int rowCount_ = 64;
  int col_ = 0;
  int row_ = 0;
  bool dragging_ = false;
  int dragCol_ = -1;
  int dragRow_ = -1;
  std::function<void(int, int, CellCanvas &)> drawCell_;
  std::function<void(int, int, bool &)> selectCell_;
  QMenu *popupMenu_ = nullptr;
  QImage cells_;
};

} // namespace flim
