#pragma once

#include "data/FlimImage.h"
#include "support/Goals.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QStandardPaths>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

// Qt: for the window benchmark programs only (bench/ui), flimbenchsupport itself links no Qt.
namespace flim::bench {

// Baseline of the chart paths: Qt alone replacing the points of a shown line series, in a view of the
// size of the program's chart.
class ShownLineSeries {
public:
  explicit ShownLineSeries(QSize viewSize) : series_(new QLineSeries) {
    view_.chart()->addSeries(series_);
    view_.chart()->createDefaultAxes();
    view_.resize(viewSize);
    view_.show();
    if (!QTest::qWaitForWindowExposed(&view_))
      std::abort();
  }
  // The side of the baseline: one replace of all points.
  Side Replace(const std::string &name, QList<QPointF> points) {
    return {name, [this, points = std::move(points)] {
              series_->replace(points);
              return true;
            }};
  }

private:
  QChartView view_;
  QLineSeries *series_; // owned by the chart
};

// Baseline of the window's loads: the core's load of the file and its intensity map, on a set of its
// own.
inline Side CoreLoadAndIntensity(const std::string &name, const std::string &path) {
  auto set = std::make_shared<CFlimImage>();
  return {name, [set, path] {
            if (!set->LoadSdt(path.c_str()))
              return false;
            set->ComputeIntensity(flim::IntensityMode::Sum);
            benchmark::DoNotOptimize(set->maxIntensity());
            return true;
          }};
}

// The main of a window benchmark program: the application object on the offscreen platform unless
// the caller chose another, then the benchmarks and the goal lines.
inline int RunWindowBenchmarks(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // The recent files of the windows' loads stay out of the user's own settings.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setApplicationName("FLIM");
  return RunBenchmarksAndGoals(argc, argv);
}

} // namespace flim::bench
