/*
 * Checks that a scale beside a vertical bar writes its numbers level with the ticks, leaves some
 * out where space is short, and follows the bar. Each row of the parameterised test shows a bar
 * with its scale, compares the labels the scale reports with the expected positions, then looks
 * for the ticks and numbers in grabbed pictures of both widgets. The last test changes only the
 * bar and expects the scale to follow.
 */
#include "platform/TrackBar.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using flim::TrackBar;
using flim::TrackBarScale;

// A bar as the trace window places it, with its scale on the same parent.
struct ScaledBar {
  ScaledBar(int height, int maximum, int frequency) {
    window.resize(200, height + 20);
    bar = new TrackBar(&window);
    bar->setGeometry(150, 8, 36, height);
    bar->SetMaximum(maximum);
    bar->SetFrequency(frequency);
    // The text is three times the position, so position 20 reads L60 and a scale that printed the
    // bare position would fail.
    scale = new TrackBarScale(*bar, 48, [](int position) { return QString("L%1").arg(position * 3); });
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  TrackBar *bar = nullptr;
  TrackBarScale *scale = nullptr;
};

struct ScaleRow {
  std::string name;
  int height;
  int maximum;
  int frequency;
  // With a frequency of 10, a maximum of 25 expects 20, 10 and 0, while 29 expects 29 as well; 100
  // pixels for 0 to 20 expect only every fourth position.
  std::vector<int> labelled; // positions with a number, bottom first
};

void PrintTo(const ScaleRow &row, std::ostream *os) {
  *os << row.name;
}

class Scale : public testing::TestWithParam<ScaleRow> {};

TEST_P(Scale, NumbersTheTicksBesideThemWithoutOverlap) {
  const ScaleRow &row = GetParam();
  ScaledBar shown(row.height, row.maximum, row.frequency);
  const std::vector<TrackBarScale::Label> labels = shown.scale->Labels();
  std::vector<int> positions;
  for (const auto &label : labels)
    positions.push_back(label.position);
  EXPECT_EQ(positions, row.labelled);
  const QImage bar = shown.bar->grab().toImage();
  const QImage strip = shown.scale->grab().toImage();
  // The corner pixel gives the reference shade: a tick counts as drawn when it is more than 15
  // grey levels darker.
  const int background = qGray(bar.pixel(0, 0));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const TrackBarScale::Label &label = labels[i];
    EXPECT_EQ(label.text, QString("L%1").arg(label.position * 3));
    // the style's own tick mark stands level with the number
    const int y = shown.bar->TickY(label.position);
    EXPECT_NEAR(label.box.top() + label.box.height() / 2.0, y, 1) << label.position;
    bool tick = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int x = 0; x < 8; ++x)
        tick = tick || qGray(bar.pixel(x, y + dy)) < background - 15;
    EXPECT_TRUE(tick) << "no tick drawn at " << y;
    if (i > 0) {
      // QRect's bottom is its last row, so the strict comparison means that two neighbours share
      // no row; the labels run upwards, each above the one before.
      EXPECT_LT(label.box.bottom(), labels[i - 1].box.top());
    }
    int ink = 0;
    for (int py = label.box.top(); py <= label.box.bottom(); ++py)
      for (int px = label.box.left(); px <= label.box.right(); ++px)
        ink += qGray(strip.pixel(px, py)) < 128 ? 1 : 0;
    EXPECT_GT(ink, 3) << "number " << label.position << " not drawn";
  }
}

// The trace window's bar (506 pixels) and a short one, whose scale leaves numbers out.
INSTANTIATE_TEST_SUITE_P(
    Bars, Scale,
    testing::Values(ScaleRow{"TallTenTicks", 506, 100, 10, {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0}},
                    ScaleRow{"ShortEveryPosition", 100, 20, 1, {20, 16, 12, 8, 4, 0}},
                    ScaleRow{"UnevenLastStep", 506, 25, 10, {20, 10, 0}},
                    ScaleRow{"LastStepPassesByOne", 506, 29, 10, {29, 20, 10, 0}}),
    [](const auto &info) { return info.param.name; });

TEST(Scale, FollowsTheBarAndLetsTheMouseThrough) {
  ScaledBar shown(300, 10, 1);
  EXPECT_EQ(shown.scale->geometry(), QRect(150 - 48, 8, 48, 300));
  // No events are processed between a change of the bar and its check, so the scale has to follow
  // at once.
  shown.bar->setGeometry(120, 20, 36, 200);
  EXPECT_EQ(shown.scale->geometry(), QRect(120 - 48, 20, 48, 200));
  EXPECT_TRUE(shown.scale->testAttribute(Qt::WA_TransparentForMouseEvents));
  shown.bar->hide();
  EXPECT_FALSE(shown.scale->isVisible());
  shown.bar->show();
  EXPECT_TRUE(shown.scale->isVisible());
  // the range and position rules of the bar stay as they are
  shown.bar->SetPosition(7);
  shown.bar->SetMaximum(5);
  EXPECT_EQ(shown.bar->Position(), 5);
  EXPECT_EQ(shown.scale->Labels().front().position, 5);
}

} // namespace
