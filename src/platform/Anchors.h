#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

// Controls placed at fixed positions for a window of one size, kept in place as the window grows: each
// keeps its distance from the left and top edges, and may instead keep its distance from the right or
// bottom edge, or stretch with the window's extra width or height (the anchors of form designers).
namespace flim {

enum class Anchor : unsigned {
  Right = 1,        // keeps its distance from the right edge
  Bottom = 2,       // keeps its distance from the bottom edge
  StretchWidth = 4, // takes the extra width
  StretchHeight = 8 // takes the extra height
};

constexpr Anchor operator|(Anchor a, Anchor b) {
  return static_cast<Anchor>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

class Anchors : public QObject {
  Q_OBJECT
public:
  // window: whose size decides; designed: the size at which every control stands where it was placed.
  Anchors(QWidget *window, QSize designed);

  // The control's current geometry is its place at the designed size.
  void Add(QWidget *control, Anchor anchor);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct Entry {
    QPointer<QWidget> control;
    QRect placed;
    unsigned anchor;
  };
  void Apply();

  QWidget *window_;
  QSize designed_;
  std::vector<Entry> entries_;
};

} // namespace flim
