// Writes a picture of the main window with a sample loaded, its brightest pixels selected, the decay
// of one pixel in the preview and the mouse over another:
//   screenshot [--size WxH] [--fit] [--phasor SCATTER.sdt] SAMPLE.sdt OUT.png
// --size enlarges the window, --fit shows the whole image with the largest cells that fit; --phasor
// calibrates by the scatter file and pictures the main window's phase lifetimes beside the phasor
// window, a cursor on the short lifetimes and its pixels selected.
#include "app/FLIMForm.h"
#include "app/LifetimeJobs.h"
#include "app/PhasorForm.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>
#include <QStandardPaths>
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
  void Answer(QString name) { name_ = std::move(name); }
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
  QString scatter; // --phasor
};

std::optional<Options> Parse(const QStringList &args) {
  Options options;
  QStringList files;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--fit") {
      options.fit = true;
    } else if (args[i] == "--phasor" && i + 1 < args.size()) {
      options.scatter = args[++i];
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

// The scatter set loaded and the lifetimes pictured; then both windows side by side in one picture.
QImage PhasorPicture(TFLIMForm &form, ScriptedDialogs &dialogs, const QString &scatter) {
  form.CBConv->click();
  form.RBScat->click();
  dialogs.Answer(scatter);
  form.Button2->click();
  form.mPictureClick(flim::Picture::PhaseLifetime);
  form.mPhasorClick();
  form.LifetimeJobs->WaitIdle();
  TPhasorForm &phasor = *form.PhasorForm;
  phasor.resize(980, 660);
  // on the mixtures of the cells, between the short and the long lifetime
  phasor.CbCursor[0]->click();
  phasor.EdCursorG[0]->setText("0.62");
  phasor.EdCursorS[0]->setText("0.42");
  phasor.EdCursorR[0]->setText("0.08");
  phasor.CursorFieldsChanged(0);
  phasor.BtnPhasorSelect->click();
  Settle(300);
  const QImage main = form.grab().toImage();
  const QImage plot = phasor.grab().toImage();
  QImage both(main.width() + plot.width() + 8, std::max(main.height(), plot.height()), QImage::Format_RGB32);
  both.fill(Qt::white);
  QPainter painter(&both);
  painter.drawImage(0, 0, main);
  painter.drawImage(main.width() + 8, 0, plot);
  return both;
}

} // namespace

int main(int argc, char **argv) {
  // The recent files of its loads stay out of the user's own settings.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setApplicationName("FLIM");
  const std::optional<Options> options = Parse(QApplication::arguments());
  if (!options) {
    std::fprintf(stderr,
                 "usage: screenshot [--size WxH] [--fit] [--phasor SCATTER.sdt] SAMPLE.sdt OUT.png\n");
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
  const QImage picture =
      options->scatter.isEmpty() ? form.grab().toImage() : PhasorPicture(form, dialogs, options->scatter);
  if (!dialogs.errors.isEmpty() || !picture.save(options->out)) {
    std::fprintf(stderr, "cannot write %s\n", options->out.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
