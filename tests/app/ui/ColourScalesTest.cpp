/*
 * Checks the intensity scale below the image grid in a real form fed with a ramp whose sums and
 * peaks are easy to work out. The parameterised test chooses a display mode and a contrast through
 * the form's actions, paints the grid and compares the two texts and the bar's grey levels. The
 * other tests check where the bar stands at two window sizes, and that it gives way while a
 * lifetime picture is shown.
 */
#include "app/ColourBar.h"
#include "app/FLIMForm.h"
#include "app/LifetimeJobs.h"
#include "platform/DrawGrid.h"
#include "support/ui/FormHarness.h"
#include "view/ColourMap.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace {

using flim::test::FormHarness;

// 20 x 20 pixels of 3 channels, every channel of pixel p holding p + 1: photon sums 3 .. 1200, the
// brightest at the bottom right, peaks 1 .. 400.
flim::test::SdtFixture Ramp() {
  return flim::test::ImageFixture(20, 20, 3, [](int p, int) { return static_cast<std::uint16_t>(p + 1); });
}

// Mode and contrast are functions of the form because the actions belong to a form that does not
// exist yet when the cases are listed.
struct ScaleCase {
  std::string name;
  std::function<QAction *(TFLIMForm &)> mode;
  std::function<QAction *(TFLIMForm &)> contrast;
  QString top;
  QString bottom;
};

// GoogleTest finds this by argument type and prints the case's name in messages instead of its raw
// bytes.
void PrintTo(const ScaleCase &c, std::ostream *os) {
  *os << c.name;
}

class IntensityScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(IntensityScale, NamesTheShownRangeInTheDisplayModesUnit) {
  const ScaleCase &c = GetParam();
  FormHarness h;
  EXPECT_EQ(h.form->IntensityScaleTexts(), std::nullopt) << "no bar over the empty start grid";
  h.LoadSample(Ramp());
  h.Choose(c.mode(*h.form));
  h.Choose(c.contrast(*h.form));
  h.form->DGImage->viewport()->grab(); // paints the grid, with the contrast's level
  EXPECT_EQ(h.form->IntensityScaleTexts(), std::pair(c.top, c.bottom));

  // The bar below the grid runs from the rule's darkest colour at 0 to its lightest at the top.
  const QImage strip = h.form->IntensityBar->grab().toImage();
  const QRect bar = h.form->IntensityBar->BarRect();
  ASSERT_FALSE(bar.isEmpty());
  const int y = bar.center().y();
  // Two pixels in from either end, to stay clear of the bar's edge.
  EXPECT_LT(qGray(strip.pixel(bar.left() + 2, y)), 40);
  EXPECT_GT(qGray(strip.pixel(bar.right() - 2, y)), 220);
  // Middle against first quarter shows that the grey rises along the bar, not just that its ends
  // differ.
  EXPECT_GT(qGray(strip.pixel(bar.center().x(), y)), qGray(strip.pixel(bar.left() + bar.width() / 4, y)));
}

// The top is the brightest pixel's value: 3 x 400 = 1200 as photons, 400 as peak. The square root
// changes the wording and not the number, so the text says 400 and not 20.
INSTANTIATE_TEST_SUITE_P(
    ModesAndContrasts, IntensityScale,
    testing::Values(ScaleCase{"PhotonsFullRange", [](TFLIMForm &f) { return f.mIntegr; },
                              [](TFLIMForm &f) { return f.mFullRange; }, "1200 counts", "0 counts"},
                    ScaleCase{"PeaksFullRange", [](TFLIMForm &f) { return f.mMaxCnt; },
                              [](TFLIMForm &f) { return f.mFullRange; }, "400 max counts", "0 max counts"},
                    // 400 / 200 = 2 pixels above the level: the third brightest sum, 3 x 398
                    ScaleCase{"PhotonsSaturated", [](TFLIMForm &f) { return f.mIntegr; },
                              [](TFLIMForm &f) { return f.mSaturated; }, "1194 counts", "0 counts"},
                    ScaleCase{"PeaksSquareRoot", [](TFLIMForm &f) { return f.mMaxCnt; },
                              [](TFLIMForm &f) { return f.mSquareRoot; }, "400 max counts (square root)",
                              "0 max counts"}),
    [](const testing::TestParamInfo<ScaleCase> &info) { return info.param.name; });

// Beside every control, in the gap between the grid and the counts below it, also in a larger window.
TEST(IntensityScale, StandsBetweenTheGridAndTheCountsBelowIt) {
  FormHarness h;
  h.LoadSample(Ramp());
  // The form's own size is read when the list is built, before any resize.
  for (QSize size : {h.form->size(), QSize(1200, 900)}) {
    h.form->resize(size);
    // Lets the layout take up the new size before positions are read.
    QApplication::processEvents();
    const QRect strip = h.form->IntensityBar->geometry();
    EXPECT_GT(strip.top(), h.form->DGImage->geometry().bottom());
    EXPECT_LT(strip.bottom(), h.form->LNum->geometry().top());
    EXPECT_EQ(strip.left(), h.form->DGImage->x());
    EXPECT_EQ(strip.width(), h.form->DGImage->width());
    // geometry() is relative to the parent, so only siblings can be compared with the strip
    // directly.
    for (QWidget *other :
         h.form->IntensityBar->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (other != h.form->IntensityBar && other->isVisible()) {
        EXPECT_FALSE(other->geometry().intersects(strip)) << other->objectName().toStdString();
      }
    EXPECT_TRUE(h.form->IntensityBar->isVisible());
  }
}

// The texts are asserted before the switch, so their absence afterwards is due to the picture. The
// jobs must be idle and pending events handled before PictureMap is asked for, as the lifetimes
// are computed outside the click.
TEST(IntensityScale, GivesWayToTheLifetimeBarOfALifetimePicture) {
  FormHarness h;
  h.LoadSample(Ramp());
  ASSERT_NE(h.form->IntensityScaleTexts(), std::nullopt);
  h.form->mPictureClick(flim::Picture::PhaseLifetime);
  h.form->LifetimeJobs->WaitIdle();
  QApplication::processEvents();
  ASSERT_NE(h.form->PictureMap(), nullptr);
  EXPECT_EQ(h.form->IntensityScaleTexts(), std::nullopt);
  EXPECT_TRUE(h.form->IntensityBar->BarRect().isEmpty());
  h.form->mPictureClick(flim::Picture::Intensity);
  EXPECT_NE(h.form->IntensityScaleTexts(), std::nullopt);
}

} // namespace
