#include "app/FLIMForm.h"

#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>

// A file dropped on the window loads as the sample, as "Load" does with its dialog answered by that
// name: the same steps, checks and messages.
namespace {

// The one local file a drag carries, or an empty name.
QString DroppedFile(const QMimeData *data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
    return {};
  return data->urls().front().toLocalFile();
}

} // namespace

void TFLIMForm::AcceptFileDrops() {
  setAcceptDrops(true);
  for (QLineEdit *field : findChildren<QLineEdit *>())
    field->installEventFilter(this);
}

void TFLIMForm::dragEnterEvent(QDragEnterEvent *event) {
  if (!DroppedFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

void TFLIMForm::dragMoveEvent(QDragMoveEvent *event) {
  if (!DroppedFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

void TFLIMForm::dropEvent(QDropEvent *event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty())
    return;
  event->acceptProposedAction();
  // After the drop has returned: a message box inside it would hold up the program the file came from.
  QMetaObject::invokeMethod(
      this,
      [this, file] {
        flim::RunHandler([&] {
          PrepareSampleLoad();
          OpenDialog1->setFileName(file);
          LoadSampleFile();
        });
      },
      Qt::QueuedConnection);
}

bool TFLIMForm::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QMainWindow::eventFilter(watched, event);
  auto *drop = static_cast<QDropEvent *>(event);
  if (DroppedFile(drop->mimeData()).isEmpty())
    return QMainWindow::eventFilter(watched, event);
  if (type == QEvent::Drop)
    dropEvent(drop);
  else
    drop->acceptProposedAction();
  return true;
}
