/*
 * Exercises Chart from the outside: when its points reach Qt, which ranges and axes they give,
 * when the log scale is refused, and how the axis labels fit the space. A chart keeps its own
 * points and only marks itself for a redraw when they change; the redraw copies them to the Qt
 * series, sets the axes and emits afterDraw. ProcessPendingRedraws runs that step, so the tests
 * change something, call it, and then compare the chart's own values with what Qt holds. The label
 * tests also need a shown window and a finished layout, which ShownChart provides.
 */
#include "platform/Chart.h"
#include "platform/ErrorReport.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QLineSeries>
#include <QLocale>
#include <QLogValueAxis>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using flim::Chart;

// Qt's series stand in the order of the AddSeries calls, so index means the same here as in
// Chart::Series.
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
  // Settles whatever AddSeries left pending before the spies are attached, so they count only what
  // the loop below causes.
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
  // QXYSeries emits pointsReplaced once for a whole list but pointAdded for every single append,
  // so 1 and 0 together prove that the points went over in one batch.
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
  // Puts a point into both Qt series first; otherwise the count of 0 after Clear would also hold
  // for a series that was never filled.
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
    // The guard lets only the first redraw add a point. That redraw sees a maximum of 10, the one
    // it asks for sees 30, and then nothing is pending. Without the guard each redraw would ask
    // for another.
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
  // Every redraw adds a point and so asks for the next one. ProcessPendingRedraws must give up and
  // return false instead of looping forever. Count() as x gives each new point the next place on
  // the right.
  QObject::connect(&chart, &Chart::afterDraw, [&] { series.AddXY(series.Count(), 0, "x"); });
  series.AddXY(0, 0, "x");
  EXPECT_FALSE(flim::ProcessPendingRedraws(chart, 20));
}

// One set of series with the range the chart must report for it. A chart without points reports 0
// for all four limits.
struct AxisRow {
  const char *name;
  std::vector<std::vector<QPointF>> series;
  double leftMin, leftMax, bottomMin, bottomMax;
};

// Lets GoogleTest name the row in a failure message; without it the parameter would be printed as
// raw bytes.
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
  // These are the limits of the data itself, compared exactly. They may coincide, as in FlatLine
  // with 5 and 5, whereas the Qt axis checked further down must always have some length.
  EXPECT_EQ(chart.LeftMinimum(), row.leftMin);
  EXPECT_EQ(chart.LeftMaximum(), row.leftMax);
  EXPECT_EQ(chart.BottomMinimum(), row.bottomMin);
  EXPECT_EQ(chart.BottomMaximum(), row.bottomMax);
  // What Qt shows holds every point, with a unit either side for a flat range.
  auto *left = qobject_cast<QValueAxis *>(LeftAxis(chart));
  // QCategoryAxis derives from QValueAxis, so this cast accepts a linear axis with or without
  // category labels, while a QLogValueAxis gives null.
  ASSERT_NE(left, nullptr);
  EXPECT_LE(left->min(), row.leftMin);
  EXPECT_GE(left->max(), row.leftMax);
  EXPECT_LT(left->min(), left->max());
  if (row.leftMin < row.leftMax) {
    EXPECT_EQ(left->min(), row.leftMin);
    EXPECT_EQ(left->max(), row.leftMax);
  }
}

// In NotANumberIsLeftOut the middle point has this as its y: the left range comes from 2 and 8
// alone, and the bottom range still runs from 0 to 2.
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
    // Caught by hand because the message is checked as well as the type. FAIL records the failure
    // and leaves the test, so a switch that is wrongly taken does not reach the handler.
    try {
      chart.SetLogarithmic(true);
      FAIL() << "switch taken";
    } catch (const flim::PlatformError &error) {
      EXPECT_STREQ(error.what(), "Logarithmic Axis Min and Max values should be >= 0");
    }
    // A refused switch must leave the chart as it was: the flag stays false and the next redraw
    // still gives a linear axis.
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
      // One horizontal and one vertical axis. If the switch left the linear axis attached beside
      // the log one, the count would be 3.
      EXPECT_EQ(s->attachedAxes().count(), 2);
      for (const QPointF &p : static_cast<QXYSeries *>(s)->points())
        EXPECT_GE(p.y(), log->min()) << "values at 0 are drawn at the foot of the log axis";
    }
  }
  // Runs for refused rows too, where the chart is still linear, so switching off must also be
  // harmless when there is nothing to undo.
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
  // The chart's own point and its reported minimum keep the true 0. Only the copy in Qt is raised,
  // here to 50, the smallest positive value, because a log axis has no place for 0.
  EXPECT_EQ(series.At(0).y, 0);
  EXPECT_EQ(chart.LeftMinimum(), 0);
  EXPECT_EQ(QtSeries(chart, 0)->at(0).y(), 50);
  EXPECT_EQ(QtSeries(chart, 0)->at(2).y(), 500);
}

