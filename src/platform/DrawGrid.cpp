#include "platform/DrawGrid.h"

#include "platform/QtColour.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace flim {
namespace {

constexpr Zoom ZoomLadder[] = {{1, 16}, {1, 12}, {1, 8}, {1, 6}, {1, 4},  {1, 3},  {1, 2},  {1, 1}, {2, 1},
                               {3, 1},  {4, 1},  {6, 1}, {8, 1}, {12, 1}, {16, 1}, {24, 1}, {32, 1}};
// Pixels of one strip: small enough to stay in the second-level cache while Qt copies it out.
constexpr int StripPixels = 32 * 1024;
constexpr int WheelStep = 120;

// Each of n pixels written `size` times in a row, exactly n x size pixels.
void Widen(const QRgb *in, int n, int size, QRgb *out) {
  int i = 0;
#if defined(__SSE2__)
  if (size == 2) {
    for (; i + 4 <= n; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * i), _mm_unpacklo_epi32(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * i + 4), _mm_unpackhi_epi32(v, v));
    }
  } else {
    // Whole groups of four, running into the next cell, which then overwrites them; the last cell
    // is left to the exact loop below.
    for (; i + 1 < n; ++i) {
      const __m128i v = _mm_set1_epi32(static_cast<int>(in[i]));
      for (int k = 0; k < size; k += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i * size + k), v);
    }
  }
#endif
  for (; i < n; ++i)
    std::fill_n(out + i * size, size, in[i]);
}

int CeilDiv(int a, int b) {
  return (a + b - 1) / b;
}

Zoom Clamped(Zoom zoom) {
  if (zoom.cells > 1)
    return {1, std::min(zoom.cells, DrawGrid::MaxCellsPerPixel)};
  return {std::clamp(zoom.pixels, DrawGrid::MinCellSize, DrawGrid::MaxCellSize), 1};
}

// Rec. 709 weights on the stored values, in whole numbers: only the order of colours matters here.
int Luma(QRgb colour) {
  return 2126 * qRed(colour) + 7152 * qGreen(colour) + 722 * qBlue(colour);
}

// The Luma of n colours into out.
void Lumas(const QRgb *in, int n, int *out) {
  int i = 0;
#if defined(__SSE2__)
  // Blue, green, red and alpha as 16-bit lanes: one multiply-add gives 722 b + 7152 g and 2126 r + 0 a
  // for each pixel, whose two halves are then added.
  const __m128i weights = _mm_setr_epi16(722, 7152, 2126, 0, 722, 7152, 2126, 0);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights);
    const __m128i loSums = _mm_add_epi32(lo, _mm_srli_epi64(lo, 32));
    const __m128i hiSums = _mm_add_epi32(hi, _mm_srli_epi64(hi, 32));
    const __m128 sums =
        _mm_shuffle_ps(_mm_castsi128_ps(loSums), _mm_castsi128_ps(hiSums), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_castps_si128(sums));
  }
#endif
  for (; i < n; ++i)
    out[i] = Luma(in[i]);
}

// Each pixel of `pixels` in out takes, of the n x n cells it covers, the colour of largest luminance
// (the first of equals, row by row), so that a single bright pixel among dark ones still shows. The
// luminances of a row of cells are taken in one pass, and the choice made without branches, which
// random pictures would mispredict half the time.
void Reduce(const QImage &cells, int n, const QRect &pixels, QImage &out) {
  const int first = pixels.left() * n;
  const int count = std::min(cells.width(), (pixels.right() + 1) * n) - first;
  if (pixels.isEmpty() || count <= 0)
    return;
  const int width = std::min(pixels.width(), CeilDiv(count, n));
  std::vector<int> best(static_cast<std::size_t>(width));
  std::vector<QRgb> chosen(static_cast<std::size_t>(width));
  std::vector<int> luma(static_cast<std::size_t>(count));
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    const int rowEnd = std::min(cells.height(), (y + 1) * n);
    if (rowEnd <= y * n)
      continue;
    std::fill(best.begin(), best.end(), -1);
    for (int row = y * n; row < rowEnd; ++row) {
      const auto *in = reinterpret_cast<const QRgb *>(cells.constScanLine(row)) + first;
      Lumas(in, count, luma.data());
      for (int x = 0, c = 0; x < width; ++x) {
        int brightest = best[static_cast<std::size_t>(x)];
        QRgb colour = chosen[static_cast<std::size_t>(x)];
        for (const int end = std::min(count, c + n); c < end; ++c) {
          const bool brighter = luma[static_cast<std::size_t>(c)] > brightest;
          brightest = brighter ? luma[static_cast<std::size_t>(c)] : brightest;
          colour = brighter ? in[c] : colour;
        }
        best[static_cast<std::size_t>(x)] = brightest;
        chosen[static_cast<std::size_t>(x)] = colour;
      }
    }
    std::copy(chosen.begin(), chosen.end(), reinterpret_cast<QRgb *>(out.scanLine(y)) + pixels.left());
  }
}

} // namespace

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
  viewport()->setMouseTracking(true);
  horizontalScrollBar()->setSingleStep(zoom_.pixels);
  verticalScrollBar()->setSingleStep(zoom_.pixels);
  ResizeCells();
  UpdateScrollBars();
}

