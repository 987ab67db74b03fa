/*
 * Drives the trace window with simulated clicks, key strokes and thumb moves, then compares the
 * chart, the track bar, the level field and the main window's sumTrace and bgLevel. A typical case
 * queues a file answer in the fake dialogs, loads a small generated sample, marks pixels in the
 * selection mask and clicks the export button, which sums the marked curves and shows the window.
 * Chart redraws stay pending until Settle runs them, and the stored level and the refitted bar
 * range follow from a redraw, so a check placed before Settle tests something else than one after
 * it. The save cases read the written files back and compare them byte for byte.
 */
#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "platform/Chart.h"
#include "platform/Edit.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"
#include "platform/TrackBar.h"
#include "support/SdtBuilder.h"
#include "support/ui/FakeDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using flim::test::FakeDialogs;

// Binary mode keeps the "\r\n" line ends that the save tests compare. A file that can't be opened
// also yields an empty string, so a caller expecting "" must check separately that the file
// exists.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The workbench with its trace window, as start-up makes them; error reports go to the fake.
class TraceWindow : public testing::Test {
protected:
  void SetUp() override {
    flim::SetErrorReportDialogs(&dialogs);
    // The link is set here because main is constructed before trace; the export button needs it to
    // reach the window.
    main.Ftrace = &trace;
  }
  void TearDown() override {
    // A leftover answer means that an expected dialog never opened, so this also guards the tests
    // that only queue a cancel or an accept.
    EXPECT_TRUE(dialogs.answers.empty()) << "scripted dialogs left over";
    // The fake dies with the fixture, so the global pointer must be dropped before the next test.
    flim::SetErrorReportDialogs(nullptr);
  }

  // Loads a sample whose pixel k has curves[k], through the main window's Load.
  void Load(const std::vector<std::vector<std::uint16_t>> &curves) {
    // Curves must be non-empty and equally long: the channel count comes from the first one, and
    // the counts are laid end to end, pixel after pixel. Two curves of three channels give six
    // counts.
    flim::test::SdtFixture fixture;
    fixture.channels = static_cast<int>(curves.front().size());
    for (const auto &curve : curves)
      fixture.counts.insert(fixture.counts.end(), curve.begin(), curve.end());
    // The answer has to be queued before the click, because the load takes it from the fake while
    // the click is being handled.
    dialogs.Accept(QString::fromStdString(flim::test::WriteSdt(fixture, "trace.sdt")));
    main.Button1Click();
    // A failed ASSERT in a helper leaves only the helper; the test that called it runs on.
    ASSERT_EQ(main.sampleSet->pixelCount(), static_cast<int>(curves.size()));
  }
  // Adds to the selection and never clears it, so a second call widens the sum. Needs a loaded
  // sample, since at() throws when the mask has no such pixel.
  void Select(std::initializer_list<int> pixels) {
    for (int p : pixels)
      main.selectionMask.at(static_cast<std::size_t>(p)) = 1;
  }
  // One selected pixel whose curve runs 0, 100, ..., 5000: the trace of the worked examples.
  void LoadRamp() {
    std::vector<std::uint16_t> ramp;
    for (int j = 0; j <= 50; ++j)
      ramp.push_back(static_cast<std::uint16_t>(100 * j));
    // The second pixel is flat at 7 and stays unselected, so a test can add it later and see the
    // sum move from 5000 to 5007 at the last channel.
    Load({ramp, std::vector<std::uint16_t>(ramp.size(), 7)});
    Select({0});
  }
  // Runs the pending redraws until none is left. A redraw may move the bar or the field and so ask
  // for another one; the assertion catches a cycle that does not end.
  void Settle() { ASSERT_TRUE(flim::ProcessPendingRedraws(*trace.Chart1)) << "the redraws never settle"; }
  void ExportSum() {
    QTest::mouseClick(main.BitBtn8, Qt::LeftButton);
    Settle();
  }
  // Replaces the text by real key events. Redraws run only in the final Settle, so the half-typed
  // texts "a" and "ab" on the way to "abc" are not reported as errors.
  void Type(const QString &text) {
    trace.Edit3->setFocus();
    trace.Edit3->selectAll();
    QTest::keyClick(trace.Edit3, Qt::Key_Backspace);
    QTest::keyClicks(trace.Edit3, text);
    Settle();
  }
  // The bar runs upside down against the level: level = minimum + maximum - position. With a range
  // of 0 to 5000, position 4000 stands for level 1000; with -1000 to 4000, level 0 sits at
  // position 3000.
  void ExpectBar(int minimum, int maximum, int position) {
    EXPECT_EQ(trace.TrackBar1->Minimum(), minimum);
    EXPECT_EQ(trace.TrackBar1->Maximum(), maximum);
    EXPECT_EQ(trace.TrackBar1->Position(), position);
  }
  // Series 0 is the level line, with one point per channel, and series 1 is the summed trace.
  std::vector<double> LineLevels() {
    std::vector<double> levels;
    auto &line = trace.Chart1->Series(0);
    for (int i = 0; i < line.Count(); ++i)
      levels.push_back(line.At(i).y);
    return levels;
  }
  // Number texts use the decimal separator of the running system, so literals are written with a
  // point and converted here.
  QString Dec(const QString &text) {
    QString out = text;
    return out.replace('.', flim::DecimalSeparator());
  }