TEST(ChartSeries, ColoursFollowThePaletteAndFreeAllStartsAgain) {
  Chart chart;
  // The lowest byte is red, the next green: 0x0000FF is QColor(255, 0, 0) and 0x00FFFF is red plus
  // green. Swapping the order would turn the first curve blue.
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
  // A second point at x = 2 goes behind the one already there, so equal x values keep the order in
  // which they were added: c before d.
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
  // A chart view takes its mouse events through its viewport, so the click goes there and not to
  // the view. The point is the middle of the 300 by 200 window.
  QTest::mouseDClick(chart.viewport(), Qt::LeftButton, {}, QPoint(150, 100));
  EXPECT_EQ(clicks.count(), 1);
}

} // namespace

namespace {

// A chart of the given size with the margins of the main window's preview and both windows' label
// format, showing a curve over 0 .. high (no point at all when high is 0).
struct ShownChart {
  ShownChart(QSize size, double high, bool logarithmic = false) {
    chart.resize(size);
    chart.chart()->setMargins(QMargins(0, 5, 5, 0));
    chart.SetLabelFormats("%.10g", "%.10g");
    auto &series = chart.AddSeries();
    // The curve spans exactly 1 to 1000 on the left axis: i = 0 gives 1, and i = 27 gives 27 * 37
    // = 999, so 1000. The label tests count on these three decades. The last x is 255 * high /
    // 255, which is high.
    if (high > 0)
      for (int i = 0; i < 256; ++i)
        series.AddXY(i * high / 255, 1 + (i * 37) % 1000, "x");
    chart.show();
    // The ASSERT macros return from the function and cannot be used in a constructor, so a failure
    // here is recorded and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&chart));
    EXPECT_TRUE(flim::ProcessPendingRedraws(chart));
    if (logarithmic)
      chart.SetLogarithmic(true);
    EXPECT_TRUE(flim::ProcessPendingRedraws(chart));
    QApplication::processEvents(); // the layout of the new labels
  }
  Chart chart;
};

// The linear axes carry their labels as categories, each drawn at its end value.
QCategoryAxis *BottomAxis(Chart &chart) {
  // front() needs a horizontal axis to be there, so call this after a redraw.
  return qobject_cast<QCategoryAxis *>(chart.chart()->axes(Qt::Horizontal).front());
}

// With high 0 there is no data, and the expected labels run from -1 to 1: the empty range at 0
// widened by one unit on either side.
struct LabelRow {
  std::string name;
  QSize size;
  double high;
  QStringList bottom;
};

class ChartLabels : public testing::TestWithParam<LabelRow> {};

TEST_P(ChartLabels, BottomLabelsHaveAtMostTwoDecimalsStand30PixelsApartAndAreNeverCut) {
  ShownChart shown(GetParam().size, GetParam().high);
  QCategoryAxis *bottom = BottomAxis(shown.chart);
  ASSERT_NE(bottom, nullptr);
  EXPECT_FALSE(bottom->truncateLabels());
  EXPECT_EQ(bottom->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
  EXPECT_EQ(bottom->categoriesLabels(), GetParam().bottom);
  const QRectF plot = shown.chart.chart()->plotArea();
  const QFontMetricsF metrics(bottom->labelsFont());
  const double span = bottom->max() - bottom->min();
  // Far to the left of any label, so the first one passes the distance check.
  double last = -1e9;
  for (const QString &label : bottom->categoriesLabels()) {
    const double at = bottom->endValue(label);
    EXPECT_EQ(QLocale().toString(at, 'g', 10), label) << "the label tells its place";
    // Turns the value into a pixel position. With a range of 0 to 12.5 the label 5 stands at 0.4
    // of the plot width.
    const double centre = plot.left() + (at - bottom->min()) / span * plot.width();
    const double left = centre - metrics.horizontalAdvance(label) / 2;
    // The gap is measured from the right edge of the previous label to the left edge of this one,
    // not between centres, so wide labels need values further apart.
    EXPECT_GE(left - last, 30) << label.toStdString();
    last = centre + metrics.horizontalAdvance(label) / 2;
    EXPECT_LE(last, shown.chart.width()) << label.toStdString() << " is cut at the right edge";
  }
}

// The preview's size in the main window, and the trace window's chart.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ChartLabels,
    testing::Values(LabelRow{"Preview12_5", {329, 130}, 12.5, {"0", "5", "10"}},
                    LabelRow{"Preview20_006", {329, 130}, 20.006, {"0", "5", "10", "15", "20"}},
                    LabelRow{"Preview3_336", {329, 130}, 3.336, {"0", "1", "2", "3"}},
                    LabelRow{"PreviewEmpty", {329, 130}, 0, {"-1", "-0.5", "0", "0.5", "1"}},
                    LabelRow{"Trace12_5",
                             {809, 537},
                             12.5,
                             {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
                    LabelRow{"Trace20_006",
                             {809, 537},
                             20.006,
                             {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20"}},
                    LabelRow{"Trace3_336", {809, 537}, 3.336, {"0", "0.5", "1", "1.5", "2", "2.5", "3"}},
                    LabelRow{"TraceEmpty",
                             {809, 537},
                             0,
                             {"-1", "-0.8", "-0.6", "-0.4", "-0.2", "0", "0.2", "0.4", "0.6", "0.8", "1"}}),
    [](const auto &info) { return info.param.name; });

TEST(ChartLabels, TheLeftAxisShowsCountsInBothScales) {
  for (bool logarithmic : {false, true}) {
    ShownChart shown({329, 200}, 12.5, logarithmic);
    QAbstractAxis *left = LeftAxis(shown.chart);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->labelsVisible());
    EXPECT_FALSE(left->truncateLabels()) << "log " << logarithmic;
    const double height = shown.chart.chart()->plotArea().height();
    // The class of the axis tells which scale the chart really shows; the checks in each branch
    // then confirm that it is the one asked for.
    if (auto *linear = qobject_cast<QCategoryAxis *>(left)) {
      EXPECT_FALSE(logarithmic);
      // 1 to 1000 on 170 pixels.
      const QStringList expected{QLocale().toString(500.0, 'g', 10), QLocale().toString(1000.0, 'g', 10)};
      // The step is 500, and 0 gets no label because the axis starts at 1.
      EXPECT_EQ(linear->categoriesLabels(), expected);
    } else {
      auto *log = qobject_cast<QLogValueAxis *>(left);
      ASSERT_NE(log, nullptr);
      EXPECT_EQ(log->labelFormat(), "%.10g");
      // Three decades: a label at each power of the base, each with room for itself and 30 pixels.
      const double perLabel = height / 3 * std::log10(log->base());
      // A third of the height is one decade, and log10 of the base is the number of decades from
      // one label to the next: 1 for base 10, 2 for base 100.
      EXPECT_GE(perLabel, QFontMetricsF(log->labelsFont()).height() + 30);
      // Bounds the spacing from above: it must stay below ten times the room a label needs.
      EXPECT_LT(perLabel / 10, QFontMetricsF(log->labelsFont()).height() + 30) << "no coarser than needed";
    }
  }
}

TEST(ChartLabels, ALogAxisTooShortForEveryDecadeLabelsEveryOther) {
  Chart chart;
  chart.resize(329, 130);
  auto &series = chart.AddSeries();
  for (int i = 0; i < 7; ++i)
    series.AddXY(i, std::pow(10.0, i), "x");
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  chart.SetLogarithmic(true);
  ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
  QApplication::processEvents();
  auto *log = qobject_cast<QLogValueAxis *>(LeftAxis(chart));
  ASSERT_NE(log, nullptr);
  // The seven points run from 1 to 1000000, which is six decades.
  const double perDecade = chart.chart()->plotArea().height() / 6;
  EXPECT_GE(log->base() == 10 ? perDecade : perDecade * std::log10(log->base()),
            QFontMetricsF(log->labelsFont()).height() + 30);
  // A base above 10 is what skips decades: base 100 labels 1, 100, 10000 and so on, which doubles
  // the distance between labels.
  EXPECT_GT(log->base(), 10);
}

} // namespace
