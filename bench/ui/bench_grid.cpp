// The grid of a 512 x 512 sample in a main window of 1200 x 900 on the offscreen platform: a repaint at
// "Fit", and one zoom step in from "Fit" until its repaint has run, each in turns with Qt drawing one
// ready image of the grid's viewport size into a plain widget of that size.
#include "app/FLIMForm.h"
#include "platform/DrawGrid.h"
#include "support/BenchFiles.h"
#include "support/Goals.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowBench.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// The baseline: a widget whose paint is one unscaled copy of a ready image of its size.
class ReadyImage : public QWidget {
public:
  explicit ReadyImage(QSize size) : image_(size, QImage::Format_RGB32) {
    image_.fill(Qt::darkGray);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(size);
    show();
    if (!QTest::qWaitForWindowExposed(this))
      std::abort();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
  }

private:
  QImage image_;
};

// The main window enlarged, the sample loaded and the grid at "Fit".
struct FitWindow {
  FitWindow() : form(dialogs) {
    form.resize(1200, 900);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
      std::abort();
    dialogs.fileName = QString::fromStdString(flim::bench::ScatteredCountsFile(512, 512, 1));
    form.Button1Click();
    form.mZoomFitClick();
    QApplication::processEvents();
  }
  flim::DrawGrid &grid() { return *form.DGImage; }
  flim::bench::ScriptedDialogs dialogs;
  TFLIMForm form;
};

void BM_GridInTurns(benchmark::State &state) {
  FitWindow window;
  flim::DrawGrid &grid = window.grid();
  const int fit = grid.CellSize();
  QWidget *viewport = grid.viewport();
  ReadyImage baseline(viewport->size());
  // Back at "Fit" with the scroll bars gone again, untimed; nothing to do when the grid is there.
  const auto atFit = [&] {
    if (grid.CellSize() != fit) {
      grid.SetCellSize(fit);
      QApplication::processEvents();
      viewport->repaint();
    }
    return true;
  };
  flim::bench::RunInTurns(state, {{"grid_repaint_fit",
                                   [&] {
                                     viewport->repaint();
                                     return true;
                                   },
                                   atFit},
                                  {"grid_zoom_in_step",
                                   [&] {
                                     grid.ZoomIn();
                                     viewport->repaint();
                                     return grid.CellSize() > fit;
                                   },
                                   atFit},
                                  {"ready_image_of_viewport", [&] {
                                     baseline.repaint();
                                     return true;
                                   }}});
}
BENCHMARK(BM_GridInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const flim::bench::Goal repaintGoal("grid_repaint_fit_512_vs_ready_image", "grid_repaint_fit",
                                    "ready_image_of_viewport", "<=", 1.2);
const flim::bench::Goal zoomGoal("grid_zoom_in_step_512_vs_ready_image", "grid_zoom_in_step",
                                 "ready_image_of_viewport", "<=", 1.5);

} // namespace

int main(int argc, char **argv) {
  return flim::bench::RunWindowBenchmarks(argc, argv);
}
