#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QPainter;
class QPaintEvent;

namespace flim {

// Where a picture's colour bar stands over the grid: inside the painted cells, at the image's right
// edge or the view's, whichever comes first; view is the grid's viewport, imageCorner the image's
// bottom right in it.
QRect ColourBarRect(const QRect &view, QPointF imageCorner);

// A colour bar of a picture's range, the top of the range up or to the right: colourAt(fromTop) is
// the colour at that fraction of the way from the top of the range (0) to its bottom (1). The top and
// bottom of the range are written beyond the bar's ends.
enum class BarTop { Up, Right };
using BarColour = std::function<QColor(double fromTop)>;
void PaintColourBar(QPainter &painter, const QRect &bar, BarTop direction, const BarColour &colourAt,
                    const QString &top, const QString &bottom);

// A strip beside the grid with the horizontal bar of the range that texts() answers (top, bottom),
// nothing while it answers none.
class ColourBarStrip : public QWidget {
public:
  using Texts = std::function<std::optional<std::pair<QString, QString>>()>;
  ColourBarStrip(QWidget *parent, Texts texts, BarColour colourAt);
  // The bar itself, between its two labels; empty while the strip shows none.
  QRect BarRect() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  Texts texts_;
  BarColour colourAt_;
};

} // namespace flim
