#include "platform/BusyProgress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

namespace flim {
namespace {

// The dialog's scale: byte counts of several GiB do not fit its int range.
constexpr int Steps = 1000;
// How often the dialog looks at the worker: often enough for a smooth bar and a prompt close.
constexpr std::chrono::milliseconds Poll{20};

bool Ready(std::future<void> &finished, std::chrono::milliseconds wait) {
  return finished.wait_for(wait) == std::future_status::ready;
}

} // namespace

void WaitWithFeedback(QWidget *parent, const QString &text, std::chrono::milliseconds delay,
                      std::future<void> &finished, WorkProgress &progress) {
  if (Ready(finished, delay))
    return;
  QProgressDialog dialog(text, QApplication::translate("BusyProgress", "Cancel"), 0, Steps, parent);
  dialog.setObjectName("BusyProgress");
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  QObject::connect(&dialog, &QProgressDialog::canceled, [&progress] { progress.Cancel(); });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  dialog.show();
  QEventLoop loop;
  QTimer poll;
  bool polling = false; // a modal dialog's setValue runs the event loop, and with it this timer
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (polling)
      return;
    polling = true;
    if (dialog.wasCanceled())
      progress.Cancel();
    if (const std::int64_t total = progress.total(); total > 0)
      dialog.setValue(static_cast<int>(std::min<std::int64_t>(progress.done() * Steps / total, Steps)));
    if (Ready(finished, std::chrono::milliseconds(0)))
      loop.quit();
    polling = false;
  });
  poll.start(Poll);
  loop.exec();
  QApplication::restoreOverrideCursor();
}

} // namespace flim
