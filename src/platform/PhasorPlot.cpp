#include "platform/PhasorPlot.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace flim {
namespace {

constexpr double GWidth = PhasorPlot::GMax - PhasorPlot::GMin;
constexpr double SHeight = PhasorPlot::SMax - PhasorPlot::SMin;
constexpr int TickPixels = 4;
constexpr int Gap = 4;
constexpr double MarkRadius = 3.5;
// How near the centre or the rim a press must be to take hold of a cursor there.
constexpr double CentrePixels = 6;
constexpr double RimPixels = 4;
constexpr double MinRadius = 0.005;
// The density's colour scale, light for a few points, dark for many: blue stays clear of every cursor
// colour.
constexpr QRgb FewPoints = qRgb(158, 202, 225);
constexpr QRgb ManyPoints = qRgb(8, 48, 107);

double Distance(QPointF a, QPointF b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QPointF Unit(QPointF v) {
  const double length = std::hypot(v.x(), v.y());
  return length > 0 ? v / length : QPointF(0, -1);
}

// A box of size beside anchor on the side direction points to: a direction of (0, 1) hangs it below the
// anchor, (-1, 0) puts it to the left.
QRectF TextBox(QPointF anchor, QPointF direction, QSizeF size) {
  const QPointF centre =
      anchor + QPointF(direction.x() * size.width() / 2, direction.y() * size.height() / 2);
  return {centre - QPointF(size.width() / 2, size.height() / 2), size};
}

int Channel(int few, int many, double fraction) {
  return static_cast<int>(std::lround(few + (many - few) * fraction));
}

} // namespace

PhasorPlot::PhasorPlot(QWidget *parent) : QWidget(parent) {
  setMouseTracking(true);
}

QSize PhasorPlot::sizeHint() const {
  return {480, 340};
}

QColor PhasorPlot::CursorColour(int i) {
  static const QColor colours[CursorCount] = {QColor(228, 26, 28), QColor(255, 127, 0), QColor(77, 175, 74),
                                              QColor(200, 0, 200)};
  return i >= 0 && i < CursorCount ? colours[i] : QColor();
}

QColor PhasorPlot::MarkColour() {
  return {0, 0, 0};
}

QColor PhasorPlot::DensityColour(double fraction) {
  const double t = std::clamp(fraction, 0.0, 1.0);
  return {Channel(qRed(FewPoints), qRed(ManyPoints), t), Channel(qGreen(FewPoints), qGreen(ManyPoints), t),
          Channel(qBlue(FewPoints), qBlue(ManyPoints), t)};
}

void PhasorPlot::SetPoints(const std::vector<double> &g, const std::vector<double> &s) {
  g_ = g;
  s_ = s;
  pointsStale_ = true;
  update();
}

void PhasorPlot::SetHighlight(const std::vector<std::uint8_t> &mask, const QColor &colour) {
  mask_ = mask;
  highlightColour_ = colour;
  highlightStale_ = true;
  update();
}

void PhasorPlot::SetFrequencyMhz(double frequencyMhz) {
  frequencyMhz_ = frequencyMhz;
  update();
}

void PhasorPlot::SetCursor(int i, bool on, double g, double s, double r) {
  if (i < 0 || i >= CursorCount)
    return;
  cursors_[static_cast<std::size_t>(i)] = {on, g, s, std::max(r, 0.0)};
  update();
}

PhasorCursor PhasorPlot::Cursor(int i) const {
  return i >= 0 && i < CursorCount ? cursors_[static_cast<std::size_t>(i)] : PhasorCursor{};
}

PhasorPlot::Frame PhasorPlot::CurrentFrame() const {
  const QFontMetrics metrics(font());
  const int left = TickPixels + 3 * Gap + metrics.horizontalAdvance("0.6") + metrics.horizontalAdvance("s");
  const int bottom = TickPixels + Gap + 2 * metrics.height();
  const int top = metrics.height() / 2 + Gap;
  const int right = metrics.horizontalAdvance("1") + Gap;
  const QRect room = rect().adjusted(left, top, -right, -bottom);
  const double scale = std::max(0.0, std::min(room.width() / GWidth, room.height() / SHeight));
  const QSize size(static_cast<int>(std::lround(GWidth * scale)),
                   static_cast<int>(std::lround(SHeight * scale)));
  const QPoint corner(room.left() + (room.width() - size.width()) / 2,
                      room.top() + (room.height() - size.height()) / 2);
  return {QRect(corner, size), scale};
}

QPointF PhasorPlot::ToWidget(double g, double s) const {
  const Frame frame = CurrentFrame();
  return {frame.area.left() + (g - GMin) * frame.scale, frame.area.top() + (SMax - s) * frame.scale};
}

PhasorPlot::Point PhasorPlot::ToPhasor(QPointF position) const {
  const Frame frame = CurrentFrame();
  if (frame.scale <= 0)
    return {};
  return {GMin + (position.x() - frame.area.left()) / frame.scale,
          SMax - (position.y() - frame.area.top()) / frame.scale};
}

int PhasorPlot::BinCount(double g, double s) const {
  const Density &density = Bins();
  const int bin = density.Bin(g, s);
  return bin < 0 ? 0 : static_cast<int>(density.counts[static_cast<std::size_t>(bin)]);
}

const PhasorPlot::Density &PhasorPlot::Bins() const {
  const Frame frame = CurrentFrame();
  if (pointsStale_ || !(frame == density_.frame)) {
    density_.frame = frame;
    density_.binsPerUnit = frame.scale / BinPixels;
    density_.columns = static_cast<int>(std::ceil(GWidth * density_.binsPerUnit));
    density_.rows = static_cast<int>(std::ceil(SHeight * density_.binsPerUnit));
    CountPoints(density_);
    PaintDensity(density_);
    pointsStale_ = false;
    highlightStale_ = true;
  }
  if (highlightStale_) {
    PaintHighlight(density_);
    highlightStale_ = false;
  }
  return density_;
}

int PhasorPlot::Density::Bin(double g, double s) const {
  const double x = (g - GMin) * binsPerUnit;
  const double y = (SMax - s) * binsPerUnit;
  // Written so that NaN fails too: a pixel without a phasor falls in no bin.
  if (!(x >= 0 && x < columns && y >= 0 && y < rows))
    return -1;
  return static_cast<int>(y) * columns + static_cast<int>(x);
}

void PhasorPlot::CountPoints(Density &density) const {
  density.counts.assign(static_cast<std::size_t>(density.columns) * static_cast<std::size_t>(density.rows),
                        0);
  const std::size_t n = std::min(g_.size(), s_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int bin = density.Bin(g_[i], s_[i]);
    if (bin >= 0)
      ++density.counts[static_cast<std::size_t>(bin)];
  }
}

// One pixel per bin; empty bins stay transparent so that the plot's background shows.
void PhasorPlot::PaintDensity(Density &density) const {
  density.picture = QImage(density.columns, density.rows, QImage::Format_ARGB32_Premultiplied);
  density.picture.fill(Qt::transparent);
  const std::uint32_t most =
      density.counts.empty() ? 0 : *std::max_element(density.counts.begin(), density.counts.end());
  const double logMost = most > 1 ? std::log(static_cast<double>(most)) : 0.0;
  for (int row = 0; row < density.rows; ++row) {
    auto *line = reinterpret_cast<QRgb *>(density.picture.scanLine(row));
    const std::uint32_t *counts = density.counts.data() + static_cast<std::size_t>(row) * density.columns;
    for (int column = 0; column < density.columns; ++column)
      if (counts[column] > 0)
        line[column] =
            DensityColour(logMost > 0 ? std::log(static_cast<double>(counts[column])) / logMost : 1.0).rgb();
  }
}

void PhasorPlot::PaintHighlight(Density &density) const {
  density.highlight = QImage(density.columns, density.rows, QImage::Format_ARGB32_Premultiplied);
  density.highlight.fill(Qt::transparent);
  // Rows of 32-bit pixels need no padding, so a bin's index is its pixel's; bits() once, as scanLine()
  // checks for sharing at every call.
  auto *pixels = reinterpret_cast<QRgb *>(density.highlight.bits());
  const QRgb colour = qPremultiply(highlightColour_.rgba());
  // nothing selected, the usual case when a window opens: no pass over the points
  if (std::all_of(mask_.begin(), mask_.end(), [](std::uint8_t entry) { return entry == 0; }))
    return;
  const std::size_t n = std::min({mask_.size(), g_.size(), s_.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const int bin = mask_[i] != 0 ? density.Bin(g_[i], s_[i]) : -1;
    if (bin >= 0)
      pixels[bin] = colour;
  }
}

void PhasorPlot::paintEvent(QPaintEvent *) {
  const Density &density = Bins();
  const Frame &frame = density.frame;
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.fillRect(frame.area, palette().color(QPalette::Base));
  // Each bin widened to BinPixels x BinPixels screen pixels, without smoothing, so that bins stay sharp.
  const QRect bins(frame.area.topLeft(), QSize(density.columns, density.rows) * BinPixels);
  painter.save();
  painter.setClipRect(frame.area);
  painter.drawImage(bins, density.picture);
  if (!mask_.empty())
    painter.drawImage(bins, density.highlight);
  painter.restore();
  painter.setRenderHint(QPainter::Antialiasing);
  DrawAxes(painter, frame);
  DrawSemicircle(painter);
  DrawMarks(painter);
  DrawCursors(painter);
}

void PhasorPlot::DrawAxes(QPainter &painter, const Frame &frame) const {
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.drawLine(ToWidget(GMin, 0), ToWidget(GMax, 0));
  painter.drawLine(ToWidget(0, SMin), ToWidget(0, SMax));
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(frame.area).adjusted(0.5, 0.5, -0.5, -0.5));
  DrawAxis(painter, frame, Axis::G);
  DrawAxis(painter, frame, Axis::S);
}

// Ticks every 0.1 outside the plot's bottom (g) or left (s) edge, numbered every 0.2, and the title
// beyond the numbers.
void PhasorPlot::DrawAxis(QPainter &painter, const Frame &frame, Axis axis) const {
  const QFontMetrics metrics(font());
  const bool alongG = axis == Axis::G;
  const QPointF outward = alongG ? QPointF(0, 1) : QPointF(-1, 0);
  const int tenths = alongG ? 10 : 6;
  double numbersDepth = 0;
  for (int k = 0; k <= tenths; ++k) {
    const double v = k / 10.0;
    const QPointF at = alongG ? QPointF(ToWidget(v, 0).x(), frame.area.bottom() + 1.0)
                              : QPointF(frame.area.left(), ToWidget(0, v).y());
    painter.drawLine(at, at + outward * TickPixels);
    if (k % 2 != 0)
      continue;
    const QString number = QString::number(v);
    const QSizeF size = metrics.size(0, number);
    numbersDepth = std::max(numbersDepth, alongG ? size.height() : size.width());
    painter.drawText(TextBox(at + outward * (TickPixels + 1), outward, size), Qt::AlignCenter, number);
  }
  const QString title = alongG ? "g" : "s";
  const QPointF middle = alongG ? QPointF(frame.area.center().x(), frame.area.bottom() + 1.0)
                                : QPointF(frame.area.left(), frame.area.center().y());
  painter.drawText(
      TextBox(middle + outward * (TickPixels + Gap + numbersDepth), outward, metrics.size(0, title)),
      Qt::AlignCenter, title);
}

void PhasorPlot::DrawSemicircle(QPainter &painter) const {
  const QPointF centre = ToWidget(0.5, 0);
  const double radius = Distance(ToWidget(1, 0), centre);
  painter.setPen(QPen(QColor(128, 128, 128), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), 0, 180 * 16);
}

// The phasor of a single lifetime T lies on the semicircle at g = 1 / (1 + (wT)^2), s = wT / (1 + (wT)^2);
// MHz / 1000 is the frequency in GHz, which with T in ns makes wT a pure number.
void PhasorPlot::DrawMarks(QPainter &painter) const {
  if (!(frequencyMhz_ > 0))
    return;
  const double omega = 2 * std::numbers::pi * frequencyMhz_ / 1000;
  const QPointF centre = ToWidget(0.5, 0);
  const QFontMetrics metrics(font());
  for (const double lifetime : MarkedLifetimes) {
    const double wt = omega * lifetime;
    const QPointF at = ToWidget(1 / (1 + wt * wt), wt / (1 + wt * wt));
    painter.setPen(Qt::NoPen);
    painter.setBrush(MarkColour());
    painter.drawEllipse(at, MarkRadius, MarkRadius);
    const QString label = QString::number(lifetime) + " ns";
    const QPointF outward = Unit(at - centre);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(TextBox(at + outward * (MarkRadius + 2), outward, metrics.size(0, label)),
                     Qt::AlignCenter, label);
  }
}

void PhasorPlot::DrawCursors(QPainter &painter) const {
  const double scale = CurrentFrame().scale;
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < CursorCount; ++i) {
    const PhasorCursor &cursor = cursors_[static_cast<std::size_t>(i)];
    if (!cursor.on)
      continue;
    const QPointF centre = ToWidget(cursor.g, cursor.s);
    const double radius = cursor.r * scale;
    painter.setPen(QPen(CursorColour(i), 2));
    painter.drawEllipse(centre, radius, radius);
    painter.drawLine(centre - QPointF(CentrePixels, 0), centre + QPointF(CentrePixels, 0));
    painter.drawLine(centre - QPointF(0, CentrePixels), centre + QPointF(0, CentrePixels));
  }
}

