/*
 * Checks what the form paints in the grid and plots in the chart, and how clicks, keys, display
 * modes and the Select and UnSelect buttons change the selection. Small fixtures with known counts
 * go in through the harness, so the expected colours and curves can be worked out by hand. A
 * cell's pixel index is its row times the number of columns plus its column. The selection mask
 * belongs to the sample, while the chart and the colours follow the set chosen in the view menu.
 * Expected shades come from flim::IntensityColour, given a pixel's value and the highest value in
 * its set.
 */
#include "app/FLIMForm.h"
#include "platform/Chart.h"
#include "platform/DrawGrid.h"
#include "support/ui/FormHarness.h"
#include "view/ColourMap.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using flim::SelectionColour;
using flim::test::FormHarness;
using flim::test::SdtFixture;

// One channel per pixel: each pixel's photon sum and peak are both its count.
SdtFixture Counts(const std::vector<std::uint16_t> &counts, int channels = 1) {
  SdtFixture fixture;
  // The channel count splits the flat list into pixels: {5, 9, 2} with 3 channels is one curve,
  // while {1, 9, 5, 5} with 2 is two pixels.
  fixture.channels = channels;
  fixture.counts = counts;
  return fixture;
}

// A 4 x 4 sample of 8 channels; pixel p has counts p + c, and pixel 5 peaks at 100 in channel 3.
SdtFixture Sample4x4() {
  // Without the 100, pixel p would sum to 8p + 28, at most 148 for pixel 15. The 100 lifts pixel
  // 5, which is cell (1, 1), from 68 to 160, so it is the brightest pixel by sum as well as by
  // peak.
  return flim::test::ImageFixture(
      4, 4, 8, [](int p, int c) { return static_cast<std::uint16_t>(p == 5 && c == 3 ? 100 : p + c); });
}

// Builds the expected mask, one byte per pixel with 1 for selected. Each pixel listed must be
// below count, since the index is not checked.
std::vector<std::uint8_t> Selected(std::initializer_list<int> pixels, int count) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(count), 0);
  for (int p : pixels)
    mask[static_cast<std::size_t>(p)] = 1;
  return mask;
}

// The last argument is the set of buttons held down during the event: LeftButton makes a move a
// drag, NoButton makes it plain hovering. sendEvent returns after the target has handled the
// event, so results can be checked right away and the event can live on the stack.
void SendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST(GridPainting, BeforeAnyLoadEveryStartCellIsWhite) {
  FormHarness h;
  EXPECT_FALSE(h.form->DGImage->isEnabled());
  // 384 pixels over 64 cells gives each start cell 6 pixels. The sampled cells are the four
  // corners and one in the middle.
  ASSERT_EQ(h.form->DGImage->viewport()->size(), QSize(384, 384));
  for (auto [c, r] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {31, 17}})
    EXPECT_EQ(h.CellColour(c, r), 0xFFFFFFu) << c << "," << r;
}

TEST(GridPainting, CellsShowTheirIntensityColour) {
  FormHarness h;
  // Cells run row by row, so cell (0, 1) is pixel 2 with 500. The highest count, 1000, maps to
  // white, and a count of 0 gives 0x010000, not plain black.
  h.LoadSample(Counts({0, 1000, 500, 250}));
  EXPECT_EQ(h.CellColour(0, 0), 0x010000u);
  EXPECT_EQ(h.CellColour(1, 0), 0xFFFFFFu);
  EXPECT_EQ(h.CellColour(0, 1), flim::IntensityColour(500, 1000));
  EXPECT_EQ(h.CellColour(1, 1), flim::IntensityColour(250, 1000));
}

// The highest intensity is 0 here, which leaves no range to scale by. The cells must still get the
// colour that a zero count has next to a maximum of 1000.
TEST(GridPainting, ASampleWithoutCountsPaintsAsIntensityZero) {
  FormHarness h;
  h.LoadSample(Counts({0, 0, 0, 0}));
  EXPECT_EQ(h.CellColour(1, 1), 0x010000u);
}

TEST(GridPainting, CellsBeyondTheViewedMapShowTheGridBackground) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  h.LoadBackground(Counts({10, 20, 30, 40})); // 2 x 2 only
  h.Choose(h.form->mBackg);
  EXPECT_EQ(h.CellColour(1, 0), flim::IntensityColour(20, 40));
  // Cell (3, 3) has index 15, beyond the background's four entries.
  EXPECT_EQ(h.CellColour(3, 3), h.form->DGImage->BackgroundColour());
}

