#pragma once

#include <QRect>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// A vertical track bar with its minimum at the top and these rules:
// - SetPosition clamps into minimum ... maximum; a position that then differs is taken and changed()
//   is emitted before the setter returns;
// - SetMinimum above the maximum and SetMaximum below the minimum are ignored; otherwise the bound is
//   taken and the position is clamped into the new range, emitting changed() when that moves it;
// - SetFrequency with the current tick frequency changes nothing;
// - the user moving the thumb emits changed() too.
namespace flim {

class TrackBar : public QSlider {
  Q_OBJECT
public:
  explicit TrackBar(QWidget *parent = nullptr);

  int Minimum() const { return minimum(); }
  int Maximum() const { return maximum(); }
  int Position() const { return value(); }
  int Frequency() const { return tickInterval(); }
  void SetMinimum(int value);
  void SetMaximum(int value);
  void SetPosition(int value);
  void SetFrequency(int value);
  // Where the style draws the tick of a position: the centre of the thumb standing there, in the bar's
  // own coordinates.
  int TickY(int position) const;
  // The positions Qt's styles draw ticks at: every Frequency() from the minimum on, and the maximum
  // where a step would pass it by one.
  std::vector<int> TickPositions() const;

signals:
  void changed();
};

// The numbers of a track bar's ticks, right-aligned beside them on the bar's tick side (its left), in a
// strip of the given width that stands left of the bar on its parent and lets the mouse through to
// what lies below. A number that would touch the one above it is left out; the bottom one is kept.
// It follows the bar's place, range and ticks; call update() when the texts change without them.
class TrackBarScale : public QWidget {
public:
  using Text = std::function<QString(int position)>;
  TrackBarScale(TrackBar &bar, int width, Text text);

  struct Label {
    int position;
    QString text;
    QRect box; // in the strip's coordinates
  };
  std::vector<Label> Labels() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void Follow();

  TrackBar &bar_;
  Text text_;
};

} // namespace flim
