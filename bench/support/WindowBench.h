#pragma once

#include "support/Goals.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>

// Qt: for the window benchmark programs only (bench/ui), flimbenchsupport itself links no Qt.
namespace flim::bench {

// Baseline of the chart paths: Qt alone replacing the points of a shown line series, in a view of the
// size of the program's chart.
inline void ReplaceIntoShownSeries(benchmark::State &state, QSize viewSize, const QList<QPointF> &points) {
  QChartView view;
  auto *series = new QLineSeries;
  view.chart()->addSeries(series);
  view.chart()->createDefaultAxes();
  view.resize(viewSize);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view))
    std::abort();
  for (auto _ : state)
    series->replace(points);
}

// The main of a window benchmark program: the application object on the offscreen platform unless
// the caller chose another, then the benchmarks and the goal lines.
inline int RunWindowBenchmarks(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("FLIM");
  return RunBenchmarksAndGoals(argc, argv);
}

} // namespace flim::bench
