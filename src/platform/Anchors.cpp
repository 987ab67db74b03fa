/*
 * Places every control afresh from its recorded rectangle and the window's growth beyond the
 * designed size, after each addition and each resize, so repeated resizing accumulates no drift.
 */
#include "platform/Anchors.h"

#include <QEvent>

#include <algorithm>

namespace flim {

Anchors::Anchors(QWidget *window, QSize designed) : QObject(window), window_(window), designed_(designed) {
  window_->installEventFilter(this);
}

void Anchors::Add(QWidget *control, Anchor anchor) {
  entries_.push_back({control, control->geometry(), static_cast<unsigned>(anchor)});
  // Lays out at once, since the window may already exceed the designed size.
  Apply();
}

bool Anchors::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_ && event->type() == QEvent::Resize)
    Apply();
  return QObject::eventFilter(watched, event);
}

void Anchors::Apply() {
  // Below the designed size nothing moves: the controls would overlap rather than shrink.
  const int dx = std::max(0, window_->width() - designed_.width());
  const int dy = std::max(0, window_->height() - designed_.height());
  for (const Entry &e : entries_) {
    // The QPointer turns null when its control is destroyed; the entry stays and is skipped.
    if (!e.control)
      continue;
    // Designed 400 wide, now 500: dx is 100, so Right moves x from 300 to 400.
    QRect r = e.placed;
    if (e.anchor & static_cast<unsigned>(Anchor::Right))
      r.translate(dx, 0);
    if (e.anchor & static_cast<unsigned>(Anchor::Bottom))
      r.translate(0, dy);
    if (e.anchor & static_cast<unsigned>(Anchor::StretchWidth))
      r.setWidth(r.width() + dx);
    if (e.anchor & static_cast<unsigned>(Anchor::StretchHeight))
      r.setHeight(r.height() + dy);
    e.control->setGeometry(r);
  }
}

} // namespace flim
