#pragma once

#include <QSlider>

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

signals:
  void changed();
};

} // namespace flim