void DrawGrid::SetColCount(int count) {
  colCount_ = std::max(count, 0);
  col_ = std::clamp(col_, 0, std::max(colCount_ - 1, 0));
  ResizeCells();
  UpdateScrollBars();
  Invalidate();
}

void DrawGrid::SetRowCount(int count) {
  rowCount_ = std::max(count, 0);
  row_ = std::clamp(row_, 0, std::max(rowCount_ - 1, 0));
  ResizeCells();
  UpdateScrollBars();
  Invalidate();
}

void DrawGrid::SetDrawCells(std::function<void(int, int, int, ColourValue *)> handler) {
  drawCells_ = std::move(handler);
  Invalidate();
}

void DrawGrid::ResizeCells() {
  if (cells_.width() == colCount_ && cells_.height() == rowCount_)
    return;
  cells_ = colCount_ > 0 && rowCount_ > 0 ? QImage(colCount_, rowCount_, QImage::Format_RGB32) : QImage();
  rowColours_.assign(static_cast<std::size_t>(colCount_), 0);
  allCellsStale_ = true;
  reducedFor_ = 0;
}

void DrawGrid::Invalidate() {
  ForgetColours();
  viewport()->update();
}

void DrawGrid::ForgetColours() {
  allCellsStale_ = true;
  staleCells_.clear();
}

void DrawGrid::InvalidateCell(int column, int row) {
  if (column < 0 || row < 0 || column >= colCount_ || row >= rowCount_)
    return;
  if (!allCellsStale_)
    staleCells_.emplace_back(column, row);
  viewport()->update(ShownRect(column, row));
}

QImage DrawGrid::CellImage() {
  if (cells_.isNull())
    return {};
  if (drawCells_)
    RefreshKeptCells();
  else
    AskCells(cells_.rect());
  return cells_.copy();
}

bool DrawGrid::CellAt(QPointF viewportPos, int &column, int &row) const {
  if (viewportPos.x() < 0 || viewportPos.y() < 0 || viewportPos.x() >= viewport()->width() ||
      viewportPos.y() >= viewport()->height())
    return false;
  const QPointF at = ImagePointAt(viewportPos);
  column = static_cast<int>(std::floor(at.x()));
  row = static_cast<int>(std::floor(at.y()));
  return column < colCount_ && row < rowCount_;
}

QRect DrawGrid::ShownRect(int column, int row) const {
  const int offX = horizontalScrollBar()->value();
  const int offY = verticalScrollBar()->value();
  if (zoom_.cells > 1)
    return {column / zoom_.cells - offX, row / zoom_.cells - offY, 1, 1};
  return {column * zoom_.pixels - offX, row * zoom_.pixels - offY, zoom_.pixels, zoom_.pixels};
}

QRect DrawGrid::CellRect(int column, int row) const {
  const QRect shown = ShownRect(column, row);
  return zoom_.cells > 1 ? QRect(shown.topLeft(), QSize(0, 0)) : shown;
}

QSize DrawGrid::ContentSize() const {
  if (zoom_.cells > 1)
    return {CeilDiv(colCount_, zoom_.cells), CeilDiv(rowCount_, zoom_.cells)};
  return {colCount_ * zoom_.pixels, rowCount_ * zoom_.pixels};
}

