/*
 * Checks the labels that Chart sets at 2 and 5 inside the decades of a logarithmic left axis, and
 * that axis titles outlive a change of scale. LogChart fills and shows a chart, then switches it
 * to log, so a test can read LogInDecadeLabels at once. Changes to a chart take effect at a later
 * redraw, so ProcessPendingRedraws has to run before anything is read back.
 */
#include "platform/Chart.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QImage>
#include <QLogValueAxis>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using flim::Chart;

// Null when the chart has no axis in that direction. Switching the scale puts an axis of another
// class in place, so fetch the pointer again after it.
QAbstractAxis *Axis(Chart &chart, Qt::Orientation orientation) {
  const auto axes = chart.chart()->axes(orientation);
  return axes.isEmpty() ? nullptr : axes.front();
}

// A shown chart of size on a log axis, its curve from 1 up to high.
struct LogChart {
  LogChart(QSize size, double high) {
    chart.resize(size);
    chart.SetLabelFormats("%.10g", "%.10g");
    auto &series = chart.AddSeries();
    // The exponent runs from 0 to 1, so the points climb evenly on a log scale; with high 1000 the
    // one at i = 50 is about 31.6.
    for (int i = 0; i <= 100; ++i)
      series.AddXY(i, std::pow(high, i / 100.0), "x");
    chart.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&chart));
    chart.SetLogarithmic(true);
    EXPECT_TRUE(flim::ProcessPendingRedraws(chart));
    QApplication::processEvents(); // the layout of the new labels
  }
  QStringList Texts() const {
    QStringList texts;
    for (const Chart::PlacedLabel &label : chart.LogInDecadeLabels())
      texts << label.text;
    return texts;
  }
  Chart chart;
};

struct LogLabelRow {
  std::string name;
  QSize size;
  double high;
  QStringList inDecade;
};

class LogLabels : public testing::TestWithParam<LogLabelRow> {};

TEST_P(LogLabels, TwoAndFiveJoinTheDecadesOnlyWhereThereIsRoom) {
  const LogLabelRow &row = GetParam();
  LogChart shown(row.size, row.high);
  auto *log = qobject_cast<QLogValueAxis *>(Axis(shown.chart, Qt::Vertical));
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(shown.Texts(), row.inDecade);
  if (row.inDecade.isEmpty())
    return;
  EXPECT_EQ(log->base(), 10) << "every decade is labelled where 2 and 5 are";
  const QRectF plot = shown.chart.chart()->mapRectToScene(shown.chart.chart()->plotArea());
  const double height = QFontMetricsF(log->labelsFont()).height();
  // Length of the axis in decades. From 1 to 1000 it is 3, so yOf puts 20 at 1.301 / 3, about 0.43
  // of the plot height above the bottom; y grows downwards, hence the subtraction.
  const double span = std::log10(log->max() / log->min());
  const auto yOf = [&](double value) {
    return plot.bottom() - std::log10(value / log->min()) / span * plot.height();
  };
  std::vector<double> taken; // the centres of every label on the axis, the decades' too
  for (double decade = 1; decade <= log->max(); decade *= 10)
    taken.push_back(yOf(decade));
  const QImage picture = shown.chart.grab().toImage();
  for (const Chart::PlacedLabel &label : shown.chart.LogInDecadeLabels()) {
    EXPECT_NEAR(label.box.center().y(), yOf(label.value), 0.5) << label.text.toStdString();
    EXPECT_LE(label.box.right(), plot.left()) << "beside the plot, not on it";
    EXPECT_GE(label.box.left(), 0);
    // Centres a full font height apart cannot overlap. Each label joins taken afterwards, so later
    // ones are measured against it too.
    for (double y : taken)
      EXPECT_GE(std::abs(label.box.center().y() - y), height) << label.text.toStdString() << " overlaps";
    taken.push_back(label.box.center().y());
    // Counts dark pixels in the label's box, clipped to the picture to keep pixel() within bounds.
    // A label can be listed without being painted, and this tells the two apart.
    int ink = 0;
    const QRect box = label.box.toAlignedRect() & picture.rect();
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(ink, 3) << label.text.toStdString() << " is not drawn";
  }
}

// The trace window's chart and the main window's preview, and one between them.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LogLabels,
    testing::Values(LogLabelRow{"TallThreeDecades", {809, 537}, 1000, {"2", "5", "20", "50", "200", "500"}},
                    LogLabelRow{"TallUpTo300", {809, 537}, 300, {"2", "5", "20", "50", "200"}},
                    LogLabelRow{"MiddleThreeDecades", {329, 200}, 1000, {}},
                    LogLabelRow{"PreviewThreeDecades", {329, 130}, 1000, {}}),
    [](const auto &info) { return info.param.name; });

TEST(LogLabels, GoWhenTheAxisTurnsLinearOrTheChartShrinks) {
  LogChart shown({809, 537}, 1000);
  ASSERT_FALSE(shown.Texts().isEmpty());
  // The width stays the same, so height alone decides that the labels go and come back.
  shown.chart.resize(809, 150);
  ASSERT_TRUE(flim::ProcessPendingRedraws(shown.chart));
  QApplication::processEvents();
  EXPECT_TRUE(shown.Texts().isEmpty()) << "a short chart labels the decades only";
  shown.chart.resize(809, 537);
  ASSERT_TRUE(flim::ProcessPendingRedraws(shown.chart));
  QApplication::processEvents();
  EXPECT_FALSE(shown.Texts().isEmpty());
  shown.chart.SetLogarithmic(false);
  ASSERT_TRUE(flim::ProcessPendingRedraws(shown.chart));
  EXPECT_TRUE(shown.Texts().isEmpty());
}

TEST(AxisTitles, StayOnBothScalesOfTheLeftAxis) {
  Chart chart;
  chart.SetAxisTitles("Time (ns)", "Counts");
  chart.AddSeries().AddXY(0, 5, "x");
  // The last false returns from log to linear, so title and font must survive the swap of axes in
  // both directions.
  for (bool logarithmic : {false, true, false}) {
    chart.SetLogarithmic(logarithmic);
    ASSERT_TRUE(flim::ProcessPendingRedraws(chart));
    EXPECT_EQ(Axis(chart, Qt::Horizontal)->titleText(), "Time (ns)");
    EXPECT_EQ(Axis(chart, Qt::Vertical)->titleText(), "Counts") << "log " << logarithmic;
    EXPECT_EQ(Axis(chart, Qt::Vertical)->titleFont(), chart.font());
  }
}

} // namespace