  // The order of these members matters: main and trace take references to the ones above them, and
  // destruction runs in reverse, so the fake outlives both windows.
  FakeDialogs dialogs;
  TFLIMForm main{dialogs};
  TFtrace trace{main, dialogs};
};

TEST_F(TraceWindow, StartsHiddenWithTheLayoutValues) {
  EXPECT_FALSE(trace.isVisible());
  EXPECT_TRUE(trace.isWindow());
  EXPECT_EQ(trace.windowTitle(), "Ftrace");
  ExpectBar(0, 10, 1);
  EXPECT_EQ(trace.TrackBar1->Frequency(), 1);
  EXPECT_EQ(trace.TrackBar1->orientation(), Qt::Vertical);
  EXPECT_TRUE(trace.TrackBar1->invertedAppearance()) << "minimum at the top";
  EXPECT_EQ(trace.Edit3->Text(), "0");
  EXPECT_EQ(trace.Chart1->SeriesCount(), 0);
  EXPECT_FALSE(trace.Chart1->Logarithmic());
  EXPECT_EQ(trace.Label1->text(), "BgLevel");
  EXPECT_EQ(trace.Button1->text(), "Subtract BG");
  EXPECT_EQ(trace.Button2->text(), "Save to file");
  EXPECT_EQ(trace.BitBtn1->text(), "&Close");
  struct Place {
    QWidget *control;
    const char *name;
    QRect geometry;
  };
  for (const Place &p :
       {Place{trace.Chart1, "Chart1", {8, 8, 809, 537}},
        Place{trace.TrackBar1, "TrackBar1", {820, 8, 36, 506}},
        Place{trace.Edit3, "Edit3", {64, 560, 121, 21}}, Place{trace.Button1, "Button1", {200, 560, 75, 25}},
        Place{trace.Button2, "Button2", {304, 560, 75, 25}},
        Place{trace.BitBtn1, "BitBtn1", {776, 560, 75, 25}}}) {
    EXPECT_EQ(p.control->objectName(), p.name);
    EXPECT_EQ(p.control->geometry(), p.geometry) << p.name;
  }
  const std::vector<QWidget *> controls{trace.Chart1,  trace.TrackBar1, trace.Edit3,
                                        trace.Button1, trace.Button2,   trace.BitBtn1};
  EXPECT_EQ(trace.Label1->objectName(), "Label1");
  EXPECT_EQ(trace.Label1->pos(), QPoint(16, 564));
  EXPECT_GE(trace.Label1->width(), trace.Label1->sizeHint().width()) << "the caption is never cut";
  // Qt's focus chain is circular and also holds widgets that are not listed here, so the walk
  // keeps only the listed controls, each at its first appearance. The expected tab order puts
  // BitBtn1 before Button2, unlike the order of creation checked above.
  std::vector<QWidget *> order;
  for (QWidget *w = trace.Chart1; order.size() < controls.size(); w = w->nextInFocusChain())
    if (std::find(controls.begin(), controls.end(), w) != controls.end() &&
        std::find(order.begin(), order.end(), w) == order.end())
      order.push_back(w);
  EXPECT_EQ(order, (std::vector<QWidget *>{trace.Chart1, trace.TrackBar1, trace.Edit3, trace.Button1,
                                           trace.BitBtn1, trace.Button2}));
}