int DrawGrid::FirstCellOf(int p) const {
  return zoom_.cells > 1 ? p * zoom_.cells : p / zoom_.pixels;
}

int DrawGrid::LastCellOf(int p) const {
  return zoom_.cells > 1 ? p * zoom_.cells + zoom_.cells - 1 : p / zoom_.pixels;
}

ColourValue DrawGrid::BackgroundColour() const {
  return FromQColor(palette().color(QPalette::Window));
}

void DrawGrid::SetZoom(Zoom zoom, QPoint anchor) {
  zoom = Clamped(zoom);
  if (zoom == zoom_)
    return;
  QScrollBar *h = horizontalScrollBar();
  QScrollBar *v = verticalScrollBar();
  const QPointF at = ImagePointAt(anchor);
  zoom_ = zoom;
  h->setSingleStep(zoom.pixels);
  v->setSingleStep(zoom.pixels);
  UpdateScrollBars();
  const QPointF content = ContentPointOf(at);
  h->setValue(static_cast<int>(content.x()) - anchor.x());
  v->setValue(static_cast<int>(content.y()) - anchor.y());
  viewport()->update();
  emit zoomChanged();
}

void DrawGrid::SetZoom(Zoom zoom) {
  SetZoom(zoom, viewport()->rect().center());
}

void DrawGrid::SetCellSize(int size, QPoint anchor) {
  SetZoom({size, 1}, anchor);
}

void DrawGrid::SetCellSize(int size) {
  SetCellSize(size, viewport()->rect().center());
}

void DrawGrid::ZoomIn(QPoint anchor) {
  const Zoom *next = std::upper_bound(std::begin(ZoomLadder), std::end(ZoomLadder), zoom_);
  if (next != std::end(ZoomLadder))
    SetZoom(*next, anchor);
}

void DrawGrid::ZoomOut(QPoint anchor) {
  const Zoom *next = std::lower_bound(std::begin(ZoomLadder), std::end(ZoomLadder), zoom_);
  if (next != std::begin(ZoomLadder))
    SetZoom(*std::prev(next), anchor);
}

void DrawGrid::ZoomIn() {
  ZoomIn(viewport()->rect().center());
}

void DrawGrid::ZoomOut() {
  ZoomOut(viewport()->rect().center());
}

Zoom DrawGrid::FitZoom() const {
  return FitZoom(colCount_, rowCount_);
}

Zoom DrawGrid::FitZoom(int columns, int rows) const {
  if (columns <= 0 || rows <= 0)
    return {MaxCellSize, 1};
  const QSize whole = maximumViewportSize();
  const int width = std::max(whole.width(), 1);
  const int height = std::max(whole.height(), 1);
  const int size = std::min(width / columns, height / rows);
  if (size >= 1)
    return Clamped({size, 1});
  return Clamped({1, std::max(CeilDiv(columns, width), CeilDiv(rows, height))});
}

void DrawGrid::paintEvent(QPaintEvent *event) {
  QPainter painter(viewport());
  const QRect exposed = event->rect();
  const QRect content(QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value()), ContentSize());
  const QRect area = exposed & content;
  if (area != exposed) {
    // The area right of and below the last cells.
    const QRegion outside = QRegion(exposed) - QRegion(area);
    for (const QRect &r : outside)
      painter.fillRect(r, ToQRgb(BackgroundColour()));
  }
  if (area.isEmpty())
    return;
  const QRect cells = ExposedCells(area);
  painter.setClipRect(area);
  if (zoom_.cells > 1) {
    PaintReduced(painter, area, cells);
  } else {
    if (drawCells_)
      RefreshKeptCells();
    else
      AskCells(cells);
    PaintCells(painter, cells, area, event->region() & area);
  }
  if (overlay_)
    overlay_(painter, cells);
  ++cellPaints_;
}

void DrawGrid::SetPointerTool(bool on) {
  pointerTool_ = on;
  pointerDown_ = false;
  dragging_ = false;
}