TEST(GridPainting, ANewReferenceOrBackgroundShowsAtTheNextRepaintOfItsView) {
  for (const bool reference : {true, false}) {
    FormHarness h;
    h.LoadSample(Sample4x4());
    // A single curve comes first, so the uniform colour is on screen before the full image
    // replaces it. The view is not chosen again after the second load; cell (1, 1), pixel 5, must
    // change to 50 out of 150 by itself.
    const SdtFixture oneCurve = Counts({5, 9, 2}, 3);
    reference ? h.LoadReference(oneCurve) : h.LoadBackground(oneCurve);
    h.Choose(reference ? h.form->mRef : h.form->mBackg);
    ASSERT_EQ(h.CellColour(1, 1), flim::UniformColour);
    const SdtFixture image = Counts({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150});
    reference ? h.LoadReference(image) : h.LoadBackground(image);
    EXPECT_EQ(h.CellColour(1, 1), flim::IntensityColour(50, 150)) << (reference ? "reference" : "background");
  }
}

// The map has one entry, yet cell (3, 2), pixel 11, is painted uniform too and not in the
// background colour used beyond a larger map.
TEST(GridPainting, ASingleCurveSetPaintsEveryCellUniform) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  h.LoadReference(Counts({5, 9, 2}, 3));
  h.Choose(h.form->mRef);
  EXPECT_EQ(h.CellColour(0, 0), flim::UniformColour);
  EXPECT_EQ(h.CellColour(3, 2), flim::UniformColour);
}

TEST(CellClick, TogglesThePixelAndShowsItsDecay) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  // Kept so that the second click can be shown to bring back the exact shade and not just remove
  // the selection colour.
  const std::uint32_t before = h.CellColour(1, 1);
  h.ClickCell(1, 1);
  EXPECT_EQ(h.CellColour(1, 1), SelectionColour);
  EXPECT_EQ(h.form->selectionMask, Selected({5}, 16));
  EXPECT_EQ(h.form->LNum->text(), "1");
  EXPECT_EQ(h.form->LX->text(), "1");
  EXPECT_EQ(h.form->LY->text(), "1");
  const flim::ChartSeries &series = h.form->Chart1->Series(0);
  ASSERT_EQ(series.Count(), 8);
  const double width = h.form->sampleSet->channelWidth();
  // Points start at time 0 and lie one channel width apart. Pixel 5 counts 5 to 12, except for the
  // 100 in channel 3.
  for (int i = 0; i < 8; ++i) {
    EXPECT_DOUBLE_EQ(series.At(i).x, i * width);
    EXPECT_EQ(series.At(i).y, i == 3 ? 100 : 5 + i);
    EXPECT_EQ(series.At(i).label, "x");
    EXPECT_EQ(series.At(i).colour, 0x0000FFu);
  }
  h.ClickCell(1, 1);
  EXPECT_EQ(h.CellColour(1, 1), before);
  EXPECT_EQ(h.form->LNum->text(), "0");
  EXPECT_EQ(h.form->selectedCount, 0);
}

TEST(CellClick, ThePreviewTimeAxisSpansTheCurve) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  h.ClickCell(2, 3);
  // The axis limits are read only after the pending redraw has run. The assertion also fails if
  // the click left nothing to redraw.
  ASSERT_TRUE(flim::ProcessPendingRedraws(*h.form->Chart1));
  EXPECT_EQ(h.form->Chart1->BottomMinimum(), 0.0);
  // Eight channels have their last point at seven widths, because the first lies at 0.
  EXPECT_DOUBLE_EQ(h.form->Chart1->BottomMaximum(), 7 * h.form->sampleSet->channelWidth());
  EXPECT_EQ(h.form->Chart1->Series(0).colour(), 0x0000FFu); // the red line of the layout
}

TEST(CellClick, ADragTogglesEachCellEnteredOnce) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  QWidget *viewport = h.form->DGImage->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, h.CellCentre(0, 2));
  SendMouse(viewport, QEvent::MouseMove, h.CellCentre(1, 2), Qt::LeftButton);
  // A move inside the same cell must not toggle it back. The drag therefore selects pixels 8, 9
  // and 14, each once.
  SendMouse(viewport, QEvent::MouseMove, h.CellCentre(1, 2) + QPoint(1, 1), Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseMove, h.CellCentre(2, 3), Qt::LeftButton);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, h.CellCentre(2, 3));
  // The button is already up, so passing over cell (3, 3) must leave pixel 15 alone.
  SendMouse(viewport, QEvent::MouseMove, h.CellCentre(3, 3), Qt::NoButton);
  EXPECT_EQ(h.form->selectionMask, Selected({8, 9, 14}, 16));
  EXPECT_EQ(h.form->LNum->text(), "3");
}