TEST_F(TraceWindow, ExportSumPixSumsTheSelectionAndResetsTheLevel) {
  Load({{3, 0, 5}, {9, 9, 9}, {1, 2, 0}});
  Select({0, 2});
  // A level other than 0 beforehand, so that the 0 checked at the end proves a reset.
  main.bgLevel = 12;
  ExportSum();
  // Pixels 0 and 2 add up per channel: 3+1, 0+2, 5+0. The nines of the unselected pixel would show
  // at once if they leaked in.
  EXPECT_EQ(main.sumTrace, (std::vector<double>{4, 2, 5}));
  EXPECT_TRUE(trace.isVisible());
  ASSERT_EQ(trace.Chart1->SeriesCount(), 2);
  auto &sum = trace.Chart1->Series(1);
  ASSERT_EQ(sum.Count(), 3);
  const double width = main.sampleSet->channelWidth();
  // The x value is the channel index times the channel width, not the bare index.
  EXPECT_EQ(sum.At(2).x, 2 * width);
  EXPECT_EQ(sum.At(2).y, 5);
  EXPECT_EQ(sum.At(2).label, "x");
  EXPECT_EQ(trace.Chart1->Series(0).colour(), 0x0000FFu);
  EXPECT_EQ(sum.colour(), 0x008000u);
  EXPECT_EQ(main.bgLevel, 0);
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(TraceWindow, FirstShowFitsTheTrackBarToTheAxis) {
  LoadRamp();
  ExportSum();
  ExpectBar(0, 5000, 5000);
  EXPECT_EQ(trace.TrackBar1->Frequency(), 100);
  EXPECT_EQ(trace.Edit3->Text(), "0");
  EXPECT_EQ(main.bgLevel, 0);
  // The show step draws the line itself, although the field already read "0".
  EXPECT_EQ(LineLevels(), std::vector<double>(51, 0.0));
  EXPECT_EQ(trace.Chart1->Series(0).At(0).label, "Bg");
  // Looks past the wrapper into the Qt chart, to prove that the points also reach the series that
  // is painted.
  auto *qtTrace = qobject_cast<QLineSeries *>(trace.Chart1->chart()->series().at(1));
  ASSERT_EQ(qtTrace->count(), 51);
  EXPECT_EQ(qtTrace->at(50).y(), 5000);
}

TEST_F(TraceWindow, LevelFollowsThumbAndTypedText) {
  LoadRamp();
  ExportSum();
  trace.TrackBar1->setSliderPosition(4000); // what a drag of the thumb does
  EXPECT_EQ(trace.Edit3->Text(), "1000");
  EXPECT_EQ(LineLevels(), std::vector<double>(51, 1000.0)) << "the line follows at once";
  EXPECT_EQ(main.bgLevel, 0) << "written only by the redraw";
  Settle();
  EXPECT_EQ(main.bgLevel, 1000);
  ExpectBar(0, 5000, 4000);

  Type(Dec("1000.5"));
  // 5000 - 1000.5 is 3999.5, which is cut to position 3999. That position stands for level 1001,
  // and because the bar moved, the field and the line take this whole value.
  EXPECT_EQ(trace.TrackBar1->Position(), 3999);
  EXPECT_EQ(trace.Edit3->Text(), "1001");
  EXPECT_EQ(main.bgLevel, 1001);
  EXPECT_EQ(LineLevels(), std::vector<double>(51, 1001.0));

  // A typed level that stays on the same position keeps the line where the field says.
  Type(Dec("1000.25"));
  // 5000 - 1000.25 is 3999.75, again cut to 3999. The bar does not move, so the typed text and the
  // line keep 1000.25 while the stored level still comes from the position.
  EXPECT_EQ(trace.TrackBar1->Position(), 3999);
  EXPECT_EQ(main.bgLevel, 1001);
  EXPECT_EQ(LineLevels(), std::vector<double>(51, 1000.25));

  Type("7000");
  EXPECT_EQ(trace.TrackBar1->Position(), 0) << "the clamp of -2000";
  EXPECT_EQ(trace.Edit3->Text(), "5000");
  EXPECT_EQ(main.bgLevel, 5000);
  ExpectBar(0, 5000, 0);
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(TraceWindow, SubtractShiftsTheTraceAndRefitsTheTrackBar) {
  LoadRamp();
  ExportSum();
  trace.TrackBar1->setSliderPosition(4000);
  Settle();
  ASSERT_EQ(main.bgLevel, 1000);
  QTest::mouseClick(trace.Button1, Qt::LeftButton);
  // The click itself resets the level and the field and shifts the trace; the bar keeps its old
  // range until the redraw below.
  EXPECT_EQ(main.bgLevel, 0);
  EXPECT_EQ(trace.Edit3->Text(), "0");
  EXPECT_EQ(main.sumTrace.front(), -1000);
  EXPECT_EQ(main.sumTrace.back(), 4000);
  EXPECT_EQ(trace.Chart1->Series(1).At(0).y, -1000);
  Settle();
  // The trace now spans -1000 to 4000, so level 0 belongs at -1000 + 4000 - 0 = 3000.
  ExpectBar(-1000, 4000, 3000);
  EXPECT_EQ(trace.Edit3->Text(), "0");
  EXPECT_EQ(main.bgLevel, 0);
  EXPECT_EQ(LineLevels(), std::vector<double>(51, 0.0));

  // Pressing ExportSumPix again rebuilds the unshifted sum.
  ExportSum();
  EXPECT_EQ(main.sumTrace.front(), 0);
  EXPECT_EQ(main.sumTrace.back(), 5000);
}

TEST_F(TraceWindow, SubtractTakesTheStoredLevelOffEveryChannel) {
  Load({{3, 0, 5}, {1, 2, 0}});
  Select({0, 1});
  ExportSum();
  // Set directly, past the field and the bar, to show that the button subtracts the stored level:
  // {4, 2, 5} less 3. No Settle may come in between, because a redraw stores the level that the
  // bar stands for.
  main.bgLevel = 3;
  QTest::mouseClick(trace.Button1, Qt::LeftButton);
  EXPECT_EQ(main.sumTrace, (std::vector<double>{1, -1, 2}));
  EXPECT_EQ(main.bgLevel, 0);
  EXPECT_EQ(trace.Edit3->Text(), "0");
}

TEST_F(TraceWindow, InvalidTextIsReportedOncePerTextAndChangesNothing) {
  LoadRamp();
  ExportSum();
  trace.TrackBar1->setSliderPosition(4000);
  Settle();
  Type("abc");
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, "'abc' is not a valid floating point value.");
  EXPECT_EQ(dialogs.boxes[0].title, QApplication::applicationName());
  // The invalid text leaves the bar and the stored level at the last good value, while the field
  // keeps what was typed so the user can correct it.
  ExpectBar(0, 5000, 4000);
  EXPECT_EQ(main.bgLevel, 1000);
  EXPECT_EQ(trace.Edit3->Text(), "abc");

  // Further redraws meet the same text: no new box, and the cycle still ends.
  trace.Chart1->RequestRedraw();
  Settle();
  // Resizing is a second way to cause redraws, beside the explicit request.
  trace.resize(900, 650);
  Settle();
  EXPECT_EQ(dialogs.boxes.size(), 1u);

  Type(Dec("1,5"));
  ASSERT_EQ(dialogs.boxes.size(), 2u) << "a new invalid text is reported";
  Type("");
  ASSERT_EQ(dialogs.boxes.size(), 3u);
  EXPECT_EQ(dialogs.boxes[2].text, "'' is not a valid floating point value.") << "no full stop after a quote";

  Type("2000");
  EXPECT_EQ(main.bgLevel, 2000);
  EXPECT_EQ(trace.TrackBar1->Position(), 3000);
  // The memory of the reported text is cleared by a valid one; otherwise this "abc" would pass in
  // silence.
  Type("abc");
  EXPECT_EQ(dialogs.boxes.size(), 4u) << "after a valid text the same invalid one is reported again";
}

TEST_F(TraceWindow, DoubleClickSwitchesTheLogScaleUnlessAValueIsBelowZero) {
  LoadRamp();
  ExportSum();
  // Mouse events of a scrolling Qt view arrive at its viewport, so the double click is sent there
  // and not to the chart widget.
  QWidget *chartView = trace.Chart1->viewport();
  QTest::mouseDClick(chartView, Qt::LeftButton, {}, QPoint(200, 200));
  EXPECT_TRUE(trace.Chart1->Logarithmic());
  Settle();
  QTest::mouseDClick(chartView, Qt::LeftButton, {}, QPoint(200, 200));
  EXPECT_FALSE(trace.Chart1->Logarithmic());
  Settle();

  // Subtracting level 1000 puts the first channel at -1000, a value that a logarithmic axis can't
  // show. The switch is then refused with one message, and the following redraw must not repeat
  // it.
  trace.TrackBar1->setSliderPosition(4000);
  Settle();
  QTest::mouseClick(trace.Button1, Qt::LeftButton);
  Settle();
  QTest::mouseDClick(chartView, Qt::LeftButton, {}, QPoint(200, 200));
  EXPECT_FALSE(trace.Chart1->Logarithmic());
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, "Logarithmic Axis Min and Max values should be >= 0.");
  Settle();
  EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST_F(TraceWindow, HidingKeepsTheStateAndTheNextShowResetsTheField) {
  LoadRamp();
  ExportSum();
  trace.TrackBar1->setSliderPosition(4000);
  Settle();
  QTest::mouseClick(trace.BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(trace.isVisible());
  EXPECT_EQ(trace.Edit3->Text(), "1000");
  ExpectBar(0, 5000, 4000);
  ExportSum();
  EXPECT_TRUE(trace.isVisible());
  EXPECT_EQ(trace.Edit3->Text(), "0");
  EXPECT_EQ(LineLevels(), std::vector<double>(51, 0.0));
  // The trace is unchanged, so the range stays, but the reset level 0 moves the thumb from 4000
  // back to 5000.
  ExpectBar(0, 5000, 5000);
  EXPECT_EQ(main.bgLevel, 0);
}

TEST_F(TraceWindow, ExportSumPixWhileShownShowsTheNewTraceAtOnce) {
  LoadRamp();
  ExportSum();
  trace.TrackBar1->setSliderPosition(4000);
  Settle();
  // Pixel 0 is still selected, so the new sum is the ramp plus 7, from 7 to 5007. The level line
  // at 0 holds the lower end of the bar at 0.
  Select({1});
  ExportSum();
  EXPECT_EQ(trace.Chart1->Series(1).At(50).y, 5007);
  EXPECT_EQ(trace.Edit3->Text(), "0");
  EXPECT_EQ(main.bgLevel, 0);
  ExpectBar(0, 5007, 5007);
}

TEST_F(TraceWindow, LevelLineWidensTheAxis) {
  Load({{100, 2500, 5000}});
  Select({0});
  // The trace alone would start the axis at 100; the level line counts towards the range too.
  ExportSum();
  EXPECT_EQ(trace.Chart1->LeftMinimum(), 0) << "the line at 0 lies below the trace";
  ExpectBar(0, 5000, 5000);
}

TEST_F(TraceWindow, ALevelTypedBeyondTheTraceDrawsTheLineAtWholeCounts) {
  Load({{100, 2500, 5000}});
  Select({0});
  ExportSum();
  Type(Dec("12.5"));
  EXPECT_EQ(LineLevels(), std::vector<double>(3, 13.0)) << "below the trace the line bounds the axis";
  EXPECT_EQ(trace.Chart1->LeftMinimum(), 13);
  // With the lower end at 13, level 13 sits at 13 + 5000 - 13 = 5000, where the thumb already was.
  // The position does not change, so the field keeps the typed 12.5.
  ExpectBar(13, 5000, 5000);
  EXPECT_EQ(main.bgLevel, 13);
  EXPECT_EQ(trace.Edit3->Text(), Dec("12.5"));
  QTest::mouseClick(trace.Button1, Qt::LeftButton);
  Settle();
  EXPECT_EQ(main.sumTrace, (std::vector<double>{87, 2487, 4987})) << "the subtraction stays whole";
  // The smallest value is now 87, but the level line, back at 0, again sets the lower end.
  ExpectBar(0, 4987, 4987);
  EXPECT_EQ(main.bgLevel, 0);
}

// After "Subtract BG" from the top end the shifted axis lies below the old range, which holds the thumb
// where it was: the field reads "0" beside another level until the thumb moves.
TEST_F(TraceWindow, MovingTheThumbToTheLevelTheFieldReadsSetsTheLevel) {
  LoadRamp();
  ExportSum();
  trace.TrackBar1->setSliderPosition(0);
  Settle();
  ASSERT_EQ(main.bgLevel, 5000);
  QTest::mouseClick(trace.Button1, Qt::LeftButton);
  Settle();
  // The shifted range is -5000 to 0, where level 0 would need position -5000. The thumb is held at
  // 0 instead, which stands for level -5000 + 0 - 0 = -5000.
  ExpectBar(-5000, 0, 0);
  ASSERT_EQ(trace.Edit3->Text(), "0");
  ASSERT_EQ(main.bgLevel, -5000);
  // Level 0 gives the text "0", which the field already shows, so no text change can trigger the
  // redraw; the thumb move has to request it itself.
  trace.TrackBar1->setSliderPosition(-5000);
  EXPECT_EQ(trace.Edit3->Text(), "0");
  Settle();
  EXPECT_EQ(main.bgLevel, 0) << "the move redraws although the field kept its text";
}

TEST_F(TraceWindow, WithoutASampleTheChartStaysEmpty) {
  // With no sample loaded both series still exist but hold no points, and subtracting and saving
  // must cope with an empty sum.
  ExportSum();
  EXPECT_TRUE(trace.isVisible());
  EXPECT_EQ(trace.Chart1->Series(0).Count(), 0);
  EXPECT_EQ(trace.Chart1->Series(1).Count(), 0);
  QTest::mouseClick(trace.Button1, Qt::LeftButton);
  Settle();
  EXPECT_EQ(trace.Edit3->Text(), "0");
  EXPECT_EQ(main.bgLevel, 0);
  const std::string name = flim::test::TestDir() + "/empty.txt";
  dialogs.Accept(QString::fromStdString(name));
  QTest::mouseClick(trace.Button2, Qt::LeftButton);
  EXPECT_TRUE(std::filesystem::exists(name)) << "the list writer still makes the file";
  EXPECT_EQ(ReadFile(name), "");
  EXPECT_TRUE(dialogs.boxes.empty());
}

struct SaveRow {
  const char *name;
  int filterIndex;
  const char *suffix; // added to the chosen name
  const char *once;   // file content after one save
};

// Lets GoogleTest print a failing row by its name instead of as raw bytes.
std::ostream &operator<<(std::ostream &out, const SaveRow &row) {
  return out << row.name;
}

class TraceSave : public TraceWindow, public testing::WithParamInterface<SaveRow> {};

TEST_P(TraceSave, AppendsTheClampedTraceAndKeepsItsValues) {
  const SaveRow &row = GetParam();
  Load({{3, 0, 5}, {1, 2, 0}});
  Select({0, 1});
  ExportSum();
  // Makes the trace {1, -1, 2}, with one value below zero. The file must hold 0 for it while
  // sumTrace keeps the -1.
  main.bgLevel = 3;
  QTest::mouseClick(trace.Button1, Qt::LeftButton);
  Settle();
  const std::string name = flim::test::TestDir() + "/trace.m";
  // Saving twice under one name shows that the writer appends: the file must hold the content of
  // one save two times over.
  for (int i = 0; i < 2; ++i) {
    dialogs.Accept(QString::fromStdString(name), row.filterIndex);
    QTest::mouseClick(trace.Button2, Qt::LeftButton);
  }
  ASSERT_EQ(dialogs.dialogs.size(), 3u); // the Load, then two saves
  EXPECT_TRUE(dialogs.dialogs[1].save);
  EXPECT_EQ(dialogs.dialogs[1].state.title, "Export selected traces");
  EXPECT_EQ(dialogs.dialogs[1].state.filter, "TXT File|*.txt|M file|*.m|All File|*.*");
  // With filter index 2 the suffix is added although the name already ends in ".m", so that row
  // reads "trace.m.m".
  EXPECT_EQ(ReadFile(name + row.suffix), std::string(row.once) + row.once);
  EXPECT_EQ(main.sumTrace, (std::vector<double>{1, -1, 2}));
  EXPECT_TRUE(dialogs.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(FilterIndex, TraceSave,
                         testing::Values(SaveRow{"Text", 1, "", "1\r\n0\r\n2\r\n"},
                                         SaveRow{"Matlab", 2, ".m", "out=[1,0,2];\r\n"},
                                         SaveRow{"AllFiles", 3, "", "1\r\n0\r\n2\r\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TraceWindow, CancelledSaveWritesNothing) {
  Load({{3, 0, 5}});
  Select({0});
  ExportSum();
  dialogs.Cancel();
  QTest::mouseClick(trace.Button2, Qt::LeftButton);
  EXPECT_TRUE(std::filesystem::is_empty(flim::test::TestDir()) ||
              !std::filesystem::exists(flim::test::TestDir() + "/trace.txt"));
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(TraceWindow, WriteFailureIsReportedNamingTheFile) {
  Load({{3, 0, 5}});
  Select({0});
  ExportSum();
  // The parent folder does not exist, so opening the file fails; the report must carry the full
  // chosen path.
  const std::string name = flim::test::TestDir() + "/no such folder/trace.txt";
  dialogs.Accept(QString::fromStdString(name));
  QTest::mouseClick(trace.Button2, Qt::LeftButton);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Error!!!");
  EXPECT_TRUE(dialogs.boxes[0].text.contains(QString::fromStdString(name)))
      << dialogs.boxes[0].text.toStdString();
  EXPECT_TRUE(dialogs.boxes[0].text.endsWith("!!!"));
}

} // namespace