// Multiplied and divided by whole numbers only, so that the two ways are exact inverses wherever the
// numbers allow.
QPointF DrawGrid::ImagePointAt(QPointF viewportPos) const {
  const QPointF content = viewportPos + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
  return zoom_.cells > 1 ? content * zoom_.cells : content / zoom_.pixels;
}

QPointF DrawGrid::ContentPointOf(QPointF imagePoint) const {
  return zoom_.cells > 1 ? imagePoint / zoom_.cells : imagePoint * zoom_.pixels;
}

QPointF DrawGrid::ViewportPointOf(QPointF imagePoint) const {
  return ContentPointOf(imagePoint) - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// The cells a viewport rectangle touches, as a rectangle of columns and rows.
QRect DrawGrid::ExposedCells(const QRect &area) const {
  const int offX = horizontalScrollBar()->value();
  const int offY = verticalScrollBar()->value();
  const int c0 = FirstCellOf(area.left() + offX);
  const int r0 = FirstCellOf(area.top() + offY);
  const int c1 = std::min(colCount_ - 1, LastCellOf(area.right() + offX));
  const int r1 = std::min(rowCount_ - 1, LastCellOf(area.bottom() + offY));
  return QRect(QPoint(c0, r0), QPoint(c1, r1));
}

void DrawGrid::AskCells(const QRect &cells) {
  CellCanvas canvas;
  canvas.background_ = BackgroundColour();
  const QRgb background = ToQRgb(canvas.background_);
  for (int r = cells.top(); r <= cells.bottom(); ++r) {
    auto *line = reinterpret_cast<QRgb *>(cells_.scanLine(r));
    for (int c = cells.left(); c <= cells.right(); ++c) {
      line[c] = background;
      if (!drawCell_)
        continue;
      canvas.pixel_ = line + c;
      canvas.rect_ = CellRect(c, r);
      drawCell_(c, r, canvas);
    }
  }
}

void DrawGrid::RefreshKeptCells() {
  if (allCellsStale_) {
    emit cellsRefreshing();
    for (int r = 0; r < rowCount_; ++r) {
      drawCells_(0, r, colCount_, rowColours_.data());
      auto *line = reinterpret_cast<QRgb *>(cells_.scanLine(r));
      for (int c = 0; c < colCount_; ++c)
        line[c] = ToQRgb(rowColours_[static_cast<std::size_t>(c)]);
    }
    reducedFor_ = 0;
  } else {
    for (const QPoint &cell : staleCells_) {
      ColourValue colour = 0;
      drawCells_(cell.x(), cell.y(), 1, &colour);
      cells_.setPixel(cell, ToQRgb(colour));
      ReduceChangedCell(cell);
    }
  }
  allCellsStale_ = false;
  staleCells_.clear();
}

// The reduced image follows a changed cell where it is current as a whole; one made for another zoom
// is no longer current at all.
void DrawGrid::ReduceChangedCell(QPoint cell) {
  if (reducedFor_ != zoom_.cells) {
    reducedFor_ = 0;
    return;
  }
  ReduceCells(QRect(cell.x() / zoom_.cells, cell.y() / zoom_.cells, 1, 1));
}

void DrawGrid::ReduceCells(const QRect &pixels) {
  const QSize size = ContentSize();
  if (reduced_.size() != size)
    reduced_ = QImage(size, QImage::Format_RGB32);
  Reduce(cells_, zoom_.cells, pixels & reduced_.rect(), reduced_);
}

// Kept colours are reduced once for the zoom and then only where a cell changes; colours asked at every
// paint are reduced where they are shown.
void DrawGrid::PaintReduced(QPainter &painter, const QRect &area, const QRect &cells) {
  const QRect pixels = area.translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
  if (drawCells_) {
    RefreshKeptCells();
    if (reducedFor_ != zoom_.cells) {
      ReduceCells(QRect(QPoint(0, 0), ContentSize()));
      reducedFor_ = zoom_.cells;
    }
  } else {
    AskCells(cells);
    ReduceCells(pixels);
    reducedFor_ = 0;
  }
  painter.drawImage(area.topLeft(), reduced_, pixels);
}

// The pixels of cell row `row` from viewport x on, `width` of them, into out: a part of a cell at
// either end, the whole cells between widened.
void DrawGrid::WidenSpan(int row, int x, int width, QRgb *out) const {
  const int size = zoom_.pixels;
  const int content = x + horizontalScrollBar()->value();
  const auto *cells = reinterpret_cast<const QRgb *>(cells_.constScanLine(row));
  int column = content / size;
  const int head = std::min(width, size - content % size);
  out = std::fill_n(out, head, cells[column++]);
  width -= head;
  const int whole = width / size;
  Widen(cells + column, whole, size, out);
  const int tail = width - whole * size;
  if (tail > 0)
    std::fill_n(out + whole * size, tail, cells[column + whole]);
}

// The image Qt's raster engine paints the viewport into (the window's, or a grab's), when the grid may
// write its pixels there itself.
QImage *DrawGrid::WindowImage(QPainter &painter, QPoint &offset) const {
  // A widget on the viewport would be painted over.
  if (viewport()->findChild<QWidget *>())
    return nullptr;
  QPaintEngine *engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
      engine->paintDevice()->devType() != QInternal::Image)
    return nullptr;
  auto *image = static_cast<QImage *>(engine->paintDevice());
  const QTransform t = painter.deviceTransform();
  const bool opaque32 = image->format() == QImage::Format_RGB32 ||
                        image->format() == QImage::Format_ARGB32_Premultiplied ||
                        image->format() == QImage::Format_ARGB32;
  if (!opaque32 || t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
      t.dy() != std::floor(t.dy()))
    return nullptr;
  offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
  return image;
}

