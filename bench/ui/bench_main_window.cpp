// The main window's hot paths on the offscreen platform: repainting the grid, loading a 512 x 512 x 256
// sample through "Load", and a click on a pixel of a 4096-channel set until the preview holds its points,
// each in turns with a baseline.
#include "app/FLIMForm.h"
#include "platform/Chart.h"
#include "platform/DrawGrid.h"
#include "support/BenchFiles.h"
#include "support/Goals.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowBench.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QPointF>
#include <QPushButton>
#include <QSize>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// A side x side image of the given channels, written once per run.
const std::string &SampleFile(int side, int channels) {
  return flim::bench::ScatteredCountsFile(side, side, channels);
}

struct Window {
  Window() : form(dialogs) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
      std::abort();
  }
  void Load(const std::string &path) {
    dialogs.fileName = QString::fromStdString(path);
    form.Button1Click();
    QApplication::processEvents();
  }
  flim::bench::ScriptedDialogs dialogs;
  TFLIMForm form;
};

// Repaints of the whole grid on a sample of the given side.
flim::bench::Side GridRepaint(const std::string &name, Window &window, int side) {
  window.Load(SampleFile(side, 1));
  QWidget *viewport = window.form.DGImage->viewport();
  return {name, [viewport] {
            viewport->repaint();
            return true;
          }};
}

void BM_GridRepaintInTurns(benchmark::State &state) {
  Window large;
  Window small;
  flim::bench::RunInTurns(
      state, {GridRepaint("grid_repaint_512", large, 512), GridRepaint("grid_repaint_64", small, 64)});
}
BENCHMARK(BM_GridRepaintInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// "Load" until the grid is ready (its repaint has run), against the core's load and intensity map.
void BM_LoadInTurns(benchmark::State &state) {
  const std::string &path = SampleFile(512, 256);
  Window window;
  window.Load(path);
  flim::bench::RunInTurns(state, {{"load_button",
                                   [&] {
                                     QTest::mouseClick(window.form.Button1, Qt::LeftButton);
                                     window.form.DGImage->viewport()->repaint();
                                     return true;
                                   }},
                                  flim::bench::CoreLoadAndIntensity("load_and_intensity", path)});
}
BENCHMARK(BM_LoadInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A click on a pixel of a 4096-channel set until the preview holds its points: the chart's own posted
// redraw hands the points to Qt; painting is not part of either side.
void BM_ClickInTurns(benchmark::State &state) {
  Window window;
  window.Load(SampleFile(4, 4096));
  QWidget *viewport = window.form.DGImage->viewport();
  const QPoint cell = window.form.DGImage->CellRect(1, 1).center();
  QList<QPointF> points;
  for (int i = 0; i < 4096; ++i)
    points.append(QPointF(i * 0.01, (i * 37) % 101));
  flim::bench::ShownLineSeries baseline(QSize(329, 130));
  flim::bench::RunInTurns(state, {{"click_preview",
                                   [&] {
                                     QTest::mouseClick(viewport, Qt::LeftButton, {}, cell);
                                     QCoreApplication::sendPostedEvents(window.form.Chart1);
                                     return !window.form.Chart1->RedrawPending();
                                   }},
                                  baseline.Replace("qt_replace_4096", points)});
}
BENCHMARK(BM_ClickInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const flim::bench::Goal repaintGoal("grid_repaint_512_vs_64", "grid_repaint_512", "grid_repaint_64",
                                    "<=", 1.2);
const flim::bench::Goal loadGoal("load_button_vs_load_and_intensity", "load_button", "load_and_intensity",
                                 "<=", 1.3);
const flim::bench::Goal clickGoal("click_preview_vs_qt_replace_4096", "click_preview", "qt_replace_4096",
                                  "<=", 2.0);

} // namespace

int main(int argc, char **argv) {
  return flim::bench::RunWindowBenchmarks(argc, argv);
}
