#include "platform/DrawGrid.h"

#include "platform/QtColour.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace flim {

void CellCanvas::FillCell() {
  *pixel_ = ToQRgb(brush_);
}

DrawGrid::DrawGrid(QWidget *parent) : QAbstractScrollArea(parent) {
  // A sunken border of 2 leaves 384 x 384 for the 64 x 64 start cells inside the 388 x 388 control.
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(2);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Right presses must reach mousePressEvent, which opens the pop-up menu itself.
  viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  horizontalScrollBar()->setSingleStep(CellSize);
  verticalScrollBar()->setSingleStep(CellSize);
  UpdateScrollBars();
}

void DrawGrid::SetColCount(int count) {
  colCount_ = std::max(count, 0);
  col_ = std::clamp(col_, 0, std::max(colCount_ - 1, 0));
  UpdateScrollBars();
  Invalidate();
}

void DrawGrid::SetRowCount(int count) {
  rowCount_ = std::max(count, 0);
  row_ = std::clamp(row_, 0, std::max(rowCount_ - 1, 0));
  UpdateScrollBars();
  Invalidate();
}

void DrawGrid::Invalidate() {
  viewport()->update();
}

bool DrawGrid::CellAt(QPoint viewportPos, int &column, int &row) const {
  const int x = viewportPos.x() + horizontalScrollBar()->value();
  const int y = viewportPos.y() + verticalScrollBar()->value();
  if (x < 0 || y < 0 || viewportPos.x() >= viewport()->width() || viewportPos.y() >= viewport()->height())
    return false;
  column = x / CellSize;
  row = y / CellSize;
  return column < colCount_ && row < rowCount_;
}

QRect DrawGrid::CellRect(int column, int row) const {
  return {column * CellSize - horizontalScrollBar()->value(), row * CellSize - verticalScrollBar()->value(),
          CellSize, CellSize};
}

ColourValue DrawGrid::BackgroundColour() const {
  return FromQColor(palette().color(QPalette::Window));
}

void DrawGrid::paintEvent(QPaintEvent *event) {
  QPainter painter(viewport());
  const QRect exposed = event->rect();
  const QRect content(-horizontalScrollBar()->value(), -verticalScrollBar()->value(), colCount_ * CellSize,
                      rowCount_ * CellSize);
  const QRect cells = exposed & content;
  if (cells != exposed) {
    // The area right of and below the last cells.
    const QRegion outside = QRegion(exposed) - QRegion(cells);
    for (const QRect &r : outside)
      painter.fillRect(r, ToQRgb(BackgroundColour()));
  }
  if (!cells.isEmpty())
    PaintCells(painter, cells);
}

void DrawGrid::PaintCells(QPainter &painter, const QRect &exposed) {
  const int offX = horizontalScrollBar()->value();
  const int offY = verticalScrollBar()->value();
  const int c0 = (exposed.left() + offX) / CellSize;
  const int r0 = (exposed.top() + offY) / CellSize;
  const int c1 = std::min(colCount_ - 1, (exposed.right() + offX) / CellSize);
  const int r1 = std::min(rowCount_ - 1, (exposed.bottom() + offY) / CellSize);
  const int w = c1 - c0 + 1;
  const int h = r1 - r0 + 1;
  if (cells_.width() < w || cells_.height() < h)
    cells_ = QImage(std::max(w, cells_.width()), std::max(h, cells_.height()), QImage::Format_RGB32);
  CellCanvas canvas;
  canvas.background_ = BackgroundColour();
  const QRgb background = ToQRgb(canvas.background_);
  for (int r = 0; r < h; ++r) {
    auto *line = reinterpret_cast<QRgb *>(cells_.scanLine(r));
    for (int c = 0; c < w; ++c) {
      line[c] = background;
      if (!drawCell_)
        continue;
      canvas.pixel_ = line + c;
      canvas.rect_ = CellRect(c0 + c, r0 + r);
      drawCell_(c0 + c, r0 + r, canvas);
    }
  }
  const QRect target(c0 * CellSize - offX, r0 * CellSize - offY, w * CellSize, h * CellSize);
  painter.setClipRect(exposed);
  painter.drawImage(target, cells_, QRect(0, 0, w, h));
}

void DrawGrid::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void DrawGrid::UpdateScrollBars() {
  // Measured without scroll bars first: content that fits must not get bars that then shrink the area.
  const QSize whole = maximumViewportSize();
  const bool fits = colCount_ * CellSize <= whole.width() && rowCount_ * CellSize <= whole.height();
  const QSize area = fits ? whole : viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, colCount_ * CellSize - area.width()));
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setRange(0, std::max(0, rowCount_ * CellSize - area.height()));
  verticalScrollBar()->setPageStep(area.height());
}

void DrawGrid::ScrollToCell(int column, int row) {
  const QRect cell = CellRect(column, row);
  QScrollBar *h = horizontalScrollBar();
  QScrollBar *v = verticalScrollBar();
  if (cell.left() < 0)
    h->setValue(h->value() + cell.left());
  else if (cell.right() >= viewport()->width())
    h->setValue(h->value() + cell.right() - viewport()->width() + 1);
  if (cell.top() < 0)
    v->setValue(v->value() + cell.top());
  else if (cell.bottom() >= viewport()->height())
    v->setValue(v->value() + cell.bottom() - viewport()->height() + 1);
}

void DrawGrid::Select(int column, int row) {
  bool canSelect = true;
  if (selectCell_)
    selectCell_(column, row, canSelect);
  if (!canSelect)
    return;
  const QRect old = CellRect(col_, row_);
  col_ = column;
  row_ = row;
  viewport()->update(old);
  viewport()->update(CellRect(col_, row_));
}

void DrawGrid::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    if (popupMenu_)
      popupMenu_->popup(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton)
    return;
  int column = 0;
  int row = 0;
  if (!CellAt(event->position().toPoint(), column, row))
    return;
  dragging_ = true;
  dragCol_ = column;
  dragRow_ = row;
  Select(column, row);
}

void DrawGrid::mouseMoveEvent(QMouseEvent *event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton))
    return;
  int column = 0;
  int row = 0;
  if (!CellAt(event->position().toPoint(), column, row) || (column == dragCol_ && row == dragRow_))
    return;
  dragCol_ = column;
  dragRow_ = row;
  Select(column, row);
}

void DrawGrid::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    dragging_ = false;
}

// The second press of a double click only reports the double click; it must not toggle the cell again.
void DrawGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    emit doubleClicked();
}

void DrawGrid::keyPressEvent(QKeyEvent *event) {
  int column = col_;
  int row = row_;
  switch (event->key()) {
  case Qt::Key_Left:
    --column;
    break;
  case Qt::Key_Right:
    ++column;
    break;
  case Qt::Key_Up:
    --row;
    break;
  case Qt::Key_Down:
    ++row;
    break;
  default:
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  if (column < 0 || row < 0 || column >= colCount_ || row >= rowCount_)
    return;
  Select(column, row);
  ScrollToCell(col_, row_);
}

} // namespace flim
