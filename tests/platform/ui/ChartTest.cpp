#include "platform/Chart.h"
#include "platform/ErrorReport.h"

#include <QLineSeries>
#include <QLogValueAxis>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using flim::Chart;

QLineSeries *QtSeries(Chart &chart, int index) {
  return qobject_cast<QLineSeries *>(chart.chart()->series().at(index));
}

QAbstractAxis *LeftAxis(Chart &chart) {
  const auto axes = chart.chart()->axes(Qt::Vertical);
  return axes.isEmpty() ? nullptr : axes.front();
}

TEST(ChartRedraw, PointsReachQtOnlyAtTheRedrawInOneBatch) {
  Chart chart;
  auto &series = chart.AddSeries();
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  QSignalSpy draws(&chart, &Chart::afterDraw);
  QSignalSpy replaced(QtSeries(chart, 0), &QXYSeries::pointsReplaced);
  QSignalSpy added(QtSeries(chart, 0), &QXYSeries::pointAdded);
  for (int i = 0; i < 100; ++i)
    series.AddXY(i, i * i, "x");
  EXPECT_TRUE(chart.RedrawPending());
  EXPECT_EQ(QtSeries(chart, 0)->count(), 0) << "a change must not redraw inside the call";
  EXPECT_EQ(draws.count(), 0);
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  EXPECT_EQ(QtSeries(chart, 0)->count(), 100);
  EXPECT_EQ(QtSeries(chart, 0)->at(99), QPointF(99, 99 * 99));
  EXPECT_EQ(replaced.count(), 1);
  EXPECT_EQ(added.count(), 0);
  EXPECT_EQ(draws.count(), 1) << "many requests, one redraw";
}

TEST(ChartRedraw, ChangesOnTwoSeriesGiveOneRedrawAndClearEmptiesQtSeries) {
  Chart chart;
  auto &a = chart.AddSeries();
  auto &b = chart.AddSeries();
  a.AddXY(0, 1, "x");
  b.AddXY(0, 2, "x");
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  QSignalSpy draws(&chart, &Chart::afterDraw);
  a.Clear();
  b.Clear();
  b.AddXY(1, 5, "x");
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  EXPECT_EQ(draws.count(), 1);
  EXPECT_EQ(QtSeries(chart, 0)->count(), 0);
  EXPECT_EQ(QtSeries(chart, 1)->count(), 1);
  EXPECT_EQ(a.Count(), 0);
}

TEST(ChartRedraw, AfterDrawSeesTheAxesOfThisRedraw) {
  Chart chart;
  auto &series = chart.AddSeries();
  std::vector<double> seen;
  QObject::connect(&chart, &Chart::afterDraw, [&] {
    seen.push_back(chart.LeftMaximum());
    if (seen.size() == 1)
      series.AddXY(2, 30, "x"); // asks for one more redraw, which runs later, not now
  });
  series.AddXY(1, 10, "x");
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  EXPECT_EQ(seen, (std::vector<double>{10, 30}));
}

TEST(ChartRedraw, ShowingAndTheLogSwitchRedrawToo) {
  Chart chart;
  chart.AddSeries().AddXY(0, 1, "x");
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  QSignalSpy draws(&chart, &Chart::afterDraw);
  chart.resize(300, 200);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  EXPECT_EQ(draws.count(), 1);
  chart.SetLogarithmic(true);
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  EXPECT_EQ(draws.count(), 2);
}

TEST(ChartRedraw, EndlessCycleIsDetected) {
  Chart chart;
  auto &series = chart.AddSeries();
  QObject::connect(&chart, &Chart::afterDraw, [&] { series.AddXY(series.Count(), 0, "x"); });
  series.AddXY(0, 0, "x");
  EXPECT_FALSE(flim::ProcessPendingRedraws(chart, 20));
}

struct AxisRow {
  const char *name;
  std::vector<std::vector<QPointF>> series;
  double leftMin, leftMax, bottomMin, bottomMax;
};