TEST(CellClick, TheSecondPressOfADoubleClickDoesNotToggleAgain) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  QWidget *viewport = h.form->DGImage->viewport();
  const QPoint at = h.CellCentre(2, 0);
  // The four events follow the order in which Qt reports a double click, with the second press
  // arriving as MouseButtonDblClick. If that event toggled as well, pixel 2 would end up
  // unselected.
  SendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
  SendMouse(viewport, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
  EXPECT_EQ(h.form->selectionMask, Selected({2}, 16));
}

TEST(CellClick, ArrowKeysSelectTheCellMovedTo) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  // The click makes (0, 0) the current cell, from which the keys move on: right to pixel 1, then
  // down to pixel 5. Each cell reached is added and the earlier ones stay selected.
  h.ClickCell(0, 0);
  QTest::keyClick(h.form->DGImage, Qt::Key_Right);
  QTest::keyClick(h.form->DGImage, Qt::Key_Down);
  EXPECT_EQ(h.form->selectionMask, Selected({0, 1, 5}, 16));
  EXPECT_EQ(h.form->LX->text(), "1");
  EXPECT_EQ(h.form->LY->text(), "1");
}

TEST(CellClick, InTheReferenceViewOnlyShowsTheReferenceCurve) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  h.LoadReference(
      flim::test::ImageFixture(4, 4, 2, [](int p, int c) { return static_cast<std::uint16_t>(p * 10 + c); }));
  h.ClickCell(0, 0);
  h.Choose(h.form->mRef);
  // Cell (3, 2) is pixel 11, whose reference counts are 110 and 111. Only the position labels and
  // the chart react; the mask keeps pixel 0 from the click made in the sample view.
  h.ClickCell(3, 2);
  EXPECT_EQ(h.form->selectionMask, Selected({0}, 16));
  EXPECT_EQ(h.form->LNum->text(), "1");
  EXPECT_EQ(h.form->LX->text(), "3");
  EXPECT_EQ(h.form->LY->text(), "2");
  const flim::ChartSeries &series = h.form->Chart1->Series(0);
  // The curve has the reference's two channels, not the sample's eight, and its points are spaced
  // by the reference's own channel width.
  ASSERT_EQ(series.Count(), 2);
  EXPECT_EQ(series.At(0).y, 110);
  EXPECT_EQ(series.At(1).y, 111);
  EXPECT_DOUBLE_EQ(series.At(1).x, h.form->referenceSet->channelWidth());
}

TEST(CellClick, ASingleCurveBackgroundShowsThatCurveForEveryCell) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  h.LoadBackground(Counts({7, 3, 1}, 3));
  h.Choose(h.form->mBackg);
  // The first and the last cell both show the same three points, although the set has just one
  // pixel.
  for (auto [c, r] : {std::pair{0, 0}, {3, 3}}) {
    h.ClickCell(c, r);
    const flim::ChartSeries &series = h.form->Chart1->Series(0);
    ASSERT_EQ(series.Count(), 3);
    EXPECT_EQ(series.At(0).y, 7);
    EXPECT_EQ(series.At(2).y, 1);
  }
  EXPECT_EQ(h.form->selectedCount, 0);
}

TEST(CellClick, ACellOutsideASmallerBackgroundShowsNoCurve) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  h.LoadBackground(Counts({1, 2, 3, 4, 5, 6, 7, 8}, 2)); // 2 x 2
  h.Choose(h.form->mBackg);
  // A click looks the cell up in the background's own 2 x 2 square. Cell (1, 1) lies inside it,
  // although the 4 x 4 grid would number it 5. Cell (3, 0) lies outside, although the grid would
  // number it 3, which is below the set's four pixels.
  h.ClickCell(1, 1);
  EXPECT_EQ(h.form->Chart1->Series(0).Count(), 2);
  h.ClickCell(3, 0);
  EXPECT_EQ(h.form->Chart1->Series(0).Count(), 0);
  EXPECT_EQ(h.form->LX->text(), "3");
}