// Straight into the window's image, one write per pixel and only inside the exposed region.
// Measured on a 512 x 512 image zoomed from 1 to 2 in a 754 x 796 view, against one plain copy of the
// view: Qt's scaled drawImage 4.4 x, widened strips drawn by Qt 2.1 x, widened straight 1.0 x.
void DrawGrid::PaintCellsInto(QImage &window, QPoint offset, const QRegion &region) {
  const int offY = verticalScrollBar()->value();
  const int size = zoom_.pixels;
  const QRect inWindow = window.rect().translated(-offset);
  for (const QRect &part : region) {
    const QRect r = part & inWindow;
    if (r.isEmpty())
      continue;
    const auto bytes = static_cast<std::size_t>(r.width()) * sizeof(QRgb);
    for (int row = (r.top() + offY) / size; row * size - offY <= r.bottom(); ++row) {
      const int top = std::max(r.top(), row * size - offY);
      const int bottom = std::min(r.bottom(), (row + 1) * size - offY - 1);
      auto *first = reinterpret_cast<QRgb *>(const_cast<uchar *>(window.constScanLine(top + offset.y()))) +
                    r.left() + offset.x();
      WidenSpan(row, r.left(), r.width(), first);
      for (int y = top + 1; y <= bottom; ++y)
        std::memcpy(const_cast<uchar *>(window.constScanLine(y + offset.y())) +
                        static_cast<std::size_t>(r.left() + offset.x()) * sizeof(QRgb),
                    first, bytes);
    }
  }
}

void DrawGrid::PaintCells(QPainter &painter, const QRect &cells, const QRect &area, const QRegion &region) {
  const int offX = horizontalScrollBar()->value();
  const int offY = verticalScrollBar()->value();
  const int size = zoom_.pixels;
  if (size == 1) {
    painter.drawImage(QPoint(cells.left() - offX, cells.top() - offY), cells_, cells);
    return;
  }
  QPoint offset;
  if (QImage *window = WindowImage(painter, offset)) {
    PaintCellsInto(*window, offset, region);
    return;
  }
  // Elsewhere (a recorded picture, printing, another paint engine): strips of the area, small enough to
  // stay in the processor's cache, drawn by Qt.
  const int width = area.width();
  const int rowsPerStrip = std::max(1, StripPixels / (width * size));
  if (strip_.width() < width || strip_.height() < rowsPerStrip * size)
    strip_ = QImage(std::max(strip_.width(), width), std::max(strip_.height(), rowsPerStrip * size),
                    QImage::Format_RGB32);
  const auto lineBytes = static_cast<std::size_t>(width) * sizeof(QRgb);
  for (int r0 = cells.top(); r0 <= cells.bottom(); r0 += rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, cells.bottom() - r0 + 1);
    for (int i = 0; i < rows; ++i) {
      auto *line = reinterpret_cast<QRgb *>(strip_.scanLine(i * size));
      WidenSpan(r0 + i, area.left(), width, line);
      for (int k = 1; k < size; ++k)
        std::memcpy(strip_.scanLine(i * size + k), line, lineBytes);
    }
    painter.drawImage(QPoint(area.left(), r0 * size - offY), strip_, QRect(0, 0, width, rows * size));
  }
}

