#include "platform/TrackBar.h"

namespace flim {

TrackBar::TrackBar(QWidget *parent) : QSlider(Qt::Vertical, parent) {
  // Minimum at the top, and keys and wheel move the thumb the way it looks.
  setInvertedAppearance(true);
  setInvertedControls(true);
  setTickPosition(QSlider::TicksLeft);
  setRange(0, 10);
  setValue(0);
  setTickInterval(1);
  // Qt reports every change of the value, by a setter (which clamps) or by the user, right away.
  connect(this, &QAbstractSlider::valueChanged, this, &TrackBar::changed);
}

void TrackBar::SetMinimum(int value) {
  if (value > maximum())
    return;
  setMinimum(value);
}

void TrackBar::SetMaximum(int value) {
  if (value < minimum())
    return;
  setMaximum(value);
}

void TrackBar::SetPosition(int value) {
  setValue(value);
}

void TrackBar::SetFrequency(int value) {
  if (value != tickInterval())
    setTickInterval(value);
}

} // namespace flim
