/*
 * Loads a sample and then a reference or background, and checks that the status line and the name
 * field's tip give both sizes exactly where a later save with that set is refused. The flag
 * depends on the pair, so loading another sample has to work it out again. Two further tests
 * follow widgets that come and go with the state: the unit beside the reference lifetime, and the
 * note on a trace below zero. The tests act through the form's own controls and read its widgets
 * back.
 */
#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "support/TempFolder.h"
#include "support/ui/FormHarness.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using flim::test::FormHarness;
using flim::test::SdtFixture;

// Counts start at 1 and grow with pixel and channel; pixel 0 of a 4-channel image holds 1, 2, 3,
// 4.
SdtFixture Image(int side, int channels) {
  return flim::test::ImageFixture(side, side, channels,
                                  [](int p, int c) { return static_cast<std::uint16_t>(p + c + 1); });
}

struct SizeCase {
  std::string name;
  bool reference; // else the background
  int side;
  int channels;
  // A reference fits if its channels match the sample's and it has the sample's pixels or just
  // one: 1 x 1 with 4 channels passes, 1 x 1 with 3 does not. A background has no such exception,
  // so 1 x 1 with 4 channels is flagged.
  bool flagged;
};

class SetSizeFlag : public testing::TestWithParam<SizeCase> {};

// The sample is 2 x 2 pixels of 4 channels.
TEST_P(SetSizeFlag, TellsBothSizesWhereSaveWillRefuse) {
  const SizeCase &c = GetParam();
  FormHarness h;
  h.LoadSample(Image(2, 4));
  if (c.reference)
    h.LoadReference(Image(c.side, c.channels), false, "other.sdt");
  else
    h.LoadBackground(Image(c.side, c.channels), "other.sdt");
  QLineEdit *field = c.reference ? h.form->EdRefName : h.form->Edit3;
  const QString sizes =
      QString("other.sdt holds %1 x %1 pixels of %2 channels, the sample 2 x 2 pixels of 4 channels")
          .arg(c.side)
          .arg(c.channels);
  // Compared with the flag instead of expected outright, so the unflagged rows also prove that the
  // text is absent.
  EXPECT_EQ(h.form->statusBar()->currentMessage().startsWith(sizes), c.flagged)
      << h.form->statusBar()->currentMessage().toStdString();
  EXPECT_EQ(field->toolTip().contains(sizes), c.flagged) << field->toolTip().toStdString();
  EXPECT_FALSE(field->toolTip().startsWith("other.sdt")) << "the field's own tip stays first";

  // The flag foretells the refusal of "Save" with the group switched on.
  flim::test::TempFolder folder;
  h.dialogs.Accept(QString::fromStdString(folder.File("set.qor")));
  QTest::mouseClick(h.form->BitBtn1, Qt::LeftButton);
  // The save has to agree with the flag in both directions: a box for a flagged set, none for one
  // that fits.
  EXPECT_EQ(!h.dialogs.boxes.empty(), c.flagged);
  if (c.flagged)
    h.dialogs.answers.clear(); // the refused save shows no dialog
}

INSTANTIATE_TEST_SUITE_P(Loads, SetSizeFlag,
                         testing::Values(SizeCase{"ReferenceOfTheSampleSize", true, 2, 4, false},
                                         SizeCase{"ReferenceOfMorePixels", true, 3, 4, true},
                                         SizeCase{"ReferenceOfOtherChannels", true, 2, 5, true},
                                         SizeCase{"ReferenceOfOneCurve", true, 1, 4, false},
                                         SizeCase{"ReferenceOfOneCurveOtherChannels", true, 1, 3, true},
                                         SizeCase{"BackgroundOfTheSampleSize", false, 2, 4, false},
                                         SizeCase{"BackgroundOfMorePixels", false, 3, 4, true},
                                         SizeCase{"BackgroundOfOneCurve", false, 1, 4, true},
                                         SizeCase{"BackgroundOfOtherChannels", false, 2, 3, true}),
                         [](const testing::TestParamInfo<SizeCase> &info) { return info.param.name; });

TEST(SetSizeFlag, ASampleOfTheSetsSizeTakesTheFlagAway) {
  FormHarness h;
  h.LoadSample(Image(2, 4));
  h.LoadBackground(Image(3, 4), "other.sdt");
  ASSERT_TRUE(h.form->Edit3->toolTip().contains("other.sdt holds"));
  // The sample now has 3 x 3 pixels like the background, so the sizes agree without the background
  // being loaded again.
  h.LoadSample(Image(3, 4));
  EXPECT_FALSE(h.form->Edit3->toolTip().contains("other.sdt holds"))
      << h.form->Edit3->toolTip().toStdString();
}

TEST(RefLifetimeUnit, ShowsWithTheLifetimeField) {
  FormHarness h;
  h.LoadSample(Image(2, 4));
  QTest::mouseClick(h.form->CBConv, Qt::LeftButton);
  // isHidden() reads the label's own state, so the check does not depend on whether the window is
  // on screen. Convolution alone does not bring up the unit; choosing the reference does.
  EXPECT_TRUE(h.form->LRefUnit->isHidden());
  QTest::mouseClick(h.form->RBRef, Qt::LeftButton);
  EXPECT_FALSE(h.form->LRefUnit->isHidden());
  EXPECT_TRUE(h.form->LRefUnit->isEnabled());
  EXPECT_EQ(h.form->Label3->text(), "Ref. Lifetime");
  QTest::mouseClick(h.form->RBScat, Qt::LeftButton);
  EXPECT_TRUE(h.form->LRefUnit->isHidden());
}

TEST(TraceNegativeNote, ShowsWhileTheTraceDipsBelowZero) {
  FormHarness h;
  TFtrace trace{*h.form, h.dialogs};
  h.form->Ftrace = &trace;
  h.LoadSample(Image(2, 4));
  h.ClickCell(0, 0);
  QTest::mouseClick(h.form->BitBtn8, Qt::LeftButton);
  EXPECT_TRUE(trace.NegativeNote->isHidden());
  h.form->bgLevel = 3; // the pixel counts 1, 2, 3, 4
  // Takes 3 off 1, 2, 3, 4 and leaves -2, -1, 0, 1, so the first two channels fall below zero.
  trace.Button1Click();
  EXPECT_FALSE(trace.NegativeNote->isHidden());
  QTest::mouseClick(h.form->BitBtn8, Qt::LeftButton); // a new sum, all counts
  EXPECT_TRUE(trace.NegativeNote->isHidden());
}

} // namespace
