// The main window's hot paths on the offscreen platform: repainting the grid, loading a 512 x 512 x 256
// sample through "Load", and a click on a pixel of a 4096-channel set until the preview holds its points,
// each against a baseline measured in the same run.
#include "app/FLIMForm.h"
#include "data/FlimImage.h"
#include "data/SdtWriter.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "support/Goals.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Answers every open dialog with the file the benchmark sets.
class ScriptedDialogs : public flim::IDialogs {
public:
  bool ExecuteOpen(flim::FileDialogState &state) override {
    state.fileName = fileName;
    return true;
  }
  bool ExecuteSave(flim::FileDialogState &) override { return false; }
  void ShowError(const QString &, const QString &) override { std::abort(); }
  QString fileName;
};

struct Scratch {
  fs::path root = fs::temp_directory_path() / ("flim-bench-ui-" + std::to_string(::getpid()));
  std::map<std::string, std::string> files;
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Scratch &TheScratch() {
  static Scratch scratch;
  return scratch;
}

// A side x side image of the given channels, written once per run.
const std::string &SampleFile(int side, int channels) {
  Scratch &s = TheScratch();
  const std::string key = std::to_string(side) + "x" + std::to_string(channels);
  auto it = s.files.find(key);
  if (it != s.files.end())
    return it->second;
  fs::create_directories(s.root);
  flim::SdtContent content;
  content.channels = channels;
  content.counts.resize(static_cast<std::size_t>(side) * side * channels);
  for (std::size_t i = 0; i < content.counts.size(); ++i)
    content.counts[i] = static_cast<std::uint16_t>((i * 2654435761u >> 20) & 0x3F);
  const std::string path = (s.root / ("sample" + key + ".sdt")).string();
  if (!flim::WriteSdtFile(content, path))
    std::abort();
  return s.files[key] = path;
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
  ScriptedDialogs dialogs;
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
  QChartView view;
  auto *series = new QLineSeries;
  view.chart()->addSeries(series);
  view.chart()->createDefaultAxes();
  view.resize(329, 130);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view))
    std::abort();
  QList<QPointF> points;
  for (int i = 0; i < 4096; ++i)
    points.append(QPointF(i * 0.01, (i * 37) % 101));
  for (auto _ : state)
    series->replace(points);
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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("FLIM");
  return flim::bench::RunBenchmarksAndGoals(argc, argv);
}
