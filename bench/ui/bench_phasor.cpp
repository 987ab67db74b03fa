// The lifetime paths of the windows on the offscreen platform, each in turns with its baseline: the phasor
// window opened on a 1024 x 1024 x 256 sample against the lifetime core's computation alone, a cursor
// drag step against one repaint of the image at Fit, and the switch to a lifetime picture against the
// switch to "Max counts".
#include "app/FLIMForm.h"
#include "app/LifetimeJobs.h"
#include "app/PhasorForm.h"
#include "data/FlimImage.h"
#include "platform/DrawGrid.h"
#include "platform/PhasorPlot.h"
#include "support/BenchFiles.h"
#include "support/Goals.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowBench.h"
#include "workbench/Lifetimes.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int Side = 1024;

struct Window {
  Window() : form(dialogs) {
    form.resize(1200, 900);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
      std::abort();
    dialogs.fileName = QString::fromStdString(flim::bench::ScatteredCountsFile(Side, Side, 256));
    form.Button1Click();
    form.mZoomFitClick();
    QApplication::processEvents();
  }
  flim::bench::ScriptedDialogs dialogs;
  TFLIMForm form;
};

// Opened until its plot holds the new points: the window made, the maps computed off the user-interface
// thread and drawn.
void BM_PhasorWindowInTurns(benchmark::State &state) {
  Window window;
  const CFlimImage &sample = *window.form.sampleSet;
  flim::bench::RunInTurns(state, {{"phasor_window_open",
                                   [&] {
                                     window.form.mPhasorClick();
                                     window.form.LifetimeJobs->WaitIdle();
                                     window.form.PhasorForm->Plot->repaint();
                                     return window.form.Lifetimes() != nullptr;
                                   },
                                   [&] {
                                     window.form.SetLifetimes(nullptr);
                                     if (window.form.PhasorForm)
                                       window.form.PhasorForm->hide();
                                     return true;
                                   }},
                                  {"phasor_core", [&] {
                                     const auto analysis = flim::AnalyseLifetimes(
                                         sample, {}, window.form.lifetimeOptions, std::nullopt);
                                     return analysis.ok();
                                   }}});
}
BENCHMARK(BM_PhasorWindowInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One step of a cursor's drag: the new cursor, the counts and the tint of the main image repainted.
void BM_CursorDragInTurns(benchmark::State &state) {
  Window window;
  window.form.mPhasorClick();
  window.form.LifetimeJobs->WaitIdle();
  TPhasorForm &phasor = *window.form.PhasorForm;
  QWidget *viewport = window.form.DGImage->viewport();
  int step = 0;
  // as a drag of the plot hands it on: the plot's cursor moved, then the window told
  flim::bench::RunInTurns(state, {{"cursor_drag_step",
                                   [&] {
                                     phasor.Plot->SetCursor(0, true, 0.4 + 0.001 * (++step % 200), 0.3, 0.1);
                                     phasor.PlotCursorMoved(0);
                                     viewport->repaint();
                                     return true;
                                   }},
                                  {"grid_repaint_fit", [&] {
                                     window.form.DGImage->Invalidate();
                                     viewport->repaint();
                                     return true;
                                   }}});
}
BENCHMARK(BM_CursorDragInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The switch to a lifetime picture, its maps computed already, against the switch to "Max counts".
void BM_PictureSwitchInTurns(benchmark::State &state) {
  Window window;
  window.form.mPictureClick(flim::Picture::PhaseLifetime);
  window.form.LifetimeJobs->WaitIdle();
  QWidget *viewport = window.form.DGImage->viewport();
  flim::bench::RunInTurns(state, {{"picture_lifetime",
                                   [&] {
                                     window.form.mPictureClick(flim::Picture::PhaseLifetime);
                                     window.form.LifetimeJobs->WaitIdle();
                                     viewport->repaint();
                                     return window.form.PictureMap() != nullptr;
                                   },
                                   [&] {
                                     window.form.SetPicture(flim::Picture::Intensity);
                                     return true;
                                   }},
                                  {"picture_max_counts", [&] {
                                     window.form.mMaxCntClick();
                                     viewport->repaint();
                                     return true;
                                   }}});
}
BENCHMARK(BM_PictureSwitchInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const flim::bench::Goal openGoal("phasor_window_open_vs_core", "phasor_window_open", "phasor_core",
                                 "<=", 1.3);
const flim::bench::Goal dragGoal("cursor_drag_step_vs_grid_repaint_fit", "cursor_drag_step",
                                 "grid_repaint_fit", "<=", 1.5);
const flim::bench::Goal pictureGoal("picture_lifetime_vs_max_counts", "picture_lifetime",
                                    "picture_max_counts", "<=", 2.0);

} // namespace

int main(int argc, char **argv) {
  return flim::bench::RunWindowBenchmarks(argc, argv);
}
