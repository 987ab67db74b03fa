/*
 * Clicks cells of the grid and compares the preview chart's title, then loads further files to see
 * whether the title still fits the curve shown. Each test builds its own form, loads a sample
 * first, and reads the result from the chart or status line. The last test covers a set of one
 * cell.
 */
#include "app/FLIMForm.h"
#include "platform/Chart.h"
#include "platform/DrawGrid.h"
#include "support/ui/FormHarness.h"

#include <QAction>
#include <QChart>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

using flim::test::FormHarness;
using flim::test::SdtFixture;

SdtFixture Image(int width, int height) {
  // The added 1 keeps counts above zero: p = 0, c = 0 gives 1, and p = 1 gives 8.
  return flim::test::ImageFixture(width, height, 4,
                                  [](int p, int c) { return static_cast<std::uint16_t>(p * 7 + c + 1); });
}

QString Title(const FormHarness &h) {
  return h.form->Chart1->chart()->title();
}

TEST(PreviewTitle, NamesTheFileBlockColumnAndRowOfTheClickedCell) {
  FormHarness h;
  EXPECT_TRUE(Title(h).isEmpty());
  h.LoadSample(Image(3, 3), "first.sdt");
  h.ClickCell(2, 1);
  EXPECT_EQ(Title(h), "first.sdt, block 1, X 2, Y 1");
  h.ClickCell(0, 1);
  EXPECT_EQ(Title(h), "first.sdt, block 1, X 0, Y 1");
}

TEST(PreviewTitle, NamesTheViewedSetsFile) {
  FormHarness h;
  h.LoadSample(Image(2, 2), "sample.sdt");
  h.LoadBackground(Image(2, 2), "dark.sdt");
  // The view must change before the click, since the title takes the file of the set being viewed.
  h.Choose(h.form->mBackg);
  h.ClickCell(1, 0);
  EXPECT_EQ(Title(h), "dark.sdt, block 1, X 1, Y 0");
}

// One load made while a curve is on show. Only a new sample sets earlier, because the curve shown
// came from the sample.
struct LaterLoad {
  std::string name;
  std::function<void(FormHarness &)> load;
  bool earlier; // the preview's curve is no longer from the set's file
};

class PreviewAfterLoad : public testing::TestWithParam<LaterLoad> {};

TEST_P(PreviewAfterLoad, SaysWhenTheCurveIsFromAnEarlierFile) {
  FormHarness h;
  h.LoadSample(Image(2, 2), "first.sdt");
  h.ClickCell(1, 1);
  const QString shown = Title(h);
  GetParam().load(h);
  EXPECT_EQ(Title(h), GetParam().earlier ? shown + " (from an earlier file)" : shown);
  // Loading again would expose a suffix appended twice.
  GetParam().load(h);
  EXPECT_EQ(Title(h), GetParam().earlier ? shown + " (from an earlier file)" : shown) << "said once";
  h.ClickCell(0, 0);
  EXPECT_FALSE(Title(h).contains("earlier")) << "a new click shows a current curve";
}

INSTANTIATE_TEST_SUITE_P(
    Loads, PreviewAfterLoad,
    testing::Values(LaterLoad{"AnotherSample",
                              [](FormHarness &h) { h.LoadSample(Image(2, 2), "second.sdt"); }, true},
                    LaterLoad{"Reference", [](FormHarness &h) { h.LoadReference(Image(2, 2)); }, false},
                    LaterLoad{"Background", [](FormHarness &h) { h.LoadBackground(Image(2, 2)); }, false}),
    [](const testing::TestParamInfo<LaterLoad> &info) { return info.param.name; });

TEST(SingleCurveSample, TheStatusLineSaysToClickTheCell) {
  FormHarness h;
  h.LoadSample(Image(1, 1), "point.sdt");
  EXPECT_EQ(h.form->statusBar()->currentMessage(), "one curve: click the cell to see its decay");
  EXPECT_EQ(h.form->DGImage->CurrentZoom(), h.form->DGImage->FitZoom(1, 1)) << "one large cell";
  // Equality with FitZoom alone would also pass if the fit were the default size.
  EXPECT_GT(h.form->DGImage->CurrentZoom().Scale(), flim::DrawGrid::DefaultCellSize);
  FormHarness image;
  image.LoadSample(Image(2, 2), "image.sdt");
  EXPECT_TRUE(image.form->statusBar()->currentMessage().isEmpty());
}

} // namespace