void DrawGrid::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void DrawGrid::UpdateScrollBars() {
  // Measured without scroll bars first: content that fits must not get bars that then shrink the area.
  const QSize whole = maximumViewportSize();
  const int width = ContentSize().width();
  const int height = ContentSize().height();
  const bool fits = width <= whole.width() && height <= whole.height();
  const QSize area = fits ? whole : viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, width - area.width()));
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setRange(0, std::max(0, height - area.height()));
  verticalScrollBar()->setPageStep(area.height());
}

void DrawGrid::ScrollToCell(int column, int row) {
  const QRect cell = ShownRect(column, row);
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
  const int oldCol = col_;
  const int oldRow = row_;
  col_ = column;
  row_ = row;
  InvalidateCell(oldCol, oldRow);
  InvalidateCell(col_, row_);
}

void DrawGrid::Hover(QPointF viewportPos) {
  int column = -1;
  int row = -1;
  if (!CellAt(viewportPos, column, row))
    column = row = -1;
  if (column == hoverCol_ && row == hoverRow_)
    return;
  hoverCol_ = column;
  hoverRow_ = row;
  emit cellHovered(column, row);
}

void DrawGrid::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    if (popupMenu_)
      popupMenu_->popup(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton)
    return;
  if (pointerTool_) {
    pointerDown_ = true;
    emit pointerPressed(ImagePointAt(event->position()), event->modifiers());
    return;
  }
  int column = 0;
  int row = 0;
  if (!CellAt(event->position(), column, row))
    return;
  if (event->modifiers() & Qt::ShiftModifier) {
    emit cellPeeked(column, row);
    return;
  }
  dragging_ = true;
  dragCol_ = column;
  dragRow_ = row;
  emit dragStarted();
  Select(column, row);
}

void DrawGrid::mouseMoveEvent(QMouseEvent *event) {
  Hover(event->position());
  if (pointerTool_) {
    emit pointerMoved(ImagePointAt(event->position()));
    return;
  }
  if (!dragging_ || !(event->buttons() & Qt::LeftButton))
    return;
  int column = 0;
  int row = 0;
  if (!CellAt(event->position(), column, row) || (column == dragCol_ && row == dragRow_))
    return;
  dragCol_ = column;
  dragRow_ = row;
  Select(column, row);
}

void DrawGrid::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  if (pointerTool_ && pointerDown_) {
    pointerDown_ = false;
    emit pointerReleased(ImagePointAt(event->position()));
  }
  if (dragging_) {
    dragging_ = false;
    emit dragEnded();
  }
}

// The second press of a double click only reports the double click; it must not toggle the cell again.
void DrawGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  if (pointerTool_)
    emit pointerDoubleClicked(ImagePointAt(event->position()));
  else
    emit doubleClicked();
}

void DrawGrid::wheelEvent(QWheelEvent *event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  // Fine-grained wheels send parts of a step; a zoom step waits for a whole one.
  wheelSteps_ += event->angleDelta().y();
  if (wheelTaken_) {
    const int steps = wheelSteps_ / WheelStep;
    wheelSteps_ -= steps * WheelStep;
    if (steps != 0)
      emit wheelTurned(steps);
    event->accept();
    return;
  }
  const QPoint at = event->position().toPoint();
  for (; wheelSteps_ >= WheelStep; wheelSteps_ -= WheelStep)
    ZoomIn(at);
  for (; wheelSteps_ <= -WheelStep; wheelSteps_ += WheelStep)
    ZoomOut(at);
  event->accept();
}

bool DrawGrid::viewportEvent(QEvent *event) {
  if (event->type() == QEvent::Leave)
    Hover(QPointF(-1, -1));
  return QAbstractScrollArea::viewportEvent(event);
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
