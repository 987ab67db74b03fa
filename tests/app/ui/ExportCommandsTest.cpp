/*
 * Drives the save and export buttons of a real form and compares the files they write byte for
 * byte. Samples are small fixtures with counts that can be summed by hand; the harness answers the
 * file dialogs from queued replies and records dialogs and message boxes for the assertions. The
 * tests cover the save with its checks, the export of selected curves, the appended sums of
 * reference and background, and failed writes. A reply is queued before the click that opens its
 * dialog.
 */
#include "app/FLIMForm.h"
#include "platform/Dialogs.h"
#include "support/FileSizeLimit.h"
#include "support/OrdinaryUser.h"
#include "support/ui/FormHarness.h"

#include "support/TempFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using flim::test::FileSizeLimit;
using flim::test::FormHarness;
using flim::test::ReadBytes;
using flim::test::SdtFixture;
using flim::test::TempFolder;
using flim::test::WriteBytes;

// 2 x 2 pixels, 3 channels of 0.5 ns; pixel 2 counts 4, 0, 65535.
SdtFixture TwoByTwo() {
  // The photon sums are 10, 20, 65539 and 40. Pixel 2 goes past 16 bits on purpose: a sum kept in
  // 16 bits would come out as 3.
  const std::vector<std::vector<std::uint16_t>> curves{{10, 0, 0}, {5, 15, 0}, {4, 0, 65535}, {40, 0, 0}};
  auto fixture = flim::test::ImageFixture(2, 2, 3, [curves](int p, int c) { return curves[p][c]; });
  // 1.5 ns over 3 channels gives the 0.5 ns steps of the time line "0 0.5 1".
  fixture.timeRange = 1.5e-9f;
  return fixture;
}

// Channel c of pixel p holds base + 10 p + c, so a sum shows which pixels went into it. The
// largest use, 32 x 32 pixels of 16 channels from 100, ends at 100 + 10230 + 15 = 10345, which
// fits 16 bits.
SdtFixture Image(int side, int channels, std::uint16_t base) {
  return flim::test::ImageFixture(
      side, side, channels, [base](int p, int c) { return static_cast<std::uint16_t>(base + 10 * p + c); });
}

// Has to stay above the constant below, which is built from it when the program starts.
const std::string Head = "Comment line 1\r\nComment line 2\r\nFLIM Image\r\n";
// In order: the image size, the channels, the number of selected curves, the time line in ns and
// the photon sums row by row. With nothing selected no curve lines stand between the time line and
// the map.
const std::string TwoByTwoNoneSelected =
    Head + "2 2\r\n3\r\n0\r\n0 0.5 1 \r\nIntensity map:\r\n10 20 \r\n65539 40 \r\n";