TEST(CellClick, AWideSampleShowsTheTrueCountsOfTheClickedPixel) {
  // 2 x 2 pixels of 4 channels in a 32-bit block; pixel 3 sums to 2001131071
  SdtFixture fixture;
  fixture.channels = 4;
  // The values straddle the 16-bit limit: 65535 still fits, while 65536 and 70000 do not. The sum
  // of pixel 3 stays below 2147483647, the largest signed 32-bit number.
  fixture.counts32 = {1, 2, 3, 4, 70000, 0, 0, 0, 0, 0, 0, 5, 65535, 65536, 1000000, 2000000000};
  FormHarness h;
  h.LoadSample(fixture);
  // Makes sure the wide block was really read as 32-bit; otherwise the checks below would not
  // exercise that path.
  ASSERT_EQ(h.form->sampleSet->countBits(), 32);
  EXPECT_EQ(h.form->LMaxInt->text(), "2001131071");
  h.ClickCell(1, 1);
  EXPECT_EQ(h.form->selectionMask, Selected({3}, 4));
  EXPECT_EQ(h.CellColour(1, 1), SelectionColour);
  const flim::ChartSeries &series = h.form->Chart1->Series(0);
  const std::vector<double> counts{65535, 65536, 1000000, 2000000000};
  ASSERT_EQ(series.Count(), 4);
  const double width = h.form->sampleSet->channelWidth();
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(series.At(i).x, i * width);
    EXPECT_EQ(series.At(i).y, counts[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(series.At(i).label, "x");
    EXPECT_EQ(series.At(i).colour, 0x0000FFu);
  }
  // Cell (1, 0) is pixel 1. The series reference taken earlier stays in use, since a new click
  // refills the same series. Cut to 16 bits, 70000 would read 4464.
  h.ClickCell(1, 0);
  ASSERT_EQ(series.Count(), 4);
  EXPECT_EQ(series.At(0).y, 70000);
}

TEST(DisplayMode, MaxCountsRebuildsEveryLoadedMapAndKeepsTheSelection) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  h.ClickCell(0, 0);
  EXPECT_EQ(h.form->LMaxInt->text(), "160"); // pixel 5: 5..12 with 100 in place of 8
  h.Choose(h.form->mMaxCnt);
  EXPECT_TRUE(h.form->mMaxCnt->isChecked());
  EXPECT_FALSE(h.form->mIntegr->isChecked());
  EXPECT_EQ(h.form->LMaxInt->text(), "100");
  EXPECT_EQ(h.CellColour(0, 0), SelectionColour);
  EXPECT_EQ(h.CellColour(1, 1), 0xFFFFFFu);
  // Pixel 2 peaks at 2 + 7 = 9 in its last channel. In the other mode, checked further down, it
  // counts by its sum of 44 out of 160.
  EXPECT_EQ(h.CellColour(2, 0), flim::IntensityColour(9, 100));
  // Switching the mode must not create maps for sets that were not loaded.
  EXPECT_FALSE(h.form->referenceColours.has_value());
  EXPECT_FALSE(h.form->backgroundColours.has_value());
  h.Choose(h.form->mIntegr);
  EXPECT_EQ(h.form->LMaxInt->text(), "160");
  EXPECT_EQ(h.CellColour(2, 0), flim::IntensityColour(2 * 8 + 28, 160));
  EXPECT_EQ(h.form->selectedCount, 1);
}

TEST(DisplayMode, AlsoSwitchesTheReferenceAndBackgroundMaps) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  // Curves 1, 9 and 5, 5: peaks 9 and 5, sums 10 and 10.
  h.LoadReference(Counts({1, 9, 5, 5}, 2));
  h.LoadBackground(Counts({1, 9, 5, 5}, 2));
  // Expected straight after loading, before this test has chosen a mode: a new reference map holds
  // peaks, 9 and 5. The sums appear once mIntegr is chosen.
  const flim::ColourMap peaks{0xFFFFFF, flim::IntensityColour(5, 9)};
  EXPECT_EQ(*h.form->referenceColours, peaks);
  h.Choose(h.form->mIntegr);
  // Both curves sum to 10, so each equals the maximum and is white. This differs from the map of
  // peaks, so the comparison shows which quantity was used.
  const flim::ColourMap sums{0xFFFFFF, 0xFFFFFF};
  EXPECT_EQ(*h.form->referenceColours, sums);
  EXPECT_EQ(*h.form->backgroundColours, sums);
  h.Choose(h.form->mMaxCnt);
  EXPECT_EQ(*h.form->backgroundColours, peaks);
}

struct PortionRow {
  std::string name;
  QString text;
  std::vector<std::uint8_t> expectedMask;
  // True when the text cannot be used as a number and the form falls back to 0.7 after a message.
  bool error;
};

class SelectCommand : public testing::TestWithParam<PortionRow> {};

