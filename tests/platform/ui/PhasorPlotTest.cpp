/*
 * Tests the phasor plot as a user meets it, on a real exposed widget: coordinates are turned into
 * pixels, the mouse is driven there, and cursors, signals or pixel colours of a grabbed picture
 * are compared. PlotHarness holds the widget and these conversions, so expected values follow the
 * plot's actual scale and not fixed pixel positions. The tests go from the frame and the lifetime
 * marks through cursor dragging to the density and highlight layers.
 */
#include "platform/PhasorPlot.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using flim::PhasorPlot;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Straight-line distance in RGB, from 0 for equal colours to about 442 between black and white.
double ColourDistance(const QColor &a, const QColor &b) {
  return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// A plot on show at a size where a phasor unit is a few hundred pixels.
struct PlotHarness {
  PlotHarness() {
    plot.resize(560, 400);
    plot.show();
    // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&plot));
  }

  // Pixels per phasor unit, measured along g.
  double Scale() const { return plot.ToWidget(1, 0).x() - plot.ToWidget(0, 0).x(); }
  // Rounded to a whole pixel, as mouse events need, so a press may land up to about 0.7 pixels
  // from the exact point.
  QPoint At(double g, double s) const { return plot.ToWidget(g, s).toPoint(); }
  // The colour of the pixel that holds the point (g, s).
  QColor ColourAt(const QImage &image, double g, double s) const {
    // Floor picks the pixel that contains the point: x = 100.7 lies in pixel 100, where rounding
    // would read its neighbour 101.
    const QPointF p = plot.ToWidget(g, s);
    return image.pixelColor(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
  }
  QImage Picture() { return plot.grab().toImage(); }
  QColor Background() const { return plot.palette().color(QPalette::Base); }
  void DragBy(QPoint from, QPoint by) {
    QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, from);
    // The move comes in two steps, so a drag that added up its steps wrongly would miss the
    // expected end position.
    QTest::mouseMove(&plot, from + by / 2);
    QTest::mouseMove(&plot, from + by);
    QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, from + by);
  }

  PhasorPlot plot;
};

TEST(PhasorPlotFrame, OneScaleForGAndSAndTheWholePlaneOnTheWidget) {
  PlotHarness h;
  const QPointF origin = h.plot.ToWidget(0, 0);
  const QPointF g = h.plot.ToWidget(0.5, 0) - origin;
  const QPointF s = h.plot.ToWidget(0, 0.5) - origin;
  EXPECT_GT(g.x(), 100);
  // Widget y grows downwards while s grows upwards, hence the minus sign.
  EXPECT_DOUBLE_EQ(g.x(), -s.y());
  EXPECT_DOUBLE_EQ(g.y(), 0);
  EXPECT_DOUBLE_EQ(s.x(), 0);
  EXPECT_TRUE(h.plot.rect().contains(h.At(PhasorPlot::GMin, PhasorPlot::SMin)));
  EXPECT_TRUE(h.plot.rect().contains(h.At(PhasorPlot::GMax, PhasorPlot::SMax)));
  const PhasorPlot::Point back = h.plot.ToPhasor(h.plot.ToWidget(0.3, 0.2));
  EXPECT_NEAR(back.g, 0.3, 1e-12);
  EXPECT_NEAR(back.s, 0.2, 1e-12);
}

// otherMhz is a second frequency, used to find places where no mark may appear.
struct MarkRow {
  std::string name;
  double frequencyMhz;
  double otherMhz;
};

class PhasorPlotMarks : public testing::TestWithParam<MarkRow> {};

// The phasor of lifetime T on the semicircle at angular frequency w: (1, wT) / (1 + (wT)^2).
PhasorPlot::Point MarkPoint(double frequencyMhz, double lifetimeNs) {
  // The powers of ten turn MHz and ns into Hz and seconds. At 80 MHz and 2 ns, wt is about 1.005,
  // which puts the mark near (0.497, 0.5), close to the top of the semicircle.
  const double wt = 2 * std::numbers::pi * frequencyMhz * 1e6 * lifetimeNs * 1e-9;
  return {1 / (1 + wt * wt), wt / (1 + wt * wt)};
}

TEST_P(PhasorPlotMarks, EachMarkedLifetimeSitsWhereItsPhasorIs) {
  PlotHarness h;
  h.plot.SetFrequencyMhz(GetParam().frequencyMhz);
  const QImage picture = h.Picture();
  for (const double lifetime : {0.5, 1.0, 2.0, 4.0, 8.0}) {
    const PhasorPlot::Point mark = MarkPoint(GetParam().frequencyMhz, lifetime);
    const PhasorPlot::Point elsewhere = MarkPoint(GetParam().otherMhz, lifetime);
    EXPECT_EQ(h.ColourAt(picture, mark.g, mark.s), PhasorPlot::MarkColour()) << lifetime << " ns";
    // Catches marks that stay put when the frequency changes, and a semicircle drawn in the mark
    // colour all along.
    EXPECT_NE(h.ColourAt(picture, elsewhere.g, elsewhere.s), PhasorPlot::MarkColour())
        << lifetime << " ns marked where it would be at " << GetParam().otherMhz << " MHz";
  }
}

