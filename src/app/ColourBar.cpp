/*
 * Places and paints a picture's colour scale, either upright over the grid or lying in a strip
 * beside it. PaintColourBar draws both forms into a given rectangle, which ColourBarRect works out
 * over the grid and BarRect inside the strip. The strip keeps no texts of its own but asks for
 * them whenever it measures or paints.
 */
#include "app/ColourBar.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace flim {
namespace {

// The room a label takes beyond the bar's end.
constexpr int LabelPadding = 2;
constexpr int LabelGap = 4;

int LabelWidth(const QFontMetrics &metrics, const QString &text) {
  return metrics.horizontalAdvance(text) + 2 * LabelPadding;
}

} // namespace

QRect ColourBarRect(const QRect &view, QPointF imageCorner) {
  const int right = std::min(view.right(), static_cast<int>(imageCorner.x()) - 1);
  const int bottom = std::min(view.bottom(), static_cast<int>(imageCorner.y()) - 1);
  // An 800 x 600 view at (0, 0) inside a larger image gives right 799 and bottom 599: the bar
  // covers x 777 to 788 and y 24 to 574. The height never falls below 40, so over a low image the
  // bar can reach past its bottom.
  return QRect(right - 22, view.top() + 24, 12, std::max(40, bottom - view.top() - 48));
}

void PaintColourBar(QPainter &painter, const QRect &bar, BarTop direction, const BarColour &colourAt,
                    const QString &top, const QString &bottom) {
  painter.save();
  const bool up = direction == BarTop::Up;
  const int length = up ? bar.height() : bar.width();
  for (int i = 0; i < length; ++i) {
    // The max keeps a bar one pixel long from dividing by zero.
    const double fromTop = static_cast<double>(i) / std::max(1, length - 1);
    painter.setPen(colourAt(fromTop));
    if (up)
      painter.drawLine(bar.left(), bar.top() + i, bar.right(), bar.top() + i);
    else
      painter.drawLine(bar.right() - i, bar.top(), bar.right() - i, bar.bottom());
  }
  painter.setPen(Qt::white);
  // The outline drawn by drawRect reaches one pixel past the rectangle's width and height, hence
  // the shrink.
  painter.drawRect(bar.adjusted(0, 0, -1, -1));
  const QFontMetrics metrics(painter.font());
  const auto label = [&](const QString &text, QPoint at) {
    const QRect box(at, QSize(LabelWidth(metrics, text), metrics.height()));
    painter.fillRect(box, QColor(0, 0, 0, 160));
    painter.drawText(box, Qt::AlignCenter, text);
  };
  if (up) {
    // right-aligned with the bar, above and below it
    label(top, {bar.right() - LabelWidth(metrics, top) + LabelPadding, bar.top() - metrics.height() - 2});
    label(bottom, {bar.right() - LabelWidth(metrics, bottom) + LabelPadding, bar.bottom() + 2});
  } else {
    const int y = bar.center().y() - metrics.height() / 2;
    label(bottom, {bar.left() - LabelGap - LabelWidth(metrics, bottom), y});
    label(top, {bar.right() + LabelGap, y});
  }
  painter.restore();
}

ColourBarStrip::ColourBarStrip(QWidget *parent, Texts texts, BarColour colourAt)
    : QWidget(parent), texts_(std::move(texts)), colourAt_(std::move(colourAt)) {}

QRect ColourBarStrip::BarRect() const {
  const auto texts = texts_();
  if (!texts)
    return {};
  const QFontMetrics metrics(font());
  // The bottom's label stands on the left. Labels 30 and 40 wide in a strip of 300 leave a bar
  // from x 34, 222 wide.
  const int left = LabelWidth(metrics, texts->second) + LabelGap;
  const int right = LabelWidth(metrics, texts->first) + LabelGap;
  return QRect(left, 2, std::max(0, width() - left - right), std::max(0, height() - 4));
}

void ColourBarStrip::paintEvent(QPaintEvent *) {
  const auto texts = texts_();
  const QRect bar = BarRect();
  if (!texts || bar.isEmpty())
    return;
  QPainter painter(this);
  PaintColourBar(painter, bar, BarTop::Right, colourAt_, texts->first, texts->second);
}

} // namespace flim