TEST_P(SelectCommand, SelectsThePixelsAboveThePortion) {
  FormHarness h;
  // The highest intensity is 1000, so a portion reads directly in thousandths: 0.7 stands for a
  // threshold of 700.
  h.LoadSample(Counts({700, 699, 1000, 0}));
  h.form->EdPortion->setText(GetParam().text);
  QTest::mouseClick(h.form->BitBtn6, Qt::LeftButton);
  EXPECT_EQ(h.form->selectionMask, GetParam().expectedMask);
  int ones = 0;
  for (std::uint8_t m : GetParam().expectedMask)
    ones += m;
  EXPECT_EQ(h.form->LNum->text(), QString::number(ones));
  // Pixel 0 is cell (0, 0), so its colour must agree with its mask entry in each row.
  EXPECT_EQ(h.CellColour(0, 0) == SelectionColour, GetParam().expectedMask[0] == 1);
  ASSERT_EQ(h.dialogs.boxes.size(), GetParam().error ? 1u : 0u);
  if (GetParam().error) {
    EXPECT_EQ(h.dialogs.boxes[0].text, "Incorect portion. Default value 0.7 was used!!!");
    EXPECT_EQ(h.dialogs.boxes[0].title, "Error!!!");
  }
}

// The rows pin down the limit. 0.7 takes the pixel of exactly 700 but not 699, while 1 takes not
// even the pixel of 1000, so a changed comparison must satisfy both. 0 leaves out only the empty
// pixel, and a negative portion takes that one too. " 0.6985 " sets the limit at 698.5 and lets
// 699 in, with the spaces around it ignored.
INSTANTIATE_TEST_SUITE_P(Rows, SelectCommand,
                         testing::Values(PortionRow{"SevenTenthsTakes700", "0.7", {1, 0, 1, 0}, false},
                                         PortionRow{"One", "1", {0, 0, 0, 0}, false},
                                         PortionRow{"Zero", "0", {1, 1, 1, 0}, false},
                                         PortionRow{"Negative", "-0.5", {1, 1, 1, 1}, false},
                                         PortionRow{"WithSpaces", " 0.6985 ", {1, 1, 1, 0}, false},
                                         PortionRow{"Letters", "abc", {1, 0, 1, 0}, true},
                                         PortionRow{"Empty", "", {1, 0, 1, 0}, true}),
                         [](const auto &info) { return info.param.name; });

// UnSelect rebuilds the map from a sample set without pixels, so the 4096 white start entries give
// way to an empty map and the cells show the grid's background. Select must then find nothing, and
// do so without a message.
TEST(UnSelectCommand, BeforeAnyLoadLeavesNoPixelToShow) {
  FormHarness h;
  QTest::mouseClick(h.form->BitBtn7, Qt::LeftButton);
  EXPECT_TRUE(h.form->sampleColours.empty());
  EXPECT_TRUE(h.form->selectionMask.empty());
  EXPECT_EQ(h.CellColour(10, 10), h.form->DGImage->BackgroundColour());
  QTest::mouseClick(h.form->BitBtn6, Qt::LeftButton);
  EXPECT_EQ(h.form->LNum->text(), "0");
  EXPECT_TRUE(h.dialogs.boxes.empty());
}

// The second press must not add its two pixels, 700 and 1000, to the count from the first.
TEST(SelectCommand, PressedTwiceKeepsTheCount) {
  FormHarness h;
  h.LoadSample(Counts({700, 699, 1000, 0}));
  QTest::mouseClick(h.form->BitBtn6, Qt::LeftButton);
  QTest::mouseClick(h.form->BitBtn6, Qt::LeftButton);
  EXPECT_EQ(h.form->selectedCount, 2);
  EXPECT_EQ(h.form->LNum->text(), "2");
}

TEST(UnSelectCommand, ClearsTheSelectionInTheCurrentMode) {
  FormHarness h;
  h.LoadSample(Sample4x4());
  // UnSelect has to rebuild the colours in this mode and not fall back to sums.
  h.Choose(h.form->mMaxCnt);
  h.ClickCell(1, 1);
  h.ClickCell(2, 2);
  QTest::mouseClick(h.form->BitBtn7, Qt::LeftButton);
  EXPECT_EQ(h.form->LNum->text(), "0");
  EXPECT_EQ(h.form->selectedCount, 0);
  EXPECT_EQ(h.form->selectionMask, std::vector<std::uint8_t>(16, 0));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NE(h.CellColour(c, r), SelectionColour) << c << "," << r;
  EXPECT_EQ(h.CellColour(1, 1), 0xFFFFFFu); // the peak of 100 is still the brightest
  // Pixel 10 peaks at 10 + 7 = 17; by sum it would be 108 out of 160.
  EXPECT_EQ(h.CellColour(2, 2), flim::IntensityColour(17, 100));
}

} // namespace