// No frequency of a row is a power-of-two multiple of the other's: the marks, a factor 2 apart in
// lifetime, would otherwise share places.
INSTANTIATE_TEST_SUITE_P(Rows, PhasorPlotMarks,
                         testing::Values(MarkRow{"At80MHz", 80, 50}, MarkRow{"At50MHz", 50, 80},
                                         MarkRow{"SecondHarmonicOf80MHz", 160, 50}),
                         [](const auto &info) { return info.param.name; });

// Both offsets are in widget pixels, so a positive y points down, towards smaller s.
struct MoveRow {
  std::string name;
  QPoint pressFromCentre;
  QPoint drag;
};

class PhasorPlotMoves : public testing::TestWithParam<MoveRow> {};

TEST_P(PhasorPlotMoves, DraggingMovesTheCursorByTheDraggedPhasorDistance) {
  PlotHarness h;
  h.plot.SetCursor(1, true, 0.4, 0.25, 0.15);
  QSignalSpy changed(&h.plot, &PhasorPlot::cursorChanged);
  QSignalSpy released(&h.plot, &PhasorPlot::cursorReleased);
  // The press is rounded and may be off centre, but the expected position depends on the drag
  // alone: a cursor that jumped its centre to the mouse would fail.
  h.DragBy(h.At(0.4, 0.25) + GetParam().pressFromCentre, GetParam().drag);
  const flim::PhasorCursor moved = h.plot.Cursor(1);
  EXPECT_TRUE(moved.on);
  EXPECT_NEAR(moved.g, 0.4 + GetParam().drag.x() / h.Scale(), 1e-9);
  // A drag of -24 pixels in y raises s by 24 / Scale().
  EXPECT_NEAR(moved.s, 0.25 - GetParam().drag.y() / h.Scale(), 1e-9);
  EXPECT_DOUBLE_EQ(moved.r, 0.15);
  // How often the change is signalled during a drag is left open; the release must come exactly
  // once.
  ASSERT_GE(changed.count(), 1);
  for (const auto &signal : changed)
    EXPECT_EQ(signal.at(0).toInt(), 1);
  ASSERT_EQ(released.count(), 1);
  EXPECT_EQ(released.at(0).at(0).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, PhasorPlotMoves,
                         testing::Values(MoveRow{"ByTheCentre", {0, 0}, {40, -24}},
                                         MoveRow{"NearTheCentre", {3, -2}, {-31, 17}},
                                         MoveRow{"FromInside", {25, 20}, {12, 30}}),
                         [](const auto &info) { return info.param.name; });

struct RimRow {
  std::string name;
  double angle;      // where on the rim the press is, counter-clockwise from +g
  double offRim;     // pixels outward of the rim, within the grip
  double radialDrag; // pixels dragged away from the centre
};

class PhasorPlotRims : public testing::TestWithParam<RimRow> {};

TEST_P(PhasorPlotRims, DraggingTheRimChangesTheRadiusByTheRadialDistance) {
  PlotHarness h;
  h.plot.SetCursor(2, true, 0.45, 0.3, 0.1);
  QSignalSpy released(&h.plot, &PhasorPlot::cursorReleased);
  const QPointF centre = h.plot.ToWidget(0.45, 0.3);
  // Unit vector in widget coordinates; the sine is negated because y points down there.
  const QPointF outward(std::cos(GetParam().angle), -std::sin(GetParam().angle));
  const double rim = 0.1 * h.Scale();
  // With offRim 3 and radialDrag 10 the radius must grow by about 10 pixels, not 13: the gap
  // between press and rim is kept.
  const QPoint from = (centre + outward * (rim + GetParam().offRim)).toPoint();
  const QPoint to = (centre + outward * (rim + GetParam().offRim + GetParam().radialDrag)).toPoint();
  h.DragBy(from, to - from);
  // The press and release points are whole pixels: measure what was really dragged.
  const auto fromCentre = [&](QPoint p) { return std::hypot(p.x() - centre.x(), p.y() - centre.y()); };
  const flim::PhasorCursor resized = h.plot.Cursor(2);
  EXPECT_NEAR(resized.r, 0.1 + (fromCentre(to) - fromCentre(from)) / h.Scale(), 1e-9);
  // Rounding shifts each end by at most about 0.71 pixels, so both together stay under 1.5.
  EXPECT_NEAR(resized.r, 0.1 + GetParam().radialDrag / h.Scale(), 1.5 / h.Scale());
  EXPECT_DOUBLE_EQ(resized.g, 0.45);
  EXPECT_DOUBLE_EQ(resized.s, 0.3);
  ASSERT_EQ(released.count(), 1);
  EXPECT_EQ(released.at(0).at(0).toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, PhasorPlotRims,
                         testing::Values(RimRow{"RightOutward", 0, 0, 20},
                                         RimRow{"TopInward", std::numbers::pi / 2, 0, -15},
                                         RimRow{"JustOutsideNoJump", 3 * std::numbers::pi / 4, 3, 10},
                                         RimRow{"JustInsideNoJump", -std::numbers::pi / 3, -3, 25}),
                         [](const auto &info) { return info.param.name; });

// The first press lies inside both cursors, 0.05 from the centre of the large one, and must take
// the small one. The second, at g = 0.4, is outside the small cursor and halfway to the large
// one's rim, so it moves the large one.
TEST(PhasorPlotCursors, ASmallCursorInsideALargeOneCanBeTakenByItsCentre) {
  PlotHarness h;
  h.plot.SetCursor(3, true, 0.5, 0.3, 0.2);
  h.plot.SetCursor(0, true, 0.55, 0.3, 0.01);
  h.DragBy(h.At(0.55, 0.3), {10, 0});
  EXPECT_GT(h.plot.Cursor(0).g, 0.55);
  EXPECT_DOUBLE_EQ(h.plot.Cursor(3).g, 0.5);
  h.DragBy(h.At(0.4, 0.3), {10, 0});
  EXPECT_GT(h.plot.Cursor(3).g, 0.5);
}

struct EmptyPressRow {
  std::string name;
  double g;
  double s;
};

class PhasorPlotEmptyPress : public testing::TestWithParam<EmptyPressRow> {};

TEST_P(PhasorPlotEmptyPress, ChangesNoCursorAndSignalsNothing) {
  PlotHarness h;
  h.plot.SetCursor(0, true, 0.3, 0.2, 0.05);
  // Switched off but with a full position and radius, so two rows can press exactly where its
  // centre and its rim would be.
  h.plot.SetCursor(1, false, 0.8, 0.45, 0.05);
  QSignalSpy changed(&h.plot, &PhasorPlot::cursorChanged);
  QSignalSpy released(&h.plot, &PhasorPlot::cursorReleased);
  h.DragBy(h.At(GetParam().g, GetParam().s), {30, 20});
  EXPECT_EQ(h.plot.Cursor(0), (flim::PhasorCursor{true, 0.3, 0.2, 0.05}));
  EXPECT_EQ(h.plot.Cursor(1), (flim::PhasorCursor{false, 0.8, 0.45, 0.05}));
  // The remaining cursors were never set, so this also checks that they start switched off.
  for (int i = 2; i < PhasorPlot::CursorCount; ++i)
    EXPECT_FALSE(h.plot.Cursor(i).on);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(released.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, PhasorPlotEmptyPress,
                         testing::Values(EmptyPressRow{"EmptySpot", 0.6, 0.1},
                                         EmptyPressRow{"CentreOfACursorThatIsOff", 0.8, 0.45},
                                         EmptyPressRow{"RimOfACursorThatIsOff", 0.85, 0.45}),
                         [](const auto &info) { return info.param.name; });

// The density scale is sampled at eleven values from 0 to 1, since a cursor may lie over any of
// them.
TEST(PhasorPlotCursors, FourColoursAClearStepApartAndFromTheDensityAndTheBackground) {
  PlotHarness h;
  constexpr double ClearStep = 100;
  for (int i = 0; i < PhasorPlot::CursorCount; ++i) {
    for (int j = i + 1; j < PhasorPlot::CursorCount; ++j)
      EXPECT_GE(ColourDistance(PhasorPlot::CursorColour(i), PhasorPlot::CursorColour(j)), ClearStep)
          << i << " and " << j;
    for (int k = 0; k <= 10; ++k)
      EXPECT_GE(ColourDistance(PhasorPlot::CursorColour(i), PhasorPlot::DensityColour(k / 10.0)), ClearStep)
          << i << " at density " << k / 10.0;
    EXPECT_GE(ColourDistance(PhasorPlot::CursorColour(i), h.Background()), ClearStep) << i;
  }
}

// Bins are BinPixels wide: (0.5, 0.3) and a point three bins further along g are counted apart.
TEST(PhasorPlotDensity, CountsThePointsOfABinAndLeavesOutPointsWithoutAPhasor) {
  PlotHarness h;
  const double further = 0.5 + 3 * PhasorPlot::BinPixels / h.Scale();
  // The two lists pair up by index. Entries 0, 3 and 5 are (0.5, 0.3), which gives the count of 3;
  // entries 1 and 2 have a NaN in one coordinate; entry 6 is finite, but its g of 2.0 is not
  // counted either.
  h.plot.SetPoints({0.5, NaN, 0.5, 0.5, further, 0.5, 2.0, 0.5}, {0.3, 0.3, NaN, 0.3, 0.3, 0.3, 0.3, -1.0});
  EXPECT_EQ(h.plot.BinCount(0.5, 0.3), 3);
  EXPECT_EQ(h.plot.BinCount(further, 0.3), 1);
  // Read as 0, a NaN would land on the axes.
  EXPECT_EQ(h.plot.BinCount(0, 0.3), 0);
  EXPECT_EQ(h.plot.BinCount(0.5, 0), 0);
  EXPECT_EQ(h.plot.BinCount(2.0, 0.3), 0);
}

TEST(PhasorPlotDensity, FollowsAResize) {
  PlotHarness h;
  h.plot.SetPoints({0.2, 0.2}, {0.1, 0.1});
  // Bins have a fixed size in pixels, so points set before the resize must be binned again for the
  // new scale.
  h.plot.resize(800, 560);
  const QImage picture = h.Picture();
  EXPECT_EQ(h.plot.BinCount(0.2, 0.1), 2);
  // Both points share one bin, which is therefore the fullest and gets the top colour.
  EXPECT_EQ(h.ColourAt(picture, 0.2, 0.1), PhasorPlot::DensityColour(1));
  EXPECT_EQ(h.ColourAt(picture, 0.25, 0.1), h.Background());
}

std::vector<double> Repeated(std::vector<std::pair<double, int>> runs) {
  std::vector<double> values;
  for (const auto &[value, count] : runs)
    values.insert(values.end(), static_cast<std::size_t>(count), value);
  return values;
}

TEST(PhasorPlotDensity, ColoursOnALogarithmicScaleAndLeavesEmptyBinsClear) {
  PlotHarness h;
  // 1 + 10 + 100 points make the 111 values of s that have to match.
  h.plot.SetPoints(Repeated({{0.2, 1}, {0.5, 10}, {0.8, 100}}), std::vector<double>(111, 0.1));
  const QImage picture = h.Picture();
  const QColor one = h.ColourAt(picture, 0.2, 0.1);
  const QColor ten = h.ColourAt(picture, 0.5, 0.1);
  const QColor hundred = h.ColourAt(picture, 0.8, 0.1);
  EXPECT_EQ(one, PhasorPlot::DensityColour(0));
  EXPECT_EQ(hundred, PhasorPlot::DensityColour(1));
  // A tenfold count is the same step of colour at 1 -> 10 as at 10 -> 100; on a linear scale the first
  // step would be a tenth of the second.
  EXPECT_GT(ColourDistance(one, hundred), 100);
  // Colour channels are whole numbers, so the two steps may differ slightly.
  EXPECT_NEAR(ColourDistance(one, ten), ColourDistance(ten, hundred), 3);
  EXPECT_EQ(h.ColourAt(picture, 0.35, 0.1), h.Background());
}

TEST(PhasorPlotHighlight, DrawsTheMaskedPointsInTheHighlightColourOverTheDensity) {
  PlotHarness h;
  const QColor highlight(255, 0, 255);
  h.plot.SetPoints({0.3, 0.6, 0.6, 0.7}, {0.1, 0.1, 0.1, 0.2});
  // The last point has no mask entry: it is not highlighted.
  h.plot.SetHighlight({1, 0, 0}, highlight);
  QImage picture = h.Picture();
  EXPECT_EQ(h.ColourAt(picture, 0.3, 0.1), highlight);
  // Two points share this bin, the highest count here, so it shows the top density colour; their
  // mask entries are 0.
  EXPECT_EQ(h.ColourAt(picture, 0.6, 0.1), PhasorPlot::DensityColour(1));
  EXPECT_NE(h.ColourAt(picture, 0.7, 0.2), highlight);
  // An empty mask removes the highlight, while the points stay.
  h.plot.SetHighlight({}, highlight);
  picture = h.Picture();
  EXPECT_NE(h.ColourAt(picture, 0.3, 0.1), highlight);
}

TEST(PhasorPlotHighlight, AMaskedBinIsHighlightedWhicheverOfItsPointsIsMasked) {
  PlotHarness h;
  const QColor highlight(0, 200, 0);
  h.plot.SetPoints({0.4, 0.4, 0.4}, {0.2, 0.2, 0.2});
  // Just the last of three points in one bin is masked, so a bin judged by its first point would
  // stay unhighlighted.
  h.plot.SetHighlight({0, 0, 1}, highlight);
  EXPECT_EQ(h.ColourAt(h.Picture(), 0.4, 0.2), highlight);
}

} // namespace