// The topmost cursor (the last drawn) wins. A centre or a rim under the press comes before the inside of
// a larger cursor, so that a small cursor within a large one can still be taken.
PhasorPlot::Grab PhasorPlot::GrabAt(QPointF position) const {
  const double scale = CurrentFrame().scale;
  if (scale <= 0)
    return {};
  for (const bool edges : {true, false})
    for (int i = CursorCount - 1; i >= 0; --i) {
      const PhasorCursor &cursor = cursors_[static_cast<std::size_t>(i)];
      if (!cursor.on)
        continue;
      const double fromCentre = Distance(position, ToWidget(cursor.g, cursor.s));
      const double radius = cursor.r * scale;
      if (edges && fromCentre <= CentrePixels)
        return {i, DragKind::Move};
      if (edges && std::abs(fromCentre - radius) <= RimPixels)
        return {i, DragKind::Resize};
      if (!edges && fromCentre < radius)
        return {i, DragKind::Move};
    }
  return {};
}

void PhasorPlot::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  grab_ = GrabAt(event->position());
  if (grab_.kind == DragKind::None)
    return;
  pressedAt_ = event->position();
  pressedCursor_ = cursors_[static_cast<std::size_t>(grab_.index)];
}

void PhasorPlot::mouseMoveEvent(QMouseEvent *event) {
  if (grab_.kind != DragKind::None) {
    Drag(event->position());
    return;
  }
  const DragKind under = GrabAt(event->position()).kind;
  if (under == DragKind::None)
    unsetCursor();
  else
    setCursor(under == DragKind::Move ? Qt::SizeAllCursor : Qt::SizeFDiagCursor);
}