void Click(QPushButton *button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

// Pixel p of the 2 x 2 sample, as the user clicks it.
void Select(FormHarness &h, int pixel) {
  // Column, then row: pixel 2 is column 0 of row 1. A second click on a pixel takes it out again.
  h.ClickCell(pixel % 2, pixel / 2);
}

TEST(SaveCommand, WritesTheSelectionOfTheSampleByteForByte) {
  FormHarness h;
  TempFolder folder;
  h.LoadSample(TwoByTwo());
  Select(h, 2);
  const std::string path = folder.File("set.qor");
  h.dialogs.Accept(QString::fromStdString(path));
  Click(h.form->BitBtn1);
  ASSERT_TRUE(h.dialogs.boxes.empty()) << h.dialogs.boxes[0].text.toStdString();
  const auto &shown = h.dialogs.dialogs.back();
  EXPECT_TRUE(shown.save);
  EXPECT_EQ(shown.state.title, "Save QorFile");
  EXPECT_EQ(shown.state.filterIndex, 3);
  // The count is now 1, and the curve's line begins with its pixel number: pixel 2, then 4, 0 and
  // 65535.
  EXPECT_EQ(ReadBytes(path), Head + "2 2\r\n3\r\n1\r\n0 0.5 1 \r\n2 4 0 65535 \r\nIntensity map:\r\n"
                                    "10 20 \r\n65539 40 \r\n");
}

TEST(SaveCommand, UsesTheNameAsTypedAndLeavesOnlyTheSecondSave) {
  FormHarness h;
  TempFolder folder;
  h.LoadSample(TwoByTwo());
  Select(h, 1);
  const std::string path = folder.File("noextension");
  h.dialogs.Accept(QString::fromStdString(path), 3);
  Click(h.form->BitBtn1);
  Select(h, 1); // clicking again takes it out of the selection
  // Another filter is picked for the second save, yet the bytes expected are still those of the
  // Qor form.
  h.dialogs.Accept(QString::fromStdString(path), 1);
  Click(h.form->BitBtn1);
  EXPECT_EQ(ReadBytes(path), TwoByTwoNoneSelected);
  // A single entry shows that no extension was added to either name and no temporary file stayed
  // behind.
  EXPECT_EQ(folder.EntryCount(), 1);
  // the second save opened on the Qor filter again
  EXPECT_EQ(h.dialogs.dialogs.back().state.filterIndex, 3);
}

TEST(SaveCommand, WithoutASampleWritesTheEmptyForm) {
  FormHarness h;
  TempFolder folder;
  const std::string path = folder.File("empty.qor");
  h.dialogs.Accept(QString::fromStdString(path));
  Click(h.form->BitBtn1);
  // Zero sizes and counts, an empty time line and a map heading with no rows.
  EXPECT_EQ(ReadBytes(path), Head + "0 0\r\n0\r\n0\r\n\r\nIntensity map:\r\n");
}

TEST(SaveCommand, CancelWritesNothing) {
  FormHarness h;
  TempFolder folder;
  h.LoadSample(TwoByTwo());
  h.dialogs.Cancel();
  Click(h.form->BitBtn1);
  EXPECT_EQ(folder.EntryCount(), 0);
  EXPECT_TRUE(h.dialogs.boxes.empty());
  // The queued cancel was used up, which proves that the dialog did open. Without this the test
  // would also pass on a button that does nothing.
  EXPECT_TRUE(h.dialogs.answers.empty());
}

// One state of the form at the moment of saving, with the message that must stop it.
struct CheckCase {
  std::string name;
  std::function<void(FormHarness &)> setUp; // after the 2 x 2 sample is loaded
  QString message;                          // empty: the checks pass and the file is saved
};

class SaveChecks : public testing::TestWithParam<CheckCase> {};

// A case with a message must show that one box and open no dialog; a case without one must write
// the file. Its bytes are those of the untouched sample, since nothing is selected and a loaded
// background or reference leaves no trace in them.
TEST_P(SaveChecks, StopWithTheirMessageOrSave) {
  FormHarness h;
  TempFolder folder;
  h.LoadSample(TwoByTwo());
  GetParam().setUp(h);
  ASSERT_TRUE(h.dialogs.boxes.empty()) << "set-up failed: " << h.dialogs.boxes[0].text.toStdString();
  // Counted after the set-up, whose loads may open dialogs of their own.
  const std::size_t dialogsBefore = h.dialogs.dialogs.size();
  const std::string path = folder.File("set.qor");
  // A reply is queued only where a dialog is expected, so a stopped save leaves none over.
  if (GetParam().message.isEmpty())
    h.dialogs.Accept(QString::fromStdString(path));
  Click(h.form->BitBtn1);
  if (GetParam().message.isEmpty()) {
    EXPECT_TRUE(h.dialogs.boxes.empty());
    EXPECT_EQ(ReadBytes(path), TwoByTwoNoneSelected);
    return;
  }
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_EQ(h.dialogs.boxes[0].text, GetParam().message);
  EXPECT_EQ(h.dialogs.boxes[0].title, "Error!!!");
  EXPECT_EQ(h.dialogs.dialogs.size(), dialogsBefore); // no save dialog
  EXPECT_EQ(folder.EntryCount(), 0);
}

// These are compared with the box's text letter by letter, spelling included, so a change of
// wording in the program must be made here as well.
const QString Dimensions = "Image dimentions must agree!!!";
const QString Channels = "Number of cannels must agree!!!";
const QString Lifetime = "You must enter correct reference life time!!!";

void TickBackground(FormHarness &h) {
  QTest::mouseClick(h.form->CBBackg, Qt::LeftButton);
}
void TickConvolution(FormHarness &h) {
  QTest::mouseClick(h.form->CBConv, Qt::LeftButton);
}
// The curve has the sample's 3 channels, so it passes the checks before the lifetime and the text
// alone decides. The underscore keeps the name apart from the message constant.
void Lifetime_(FormHarness &h, const QString &text) {
  h.LoadReference(flim::test::CurveFixture({1, 2, 3}), true);
  h.form->Edit2->setText(text);
}

// Besides single faults, some cases set up two at once, and the message then shows which check
// runs first. The lifetime check wants a number and no more: "0" and "-2" pass, "abc" and an empty
// text do not.
INSTANTIATE_TEST_SUITE_P(
    Checks, SaveChecks,
    testing::Values(
        CheckCase{"NothingTicked", [](FormHarness &) {}, {}},
        CheckCase{"BackgroundTickedButNotLoaded", TickBackground, Dimensions},
        CheckCase{"BackgroundMatching", [](FormHarness &h) { h.LoadBackground(Image(2, 3, 1)); }, {}},
        CheckCase{"BackgroundOtherChannels", [](FormHarness &h) { h.LoadBackground(Image(2, 4, 1)); },
                  Channels},
        CheckCase{"BackgroundOneCurve",
                  [](FormHarness &h) {
                    // Has the right number of channels but is no 2 x 2 image. A background is
                    // refused for that, while a scatter of one curve is accepted below.
                    h.LoadBackground(flim::test::CurveFixture({1, 2, 3}));
                  },
                  Dimensions},
        CheckCase{"BackgroundCheckedBeforeReference",
                  [](FormHarness &h) {
                    // 4 channels against 3 here and 3 x 3 pixels against 2 x 2 in the reference:
                    // both are wrong, and the channel message shows that the background is checked
                    // first.
                    h.LoadBackground(Image(2, 4, 1));
                    h.LoadReference(Image(3, 3, 1));
                  },
                  Channels},
        CheckCase{"ConvolutionWithoutChoice", TickConvolution, {}},
        CheckCase{"ScatterOneCurve",
                  [](FormHarness &h) {
                    h.LoadReference(flim::test::CurveFixture({1, 2, 3}));
                  },
                  {}},
        CheckCase{"ScatterOneCurveOtherChannels",
                  [](FormHarness &h) {
                    h.LoadReference(flim::test::CurveFixture({1, 2, 3, 4}));
                  },
                  Channels},
        CheckCase{"ScatterOtherSize", [](FormHarness &h) { h.LoadReference(Image(3, 3, 1)); }, Dimensions},
        CheckCase{"ScatterSameSize", [](FormHarness &h) { h.LoadReference(Image(2, 3, 1)); }, {}},
        CheckCase{"ReferenceLifetimeNotANumber", [](FormHarness &h) { Lifetime_(h, "abc"); }, Lifetime},
        CheckCase{"ReferenceLifetimeEmpty", [](FormHarness &h) { Lifetime_(h, ""); }, Lifetime},
        CheckCase{"ReferenceLifetimeZero", [](FormHarness &h) { Lifetime_(h, "0"); }, {}},
        CheckCase{"ReferenceLifetimeNegative", [](FormHarness &h) { Lifetime_(h, "-2"); }, {}},
        CheckCase{"ReferenceSizeCheckedBeforeLifetime",
                  [](FormHarness &h) {
                    // Wrong size and wrong lifetime together; the size is reported.
                    h.LoadReference(Image(3, 3, 1), true);
                    h.form->Edit2->setText("abc");
                  },
                  Dimensions}),
    [](const testing::TestParamInfo<CheckCase> &info) { return info.param.name; });

TEST(ExportPixelsCommand, ReplacesTheFileWithTheSelectedCurves) {
  FormHarness h;
  TempFolder folder;
  h.LoadSample(TwoByTwo());
  // Picked in the order 3, 2, but the file lists pixel 2 first: curves are written in pixel order,
  // not in click order.
  Select(h, 3);
  Select(h, 2);
  const std::string path = folder.File("pixels");
  WriteBytes(path, "an older export that is longer\r\n");
  h.dialogs.Accept(QString::fromStdString(path), 2); // the filter plays no part
  Click(h.form->BitBtn3);
  EXPECT_EQ(h.dialogs.dialogs.back().state.title, "Export selected traces");
  EXPECT_EQ(ReadBytes(path), "4   0   65535   \r\n40   0   0   \r\n");
  EXPECT_EQ(folder.EntryCount(), 1);
}

// With nothing selected the export still goes through and leaves an empty file, so "old" must be
// gone.
TEST(ExportPixelsCommand, EmptiesTheFileWhenNothingIsSelected) {
  FormHarness h;
  TempFolder folder;
  h.LoadSample(TwoByTwo());
  const std::string path = folder.File("pixels.txt");
  WriteBytes(path, "old");
  h.dialogs.Accept(QString::fromStdString(path));
  Click(h.form->BitBtn3);
  EXPECT_EQ(ReadBytes(path), "");
}

TEST(ExportPixelsCommand, WithoutASampleWritesAnEmptyFile) {
  FormHarness h;
  TempFolder folder;
  const std::string path = folder.File("pixels.txt");
  h.dialogs.Accept(QString::fromStdString(path));
  h.form->BitBtn3Click(); // the button is still disabled; the command itself copes
  EXPECT_EQ(ReadBytes(path), "");
  EXPECT_TRUE(h.dialogs.boxes.empty());
}

// typedName and writtenName differ for the M-file filter, which adds ".m" even to a name that
// already ends in it: "ref.m" becomes "ref.m.m".
struct SumCase {
  std::string name;
  std::function<void(FormHarness &)> load; // after the 2 x 2 sample is loaded
  bool reference;                          // ExportRef, else ExportBG
  std::vector<int> selected;
  int filterIndex;
  std::string typedName;
  std::string writtenName;
  std::string bytes; // appended by one export
};

class SumExports : public testing::TestWithParam<SumCase> {};

TEST_P(SumExports, AppendTheSumsInTheFormOfTheFilter) {
  const SumCase &c = GetParam();
  FormHarness h;
  TempFolder folder;
  h.LoadSample(TwoByTwo());
  c.load(h);
  for (int p : c.selected)
    Select(h, p);
  // Exported twice to the same name, because these commands append: the file must hold the bytes
  // of one export two times over.
  for (int run = 0; run < 2; ++run) {
    h.dialogs.Accept(QString::fromStdString(folder.File(c.typedName)), c.filterIndex);
    Click(c.reference ? h.form->BitBtn4 : h.form->BitBtn5);
  }
  EXPECT_TRUE(h.dialogs.boxes.empty());
  EXPECT_EQ(h.dialogs.dialogs.back().state.title, "Export selected traces");
  EXPECT_EQ(ReadBytes(folder.File(c.writtenName)), c.bytes + c.bytes);
  // One entry, so the second run went into the first run's file.
  EXPECT_EQ(folder.EntryCount(), 1);
}

void LoadRef(FormHarness &h) {
  h.LoadReference(Image(2, 3, 1));
}
void LoadBg(FormHarness &h) {
  h.LoadBackground(Image(2, 3, 1));
}
// A reference of one curve is written as it stands, whatever is selected; its case selects nothing
// and still expects 7, 65535, 9.
void LoadOneCurveRef(FormHarness &h) {
  h.LoadReference(flim::test::CurveFixture({7, 65535, 9}));
}
// The background's single curve counts as pixel 0. With pixels 0 and 3 selected the sum is 7,
// 65535, 9; with pixel 1 alone it is three zeros.
void LoadOneCurveBg(FormHarness &h) {
  h.LoadBackground(flim::test::CurveFixture({7, 65535, 9}));
}
// Selected pixel numbers are used in the reference's own numbering. Pixels 0 and 3 of this 3 x 3
// image hold 0, 1, 2 and 30, 31, 32, which sum to 30, 32, 34, although pixel 3 sits elsewhere in
// the 2 x 2 sample.
void LoadLargeRef(FormHarness &h) {
  h.LoadReference(Image(3, 3, 0));
}

// Image(2, 3, 1): pixel p counts 1 + 10 p + c; pixels 1 and 2 sum to 32, 34, 36.
INSTANTIATE_TEST_SUITE_P(
    Commands, SumExports,
    testing::Values(
        SumCase{"RefListTxt", LoadRef, true, {1, 2}, 1, "ref.txt", "ref.txt", "32\r\n34\r\n36\r\n"},
        SumCase{"RefMFile", LoadRef, true, {1, 2}, 2, "ref", "ref.m", "out=[32,34,36];\r\n"},
        SumCase{"RefMFileNameEndingInM", LoadRef, true, {1, 2}, 2, "ref.m", "ref.m.m", "out=[32,34,36];\r\n"},
        SumCase{"RefQorFilter", LoadRef, true, {1, 2}, 3, "ref.qor", "ref.qor", "32\r\n34\r\n36\r\n"},
        SumCase{"RefAllFilter", LoadRef, true, {1, 2}, 4, "ref", "ref", "32\r\n34\r\n36\r\n"},
        SumCase{"RefNoneSelected", LoadRef, true, {}, 1, "ref.txt", "ref.txt", "0\r\n0\r\n0\r\n"},
        SumCase{"RefNoneSelectedMFile", LoadRef, true, {}, 2, "ref", "ref.m", "out=[0,0,0];\r\n"},
        SumCase{"RefOneCurveIgnoresSelection",
                LoadOneCurveRef,
                true,
                {},
                1,
                "ref.txt",
                "ref.txt",
                "7\r\n65535\r\n9\r\n"},
        SumCase{
            "RefLargerThanSample", LoadLargeRef, true, {0, 3}, 1, "ref.txt", "ref.txt", "30\r\n32\r\n34\r\n"},
        SumCase{"BgListTxt", LoadBg, false, {1, 2}, 1, "bg.txt", "bg.txt", "32\r\n34\r\n36\r\n"},
        SumCase{"BgMFile", LoadBg, false, {0, 3}, 2, "bg", "bg.m", "out=[32,34,36];\r\n"},
        SumCase{"BgOneCurvePixelZeroSelected",
                LoadOneCurveBg,
                false,
                {0, 3},
                1,
                "bg.txt",
                "bg.txt",
                "7\r\n65535\r\n9\r\n"},
        SumCase{"BgOneCurvePixelZeroNotSelected",
                LoadOneCurveBg,
                false,
                {1},
                1,
                "bg.txt",
                "bg.txt",
                "0\r\n0\r\n0\r\n"}),
    [](const testing::TestParamInfo<SumCase> &info) { return info.param.name; });

// The save leaves the dialog on filter 3 and the export's reply names no other, but the export
// writes its plain list, not the Qor form. Pixel 0 of the background holds 1, 2, 3.
TEST(SumExports, AfterASaveTheDialogOpensOnTheQorFilterAndWritesTheList) {
  FormHarness h;
  TempFolder folder;
  h.LoadSample(TwoByTwo());
  LoadBg(h);
  Select(h, 0);
  h.dialogs.Accept(QString::fromStdString(folder.File("set.qor")));
  Click(h.form->BitBtn1);
  h.dialogs.Accept(QString::fromStdString(folder.File("bg")));
  Click(h.form->BitBtn5);
  EXPECT_EQ(h.dialogs.dialogs.back().state.filterIndex, 3);
  EXPECT_EQ(ReadBytes(folder.File("bg")), "1\r\n2\r\n3\r\n");
}

struct FailureCase {
  std::string name;
  // A pointer to member, since the form is made inside the test; path is a function of the folder
  // for the same reason.
  QPushButton *TFLIMForm::*button;
  std::function<std::string(const TempFolder &)> path;
  bool limitFileSize;
  // Set where an older file exists at the path, which must come through the failed write
  // unchanged.
  bool keepsOldFile;
};

class ExportFailures : public testing::TestWithParam<FailureCase> {};

// Runs one command into a path that cannot be written and expects a single box that names the
// path. Reference and background are loaded for all cases, so the same set-up serves the four
// buttons.
TEST_P(ExportFailures, ShowTheBoxAndKeepThePreviousFile) {
  const FailureCase &c = GetParam();
  FormHarness h;
  TempFolder folder;
  // large enough that the output passes 4 KiB
  h.LoadSample(Image(32, 16, 100));
  h.LoadReference(Image(32, 16, 1));
  h.LoadBackground(Image(32, 16, 1));
  QTest::mouseClick(h.form->BitBtn6, Qt::LeftButton); // "Select" with its portion
  const std::string path = c.path(folder);
  if (c.keepsOldFile)
    WriteBytes(path, "previous result\r\n");
  h.dialogs.Accept(QString::fromStdString(path));
  {
    // The limit ends with this block. It starts after the old file is written and is lifted before
    // the checks, so it affects the command alone.
    std::unique_ptr<FileSizeLimit> limit;
    if (c.limitFileSize)
      limit = std::make_unique<FileSizeLimit>(4096);
    Click((*h.form).*c.button);
  }
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  const QString text = h.dialogs.boxes[0].text;
  EXPECT_EQ(h.dialogs.boxes[0].title, "Error!!!");
  EXPECT_TRUE(text.contains(QString::fromStdString(path))) << text.toStdString();
  EXPECT_TRUE(text.endsWith("!!!")) << text.toStdString();
  if (c.keepsOldFile) {
    EXPECT_EQ(ReadBytes(path), "previous result\r\n");
  }
}

// The test makes no folder of that name, so the file cannot be created.
std::string Missing(const TempFolder &f) {
  return f.File("gone/out.txt");
}
std::string Existing(const TempFolder &f) {
  return f.File("out.txt");
}
// A Linux device that opens normally but fails each write as if the disk were full, so the error
// shows up after the open.
std::string Full(const TempFolder &) {
  return "/dev/full";
}

// The part-way error is tried only for the save and the pixel export. A sum export writes 16
// numbers here, far below 4096 bytes, and would never reach the limit.
INSTANTIATE_TEST_SUITE_P(
    Commands, ExportFailures,
    testing::Values(FailureCase{"SaveMissingFolder", &TFLIMForm::BitBtn1, Missing, false, false},
                    FailureCase{"SaveFullDisk", &TFLIMForm::BitBtn1, Full, false, false},
                    FailureCase{"SaveWriteErrorPartWay", &TFLIMForm::BitBtn1, Existing, true, true},
                    FailureCase{"PixelsMissingFolder", &TFLIMForm::BitBtn3, Missing, false, false},
                    FailureCase{"PixelsFullDisk", &TFLIMForm::BitBtn3, Full, false, false},
                    FailureCase{"PixelsWriteErrorPartWay", &TFLIMForm::BitBtn3, Existing, true, true},
                    FailureCase{"RefMissingFolder", &TFLIMForm::BitBtn4, Missing, false, false},
                    FailureCase{"RefFullDisk", &TFLIMForm::BitBtn4, Full, false, false},
                    FailureCase{"BgMissingFolder", &TFLIMForm::BitBtn5, Missing, false, false},
                    FailureCase{"BgFullDisk", &TFLIMForm::BitBtn5, Full, false, false}),
    [](const testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

TEST(ExportFailures, ReadOnlyFolderShowsTheBoxAndKeepsTheFile) {
  FormHarness h;
  TempFolder folder;
  h.LoadSample(TwoByTwo());
  const std::string path = folder.File("set.qor");
  WriteBytes(path, "previous result\r\n");
  // Read and enter, but no write: no entry can be created or replaced in the folder, while the
  // file's own mode stays as it was.
  ASSERT_EQ(chmod(folder.path().c_str(), 0500), 0);
  h.dialogs.Accept(QString::fromStdString(path));
  // Root is not held back by permission bits, so the click runs as an ordinary user; where that
  // switch is impossible the test is skipped, not failed.
  if (!flim::test::RunAsOrdinaryUser([&] { Click(h.form->BitBtn1); }))
    GTEST_SKIP() << "running as root without the right to switch to an ordinary user";
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_EQ(ReadBytes(path), "previous result\r\n");
}

} // namespace
