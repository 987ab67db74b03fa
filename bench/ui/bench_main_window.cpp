// The main window's hot paths on the offscreen platform: repainting the grid, loading a 512 x 512 x 256
// sample through "Load", and a click on a pixel of a 4096-channel set until the preview holds its points,
// each against a baseline measured in the same run.
#include "app/FLIMForm.h"
#include "data/FlimImage.h"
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

void GridRepaint(benchmark::State &state, int side) {
  Window window;
  window.Load(SampleFile(side, 1));
  QWidget *viewport = window.form.DGImage->viewport();
  for (auto _ : state)
    viewport->repaint();
}

void BM_GridRepaint512(benchmark::State &state) {
  GridRepaint(state, 512);
}
void BM_GridRepaint64(benchmark::State &state) {
  GridRepaint(state, 64);
}
BENCHMARK(BM_GridRepaint512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridRepaint64)->Unit(benchmark::kMicrosecond);

void BM_LoadThroughButton(benchmark::State &state) {
  const std::string &path = SampleFile(512, 256);
  Window window;
  // Warm: the first load also pays for fresh pages, as the first load of the baseline does.
  window.Load(path);
  for (auto _ : state) {
    QTest::mouseClick(window.form.Button1, Qt::LeftButton);
    // Until the grid is ready: its repaint has run.
    window.form.DGImage->viewport()->repaint();
  }
}
BENCHMARK(BM_LoadThroughButton)->Unit(benchmark::kMillisecond);

void BM_LoadSdtAndIntensity(benchmark::State &state) {
  const std::string &path = SampleFile(512, 256);
  CFlimImage set;
  if (!set.LoadSdt(path.c_str()))
    std::abort();
  for (auto _ : state) {
    if (!set.LoadSdt(path.c_str()))
      std::abort();
    set.ComputeIntensity(1);
    benchmark::DoNotOptimize(set.maxIntensity());
  }
}
BENCHMARK(BM_LoadSdtAndIntensity)->Unit(benchmark::kMillisecond);

void BM_ClickToPreview(benchmark::State &state) {
  Window window;
  window.Load(SampleFile(4, 4096));
  QWidget *viewport = window.form.DGImage->viewport();
  const QPoint cell = window.form.DGImage->CellRect(1, 1).center();
  for (auto _ : state) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cell);
    // The chart's own posted redraw hands the points to Qt; painting is not part of either side.
    QCoreApplication::sendPostedEvents(window.form.Chart1);
    if (window.form.Chart1->RedrawPending())
      std::abort();
  }
}
BENCHMARK(BM_ClickToPreview)->Unit(benchmark::kMicrosecond);

void BM_QtReplace4096(benchmark::State &state) {
  QList<QPointF> points;
  for (int i = 0; i < 4096; ++i)
    points.append(QPointF(i * 0.01, (i * 37) % 101));
  flim::bench::ReplaceIntoShownSeries(state, QSize(329, 130), points);
}
BENCHMARK(BM_QtReplace4096)->Unit(benchmark::kMicrosecond);

const flim::bench::Goal repaintGoal("grid_repaint_512_vs_64", "BM_GridRepaint512", "BM_GridRepaint64",
                                    "<=", 1.2);
const flim::bench::Goal loadGoal("load_button_vs_load_and_intensity", "BM_LoadThroughButton",
                                 "BM_LoadSdtAndIntensity", "<=", 1.3);
const flim::bench::Goal clickGoal("click_preview_vs_qt_replace_4096", "BM_ClickToPreview", "BM_QtReplace4096",
                                  "<=", 2.0);

} // namespace

int main(int argc, char **argv) {
  return flim::bench::RunWindowBenchmarks(argc, argv);
}