void PhasorPlot::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || grab_.kind == DragKind::None)
    return;
  Drag(event->position());
  const int index = grab_.index;
  grab_ = {};
  emit cursorReleased(index);
}

// Moves follow the mouse by the phasor distance dragged, keeping the centre on the plot; the rim follows
// it by the distance gained or lost from the centre, so taking hold a few pixels off the rim is no jump.
void PhasorPlot::Drag(QPointF position) {
  PhasorCursor &cursor = cursors_[static_cast<std::size_t>(grab_.index)];
  const PhasorCursor before = cursor;
  if (grab_.kind == DragKind::Move) {
    const Point now = ToPhasor(position);
    const Point pressed = ToPhasor(pressedAt_);
    cursor.g = std::clamp(pressedCursor_.g + now.g - pressed.g, GMin, GMax);
    cursor.s = std::clamp(pressedCursor_.s + now.s - pressed.s, SMin, SMax);
  } else {
    const QPointF centre = ToWidget(cursor.g, cursor.s);
    const double gained = Distance(position, centre) - Distance(pressedAt_, centre);
    cursor.r = std::max(MinRadius, pressedCursor_.r + gained / CurrentFrame().scale);
  }
  if (cursor == before)
    return;
  update();
  emit cursorChanged(grab_.index);
}

} // namespace flim
