// The grid of a 512 x 512 sample in a main window of 1200 x 900 on the offscreen platform: a repaint at
// "Fit", and one zoom step in from "Fit" until its repaint has run; and a repaint at "Fit" of a
// 2048 x 2048 sample, a pixel for 3 x 3 cells. Each in turns with Qt drawing one ready image of the
// grid's viewport size into a plain widget of that size (for the 2048 sample: one inside a window of
// the main window's size).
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

// The same, as a child of a plain window of the main window's size at the grid viewport's place: Qt's
// repaint of a widget inside a large window costs more than that of a window of the widget's size (a
// 683 x 683 image: 75 against 58 microseconds here), which the grid, inside the main window, cannot
// escape.
class ReadyImageInWindow {
public:
  ReadyImageInWindow(const QWidget &like) : image_(new ReadyImage(like.size())) {
    window_.resize(like.window()->size());
    image_->setParent(&window_);
    image_->move(like.mapTo(like.window(), QPoint(0, 0)));
    window_.show();
    image_->show();
    if (!QTest::qWaitForWindowExposed(&window_))
      std::abort();
  }
  void Repaint() { image_->repaint(); }

private:
  QWidget window_;
  ReadyImage *image_; // owned by the window
};

// The main window enlarged, a side x side sample loaded and the grid at "Fit".
struct FitWindow {
  explicit FitWindow(int side) : form(dialogs) {
    form.resize(1200, 900);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
      std::abort();
    dialogs.fileName = QString::fromStdString(flim::bench::ScatteredCountsFile(side, side, 1));
    form.Button1Click();
    form.mZoomFitClick();
    QApplication::processEvents();
  }
  flim::DrawGrid &grid() { return *form.DGImage; }
  flim::bench::ScriptedDialogs dialogs;
  TFLIMForm form;
};

void BM_GridInTurns(benchmark::State &state) {
  FitWindow window(512);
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

// Below one pixel a cell the grid draws the brightest of each block from a reduced image it keeps, so
// that a repaint is one copy as well.
void BM_WholeGridInTurns(benchmark::State &state) {
  FitWindow window(2048);
  flim::DrawGrid &grid = window.grid();
  if (grid.CellsPerPixel() < 2) {
    state.SkipWithError("the 2048 x 2048 sample is not below one pixel a cell at \"Fit\"");
    return;
  }
  QWidget *viewport = grid.viewport();
  ReadyImage baseline(viewport->size());
  ReadyImageInWindow inWindow(*viewport);
  flim::bench::RunInTurns(state, {{"grid_repaint_fit_2048",
                                   [&] {
                                     viewport->repaint();
                                     return true;
                                   }},
                                  {"ready_image_of_viewport_beside_2048",
                                   [&] {
                                     baseline.repaint();
                                     return true;
                                   }},
                                  {"ready_image_in_window_beside_2048", [&] {
                                     inWindow.Repaint();
                                     return true;
                                   }}});
}
BENCHMARK(BM_WholeGridInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const flim::bench::Goal repaintGoal("grid_repaint_fit_512_vs_ready_image", "grid_repaint_fit",
                                    "ready_image_of_viewport", "<=", 1.2);
// Against a ready image in a window of the grid's window: the grid's own cost, without that of being
// inside a large window (against a window of the viewport's size alone it measures 1.2 to 1.35).
const flim::bench::Goal wholeGoal("grid_repaint_fit_2048_vs_ready_image_in_window", "grid_repaint_fit_2048",
                                  "ready_image_in_window_beside_2048", "<=", 1.2);
const flim::bench::Goal zoomGoal("grid_zoom_in_step_512_vs_ready_image", "grid_zoom_in_step",
                                 "ready_image_of_viewport", "<=", 1.5);

} // namespace

int main(int argc, char **argv) {
  return flim::bench::RunWindowBenchmarks(argc, argv);
}
