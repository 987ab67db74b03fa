// Writes a picture of the main window with a sample loaded, its brightest pixels selected and the decay
// of one pixel in the preview:  screenshot SAMPLE.sdt OUT.png
#include "app/FLIMForm.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

class ScriptedDialogs : public flim::IDialogs {
public:
  explicit ScriptedDialogs(QString name) : name_(std::move(name)) {}
  bool ExecuteOpen(flim::FileDialogState &state) override {
    state.fileName = name_;
    return true;
  }
  bool ExecuteSave(flim::FileDialogState &) override { return false; }
  void ShowError(const QString &text, const QString &) override { errors += text + '\n'; }
  QString errors;

private:
  QString name_;
};

// Lets the window system map and paint the window.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void ClickCell(flim::DrawGrid &grid, int column, int row) {
  const QPointF at = grid.CellRect(column, row).center();
  const QPointF global = grid.viewport()->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &press);
  QApplication::sendEvent(grid.viewport(), &release);
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("FLIM");
  if (argc != 3) {
    std::fprintf(stderr, "usage: screenshot SAMPLE.sdt OUT.png\n");
    return 2;
  }
  ScriptedDialogs dialogs(QString::fromLocal8Bit(argv[1]));
  TFLIMForm form(dialogs);
  form.show();
  Settle(300);
  form.Button1->click();
  form.EdPortion->setText("0.8");
  form.BitBtn6->click();
  ClickCell(*form.DGImage, 28, 52);
  flim::ProcessPendingRedraws(*form.Chart1);
  Settle(300);
  if (!dialogs.errors.isEmpty()) {
    std::fprintf(stderr, "%s", dialogs.errors.toLocal8Bit().constData());
    return 1;
  }
  if (!form.grab().toImage().save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