std::ostream &operator<<(std::ostream &out, const AxisRow &row) {
  return out << row.name;
}

class ChartAxes : public testing::TestWithParam<AxisRow> {};

TEST_P(ChartAxes, FitAllPointsOfAllSeries) {
  const AxisRow &row = GetParam();
  Chart chart;
  for (const auto &points : row.series) {
    auto &series = chart.AddSeries();
    for (const QPointF &p : points)
      series.AddXY(p.x(), p.y(), "x");
  }
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  EXPECT_EQ(chart.LeftMinimum(), row.leftMin);
  EXPECT_EQ(chart.LeftMaximum(), row.leftMax);
  EXPECT_EQ(chart.BottomMinimum(), row.bottomMin);
  EXPECT_EQ(chart.BottomMaximum(), row.bottomMax);
  // What Qt shows holds every point, with a unit either side for a flat range.
  auto *left = qobject_cast<QValueAxis *>(LeftAxis(chart));
  ASSERT_NE(left, nullptr);
  EXPECT_LE(left->min(), row.leftMin);
  EXPECT_GE(left->max(), row.leftMax);
  EXPECT_LT(left->min(), left->max());
  if (row.leftMin < row.leftMax) {
    EXPECT_EQ(left->min(), row.leftMin);
    EXPECT_EQ(left->max(), row.leftMax);
  }
}

const double nan = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Data, ChartAxes,
    testing::Values(
        AxisRow{"NoSeries", {}, 0, 0, 0, 0}, AxisRow{"EmptySeries", {{}, {}}, 0, 0, 0, 0},
        AxisRow{"OneSeries", {{{0, 3}, {0.5, 5000}, {1, 7}}}, 3, 5000, 0, 1},
        AxisRow{"LevelLineWidensTheRange", {{{0, 7000}, {2, 7000}}, {{0, 0}, {2, 5000}}}, 0, 7000, 0, 2},
        AxisRow{"NegativeTrace", {{{0, 0}, {4, 0}}, {{0, -1000}, {4, 4000}}}, -1000, 4000, 0, 4},
        AxisRow{"FlatLine", {{{0, 5}, {1, 5}}}, 5, 5, 0, 1},
        AxisRow{"NotANumberIsLeftOut", {{{0, 2}, {1, nan}, {2, 8}}}, 2, 8, 0, 2}),
    [](const auto &info) { return std::string(info.param.name); });

struct LogRow {
  const char *name;
  std::vector<std::vector<double>> series; // y values at x = 0, 1, ...
  bool refused;
};

std::ostream &operator<<(std::ostream &out, const LogRow &row) {
  return out << row.name;
}

class ChartLogSwitch : public testing::TestWithParam<LogRow> {};

