#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>

class QProgressDialog;
class QWidget;

// Feedback for long work on the user-interface thread: once it has taken longer than a delay, a busy
// cursor and a progress dialog with a cancel button, modal so that no other command can start
// meanwhile; each report runs the event loop, so that the windows keep painting and the button works.
namespace flim {

class BusyProgress {
public:
  BusyProgress(QWidget *parent, QString text, std::chrono::milliseconds delay);
  ~BusyProgress();
  BusyProgress(const BusyProgress &) = delete;
  BusyProgress &operator=(const BusyProgress &) = delete;

  // done of total so far; false once the user has cancelled.
  bool Report(std::int64_t done, std::int64_t total);

private:
  QWidget *parent_;
  QString text_;
  std::chrono::milliseconds delay_;
  QElapsedTimer clock_;
  QPointer<QProgressDialog> dialog_;
  bool busyCursor_ = false;
};

} // namespace flim
