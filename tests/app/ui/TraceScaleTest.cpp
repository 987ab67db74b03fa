/*
 * Checks the numbered scale beside a trace window's level slider and the axis titles of both
 * charts. The fixture opens a one-pixel sample through the main window with faked dialogs, marks
 * that pixel as selected and clicks through to the trace window, so a test starts from a drawn
 * curve whose counts run from 0 to 5000. The tests then compare the scale's labels, place and
 * mouse handling with the slider and the chart.
 */
#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "platform/Chart.h"
#include "platform/ErrorReport.h"
#include "platform/TrackBar.h"
#include "support/SdtBuilder.h"
#include "support/ui/FakeDialogs.h"
#include "trace/SumTrace.h"

#include <QAbstractAxis>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using flim::test::FakeDialogs;

class TraceScale : public testing::Test {
protected:
  void SetUp() override {
    flim::SetErrorReportDialogs(&dialogs);
    // The trace form is built from the main form, so the link back can only be set once both
    // exist.
    main.Ftrace = &trace;
    // one pixel whose curve runs 0, 100, ..., 5000
    flim::test::SdtFixture fixture;
    // 51 channels match the counts pushed for j = 0 to 50; the last one is 100 x 50 = 5000, the
    // top label expected below.
    fixture.channels = 51;
    for (int j = 0; j <= 50; ++j)
      fixture.counts.push_back(static_cast<std::uint16_t>(100 * j));
    dialogs.Accept(QString::fromStdString(flim::test::WriteSdt(fixture, "ramp.sdt")));
    main.Button1Click();
    main.selectionMask.at(0) = 1;
    QTest::mouseClick(main.BitBtn8, Qt::LeftButton);
    // A failed ASSERT here keeps the test body from running on a chart that was not drawn.
    ASSERT_TRUE(flim::ProcessPendingRedraws(*trace.Chart1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&trace));
  }
  // Takes the pointer back before the dialogs member it points to is destroyed.
  void TearDown() override { flim::SetErrorReportDialogs(nullptr); }

  // The order matters: main and trace hold on to what is declared above them, and are destroyed
  // before it.
  FakeDialogs dialogs;
  TFLIMForm main{dialogs};
  TFtrace trace{main, dialogs};
};

TEST_F(TraceScale, TheSliderTicksCarryTheirLevels) {
  const std::vector<flim::TrackBarScale::Label> labels = trace.TrackBar1Scale->Labels();
  ASSERT_GE(labels.size(), 5u);
  for (const auto &label : labels) {
    const double level =
        flim::LevelOfPosition(trace.Chart1->LeftMinimum(), trace.Chart1->LeftMaximum(), label.position);
    EXPECT_EQ(label.text, QLocale().toString(level, 'f', 0));
  }
  // from the bottom up: the chart's lowest value, up to its highest at the top
  EXPECT_EQ(labels.front().text, QLocale().toString(0.0, 'f', 0));
  EXPECT_EQ(labels.back().text, QLocale().toString(5000.0, 'f', 0));
  // A moved thumb changes the level, not the numbers.
  trace.TrackBar1->SetPosition(trace.TrackBar1->Position() + 500);
  ASSERT_TRUE(flim::ProcessPendingRedraws(*trace.Chart1));
  // labels is a copy taken before the move, so it still holds the old text.
  EXPECT_EQ(trace.TrackBar1Scale->Labels().back().text, labels.back().text);
}

TEST_F(TraceScale, StandsBesideTheSliderOverTheChartsMarginAndLetsDoubleClicksThrough) {
  const QRect scale = trace.TrackBar1Scale->geometry();
  // QRect::right() is the last column inside the rectangle, so one more is where the slider has to
  // begin.
  EXPECT_EQ(scale.right() + 1, trace.TrackBar1->x());
  EXPECT_EQ(scale.top(), trace.TrackBar1->y());
  EXPECT_EQ(trace.TrackBar1->geometry(), QRect(820, 8, 36, 506)) << "the slider keeps its place";
  EXPECT_EQ(trace.Chart1->geometry(), QRect(8, 8, 809, 537)) << "the chart keeps its place";
  // The plot area is relative to the chart; adding the chart's position makes it comparable with
  // the scale's geometry.
  const QRectF plot = trace.Chart1->chart()->plotArea().translated(trace.Chart1->pos());
  EXPECT_LE(plot.right(), scale.left()) << "the numbers never cover the curve";
  EXPECT_GT(plot.width(), 650);
  const QPoint inScale = trace.Chart1->mapFrom(&trace, scale.center());
  QTest::mouseDClick(trace.Chart1->viewport(), Qt::LeftButton, {}, inScale);
  EXPECT_TRUE(trace.Chart1->Logarithmic()) << "the double click reached the chart below the numbers";
}

TEST_F(TraceScale, BothChartsTitleTheirAxesWithUnits) {
  for (flim::Chart *chart : {main.Chart1, trace.Chart1}) {
    EXPECT_EQ(chart->chart()->axes(Qt::Horizontal).front()->titleText(), "Time (ns)");
    EXPECT_EQ(chart->chart()->axes(Qt::Vertical).front()->titleText(), "Counts");
  }
}

} // namespace
