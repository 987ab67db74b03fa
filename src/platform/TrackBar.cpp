/*
 * Adds range checks and tick geometry to a vertical QSlider and draws the tick numbers in a
 * separate strip beside it. The strip keeps no copy of the ticks: each paint asks the bar for the
 * positions and their heights and lays the labels out anew. Moves, resizes and visibility changes
 * of the bar reach the strip through an event filter, range changes through a signal.
 */
#include "platform/TrackBar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <utility>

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
  // Qt would push the maximum up along with it: 12 on a range of 0 to 10 would give 12 to 12.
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

// Only a copy of the style options gets the position, so the slider's value stays and no signal
// goes out.
int TrackBar::TickY(int position) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.sliderPosition = position;
  option.sliderValue = position;
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center().y();
}

std::vector<int> TrackBar::TickPositions() const {
  std::vector<int> positions;
  // A tick interval of 0 counts as 1; a step of 0 would never end the loop.
  const int step = std::max(1, tickInterval());
  // Running to maximum + 1 catches a step that passes the end by one: 0 to 8 by 3 gives 0, 3, 6
  // and then 9, stored as 8. With step 1 that extra round would list the maximum twice, hence the
  // break. The 64-bit counter cannot overflow near the largest int.
  for (long long p = minimum(); p <= static_cast<long long>(maximum()) + 1; p += step) {
    if (p == static_cast<long long>(maximum()) + 1 && step == 1)
      break;
    positions.push_back(static_cast<int>(std::min<long long>(p, maximum())));
  }
  return positions;
}

TrackBarScale::TrackBarScale(TrackBar &bar, int width, Text text)
    : QWidget(bar.parentWidget()), bar_(bar), text_(std::move(text)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(width, bar.height());
  bar.installEventFilter(this);
  connect(&bar, &QAbstractSlider::rangeChanged, this, [this] { update(); });
  Follow();
}

void TrackBarScale::Follow() {
  setGeometry(bar_.x() - width(), bar_.y(), width(), bar_.height());
  // isVisibleTo disregards whether the parent itself is shown yet.
  setVisible(bar_.isVisibleTo(parentWidget()));
  raise();
  update();
}

bool TrackBarScale::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (watched == &bar_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
                           type == QEvent::Hide || type == QEvent::StyleChange))
    Follow();
  return QWidget::eventFilter(watched, event);
}

std::vector<TrackBarScale::Label> TrackBarScale::Labels() const {
  const QFontMetrics metrics(font());
  std::vector<Label> labels;
  // from the bottom up, so that the bottom number always shows
  std::vector<std::pair<int, int>> ticks; // (y, position)
  for (const int position : bar_.TickPositions())
    ticks.emplace_back(bar_.TickY(position), position);
  std::sort(ticks.begin(), ticks.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  for (const auto &[tickY, position] : ticks) {
    const int y = tickY - metrics.height() / 2;
    const QRect box(0, y, width() - 2, metrics.height());
    // Leaves at least one empty row: above a label starting at row 50, a box ending at 49 is
    // skipped and one ending at 48 stays.
    if (!labels.empty() && box.bottom() + 1 >= labels.back().box.top())
      continue;
    if (box.top() < 0 || box.bottom() >= height())
      continue;
    labels.push_back({position, text_(position), box});
  }
  return labels;
}

void TrackBarScale::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  for (const Label &label : Labels())
    painter.drawText(label.box, Qt::AlignRight | Qt::AlignVCenter, label.text);
}

} // namespace flim
