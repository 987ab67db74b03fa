// Writes a picture of the main window with a sample loaded, its brightest pixels selected, the decay
// of one pixel in the preview and the mouse over another:
//   screenshot [--size WxH] [--fit] SAMPLE.sdt OUT.png
// --size enlarges the window, --fit shows the whole image with the largest cells that fit.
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
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>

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

struct Options {
  QSize size;
  bool fit = false;
  QString sample;
  QString out;
};

std::optional<Options> Parse(const QStringList &args) {
  Options options;
  QStringList files;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--fit") {
      options.fit = true;
    } else if (args[i] == "--size" && i + 1 < args.size()) {
      const QStringList wh = args[++i].split('x');
      if (wh.size() != 2)
        return std::nullopt;
      options.size = QSize(wh[0].toInt(), wh[1].toInt());
      if (options.size.isEmpty())
        return std::nullopt;
    } else {
      files << args[i];
    }
  }
  if (files.size() != 2)
    return std::nullopt;
  options.sample = files[0];
  options.out = files[1];
  return options;
}

// Lets the window system map and paint the window.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Mouse(flim::DrawGrid &grid, QEvent::Type type, int column, int row, Qt::MouseButtons buttons) {
  const QPointF at = grid.CellRect(column, row).center();
  QMouseEvent event(type, at, grid.viewport()->mapToGlobal(at),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &event);
}

// Both places as fractions of the image, so that a larger image shows the same picture.
void ClickAndHover(flim::DrawGrid &grid) {
  const int columns = grid.ColCount();
  const int rows = grid.RowCount();
  Mouse(grid, QEvent::MouseButtonPress, columns * 7 / 32, rows * 13 / 32, Qt::LeftButton);
  Mouse(grid, QEvent::MouseButtonRelease, columns * 7 / 32, rows * 13 / 32, Qt::NoButton);
  Mouse(grid, QEvent::MouseMove, columns * 3 / 8, rows / 3, Qt::NoButton);
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("FLIM");
  const std::optional<Options> options = Parse(QApplication::arguments());
  if (!options) {
    std::fprintf(stderr, "usage: screenshot [--size WxH] [--fit] SAMPLE.sdt OUT.png\n");
    return 2;
  }
  ScriptedDialogs dialogs(options->sample);
  TFLIMForm form(dialogs);
  if (options->size.isValid())
    form.resize(options->size);
  form.show();
  Settle(300);
  form.Button1->click();
  if (options->fit)
    form.mZoomFitClick();
  form.EdPortion->setText("0.8");
  form.BitBtn6->click();
  ClickAndHover(*form.DGImage);
  flim::ProcessPendingRedraws(*form.Chart1);
  Settle(300);
  if (!dialogs.errors.isEmpty()) {
    std::fprintf(stderr, "%s", dialogs.errors.toLocal8Bit().constData());
    return 1;
  }
  if (!form.grab().toImage().save(options->out)) {
    std::fprintf(stderr, "cannot write %s\n", options->out.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
