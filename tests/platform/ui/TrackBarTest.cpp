/*
 * Checks the bar's rules for range, position and change signals, first through its setters and
 * then through clicks and keys on a shown widget. The table rows each bring a new bar to a
 * starting state, apply one setter, and compare the range, the position and the number of signals.
 * Together they expect a position outside the range to be clamped, a bound that would invert the
 * range to be ignored, and a signal only when the position really moves.
 */
#include "platform/TrackBar.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using flim::TrackBar;

enum class Op { Minimum, Maximum, Position, Frequency };

struct BarRow {
  // Also becomes part of the test's name, so it has to be unique and hold only letters, digits and
  // underscores.
  const char *name;
  int minimum, maximum, position; // start
  Op op;
  int value;
  // Raising the minimum to 4 on 0 to 10 at position 1 carries the position to 4 with one signal;
  // 11 would pass the maximum, so nothing changes; 10 is still accepted and leaves the range 10 to
  // 10.
  int expectMinimum, expectMaximum, expectPosition;
  int changes;
};

std::ostream &operator<<(std::ostream &out, const BarRow &row) {
  return out << row.name;
}

class TrackBarRules : public testing::TestWithParam<BarRow> {};

TEST_P(TrackBarRules, ClampIgnoreInvertingBoundsAndReportMoves) {
  const BarRow &row = GetParam();
  TrackBar bar;
  // The maximum goes first, since a minimum above the current maximum is ignored, and the position
  // last, since it is clamped to the range in force.
  bar.SetMaximum(row.maximum);
  bar.SetMinimum(row.minimum);
  bar.SetPosition(row.position);
  ASSERT_EQ(bar.Position(), row.position);
  // What the handler sees when it runs: the setter has taken the new position already.
  std::vector<int> seen;
  // Connected only after the starting state is set, so that the setup's own moves are not counted.
  QObject::connect(&bar, &TrackBar::changed, [&] { seen.push_back(bar.Position()); });
  switch (row.op) {
  case Op::Minimum:
    bar.SetMinimum(row.value);
    break;
  case Op::Maximum:
    bar.SetMaximum(row.value);
    break;
  case Op::Position:
    bar.SetPosition(row.value);
    break;
  case Op::Frequency:
    bar.SetFrequency(row.value);
    break;
  }
  EXPECT_EQ(bar.Minimum(), row.expectMinimum);
  EXPECT_EQ(bar.Maximum(), row.expectMaximum);
  EXPECT_EQ(bar.Position(), row.expectPosition);
  // Stops here on a mismatch, so seen is not empty when its last entry is read below.
  ASSERT_EQ(static_cast<int>(seen.size()), row.changes);
  if (row.changes > 0) {
    EXPECT_EQ(seen.back(), row.expectPosition);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Setters, TrackBarRules,
    testing::Values(BarRow{"PositionTaken", 0, 5000, 5000, Op::Position, 4000, 0, 5000, 4000, 1},
                    BarRow{"SamePositionIsNoChange", 0, 5000, 4000, Op::Position, 4000, 0, 5000, 4000, 0},
                    BarRow{"PositionClampedBelow", 0, 5000, 3999, Op::Position, -2000, 0, 5000, 0, 1},
                    BarRow{"PositionClampedAbove", 0, 10, 1, Op::Position, 5000, 0, 10, 10, 1},
                    BarRow{"ClampToCurrentIsNoChange", 0, 10, 10, Op::Position, 99, 0, 10, 10, 0},
                    BarRow{"MinimumAboveMaximumIgnored", 0, 10, 5, Op::Minimum, 11, 0, 10, 5, 0},
                    BarRow{"MinimumEqualToMaximum", 0, 10, 5, Op::Minimum, 10, 10, 10, 10, 1},
                    BarRow{"MinimumMovesPosition", 0, 10, 1, Op::Minimum, 4, 4, 10, 4, 1},
                    BarRow{"MinimumBelowKeepsPosition", 0, 10, 1, Op::Minimum, -1000, -1000, 10, 1, 0},
                    BarRow{"MaximumBelowMinimumIgnored", 0, 5000, 4000, Op::Maximum, -1, 0, 5000, 4000, 0},
                    BarRow{"MaximumMovesPosition", 0, 5000, 4000, Op::Maximum, 3000, 0, 3000, 3000, 1},
                    BarRow{"MaximumAboveKeepsPosition", 0, 10, 1, Op::Maximum, 5000, 0, 5000, 1, 0},
                    BarRow{"FrequencyChangesNoPosition", 0, 5000, 5000, Op::Frequency, 100, 0, 5000, 5000,
                           0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TrackBar, StartsAsLaidOutAndKeepsTheTickFrequency) {
  TrackBar bar;
  EXPECT_EQ(bar.orientation(), Qt::Vertical);
  EXPECT_EQ(bar.Minimum(), 0);
  EXPECT_EQ(bar.Maximum(), 10);
  EXPECT_EQ(bar.Frequency(), 1);
  bar.SetFrequency(100);
  EXPECT_EQ(bar.Frequency(), 100);
  EXPECT_EQ(bar.tickInterval(), 100);
}

TEST(TrackBar, HandlerMayMoveTheBarAgainInsideTheSetter) {
  TrackBar bar;
  bar.SetMaximum(100);
  std::vector<int> seen;
  // Setting 50 runs the handler, which sets 60 and so runs again before the first call returns;
  // the test for 50 ends the recursion, and the outer setter must not put 50 back.
  QObject::connect(&bar, &TrackBar::changed, [&] {
    seen.push_back(bar.Position());
    if (bar.Position() == 50)
      bar.SetPosition(60);
  });
  bar.SetPosition(50);
  EXPECT_EQ(bar.Position(), 60);
  EXPECT_EQ(seen, (std::vector<int>{50, 60}));
}

class ShownTrackBar : public testing::Test {
protected:
  void SetUp() override {
    bar.setGeometry(0, 0, 36, 506);
    bar.SetMaximum(100);
    bar.SetPosition(50);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  }
  TrackBar bar;
};

TEST_F(ShownTrackBar, MinimumIsAtTheTop) {
  QSignalSpy changes(&bar, &TrackBar::changed);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(18, 20));
  EXPECT_LT(bar.Position(), 50) << "a click near the top moves toward the minimum";
  const int afterTop = bar.Position();
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(18, 490));
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(18, 490));
  EXPECT_GT(bar.Position(), afterTop);
  // One signal for each click, so the second click near the bottom has to move the bar further.
  EXPECT_EQ(changes.count(), 3);
}

TEST_F(ShownTrackBar, KeysMoveTheWayTheThumbLooks) {
  QSignalSpy changes(&bar, &TrackBar::changed);
  QTest::keyClick(&bar, Qt::Key_Down);
  EXPECT_EQ(bar.Position(), 51);
  QTest::keyClick(&bar, Qt::Key_Up);
  QTest::keyClick(&bar, Qt::Key_Up);
  EXPECT_EQ(bar.Position(), 49);
  EXPECT_EQ(changes.count(), 3);
}

} // namespace
