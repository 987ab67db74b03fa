#include "platform/BusyProgress.h"

#include <QApplication>
#include <QProgressDialog>

namespace flim {
namespace {

// The dialog's scale: byte counts of several GiB do not fit its int range.
constexpr int Steps = 1000;

} // namespace

BusyProgress::BusyProgress(QWidget *parent, QString text, std::chrono::milliseconds delay)
    : parent_(parent), text_(std::move(text)), delay_(delay) {
  clock_.start();
}

BusyProgress::~BusyProgress() {
  if (busyCursor_)
    QApplication::restoreOverrideCursor();
  delete dialog_;
}

bool BusyProgress::Report(std::int64_t done, std::int64_t total) {
  if (!dialog_ && clock_.elapsed() < delay_.count())
    return true;
  if (!dialog_) {
    dialog_ =
        new QProgressDialog(text_, QApplication::translate("BusyProgress", "Cancel"), 0, Steps, parent_);
    dialog_->setObjectName("BusyProgress");
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busyCursor_ = true;
    dialog_->show();
  }
  if (total > 0)
    dialog_->setValue(static_cast<int>(std::min<std::int64_t>(done * Steps / total, Steps)));
  QApplication::processEvents();
  return dialog_ && !dialog_->wasCanceled();
}

} // namespace flim