TEST_P(ChartLogSwitch, IsRefusedWhileAValueIsBelowZero) {
  const LogRow &row = GetParam();
  Chart chart;
  for (const auto &values : row.series) {
    auto &series = chart.AddSeries();
    for (std::size_t i = 0; i < values.size(); ++i)
      series.AddXY(static_cast<double>(i), values[i], "x");
  }
  // The refusal looks at the points as they are now, not at the last redraw.
  if (row.refused) {
    try {
      chart.SetLogarithmic(true);
      FAIL() << "switch taken";
    } catch (const flim::PlatformError &error) {
      EXPECT_STREQ(error.what(), "Logarithmic Axis Min and Max values should be >= 0");
    }
    EXPECT_FALSE(chart.Logarithmic());
    ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
    EXPECT_NE(qobject_cast<QValueAxis *>(LeftAxis(chart)), nullptr);
  } else {
    chart.SetLogarithmic(true);
    EXPECT_TRUE(chart.Logarithmic());
    ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
    auto *log = qobject_cast<QLogValueAxis *>(LeftAxis(chart));
    ASSERT_NE(log, nullptr);
    EXPECT_GT(log->min(), 0);
    for (QAbstractSeries *s : chart.chart()->series()) {
      EXPECT_EQ(s->attachedAxes().count(), 2);
      for (const QPointF &p : static_cast<QXYSeries *>(s)->points())
        EXPECT_GE(p.y(), log->min()) << "values at 0 are drawn at the foot of the log axis";
    }
  }
  chart.SetLogarithmic(false);
  EXPECT_FALSE(chart.Logarithmic());
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  EXPECT_NE(qobject_cast<QValueAxis *>(LeftAxis(chart)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Data, ChartLogSwitch,
                         testing::Values(LogRow{"Empty", {}, false},
                                         LogRow{"Positive", {{1, 10, 100}}, false},
                                         LogRow{"ZeroIsAllowed", {{0, 0, 0}, {0, 2, 5000}}, false},
                                         LogRow{"NegativeTrace", {{0, 0}, {-1000, 4000}}, true},
                                         LogRow{"NegativeLevelLine", {{-1, -1}, {0, 5000}}, true},
                                         LogRow{"AllNegative", {{-5, -3}}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ChartLog, ValuesAddedAfterTheSwitchAreKeptTrueAndDrawnAboveTheFoot) {
  Chart chart;
  chart.SetLogarithmic(true);
  auto &series = chart.AddSeries();
  series.AddXY(0, 0, "x");
  series.AddXY(1, 50, "x");
  series.AddXY(2, 500, "x");
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  EXPECT_EQ(series.At(0).y, 0);
  EXPECT_EQ(chart.LeftMinimum(), 0);
  EXPECT_EQ(QtSeries(chart, 0)->at(0).y(), 50);
  EXPECT_EQ(QtSeries(chart, 0)->at(2).y(), 500);
}

TEST(ChartSeries, ColoursFollowThePaletteAndFreeAllStartsAgain) {
  Chart chart;
  EXPECT_EQ(chart.AddSeries().colour(), 0x0000FFu);
  EXPECT_EQ(chart.AddSeries().colour(), 0x008000u);
  EXPECT_EQ(chart.AddSeries().colour(), 0x00FFFFu);
  EXPECT_EQ(QtSeries(chart, 0)->color(), QColor(255, 0, 0));
  EXPECT_EQ(QtSeries(chart, 1)->color(), QColor(0, 128, 0));
  chart.FreeAllSeries();
  EXPECT_EQ(chart.SeriesCount(), 0);
  EXPECT_TRUE(chart.chart()->series().isEmpty());
  EXPECT_EQ(chart.AddSeries().colour(), 0x0000FFu);
  EXPECT_EQ(chart.AddSeries().colour(), 0x008000u);
  EXPECT_EQ(&chart.Series(1), &chart.Series(1));
  EXPECT_THROW(chart.Series(2), flim::PlatformError);
  EXPECT_THROW(chart.Series(-1), flim::PlatformError);
}

TEST(ChartSeries, PointsStayInAscendingOrderOfX) {
  Chart chart;
  auto &series = chart.AddSeries();
  series.AddXY(2, 20, "c");
  series.AddXY(0, 0, "a");
  series.AddXY(2, 21, "d");
  series.AddXY(1, 10, "b", 0x00FF00);
  ASSERT_EQ(series.Count(), 4);
  std::vector<QString> labels;
  for (int i = 0; i < series.Count(); ++i)
    labels.push_back(series.At(i).label);
  EXPECT_EQ(labels, (std::vector<QString>{"a", "b", "c", "d"}));
  EXPECT_EQ(series.At(1).colour, 0x00FF00u);
  EXPECT_EQ(series.At(0).colour, flim::AutomaticColour);
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  EXPECT_EQ(QtSeries(chart, 0)->at(3), QPointF(2, 21));
}

TEST(ChartInput, DoubleClickIsReported) {
  Chart chart;
  chart.resize(300, 200);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  QSignalSpy clicks(&chart, &Chart::doubleClicked);
  QTest::mouseDClick(chart.viewport(), Qt::LeftButton, {}, QPoint(150, 100));
  EXPECT_EQ(clicks.count(), 1);
}

} // namespace
