#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "platform/Chart.h"
#include "platform/Edit.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"
#include "platform/TrackBar.h"
#include "support/SdtBuilder.h"
#include "support/ui/FakeDialogs.h"
#include "support/ui/SeededRandom.h"
#include "trace/SumTrace.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// The level cycle of the trace window: after any one user action the chart settles within a few
// redraws, and the field, the track bar and the level then agree as the after-draw step leaves them.
namespace {

using flim::test::FakeDialogs;

constexpr int redrawBound = 4;
// Far more than the window's own stop: a runaway shows as a count above the bound, never as a hang.
constexpr int passLimit = 400;

enum class Act { Type, Paste, Backspace, ThumbStep, ThumbDrag, Subtract, ExportSum, Hide, LogSwitch };

// One user action. Type enters its text one character per action (the first replacing the whole
// field, an empty text clearing it), Paste puts the whole text in at once, ThumbStep presses an arrow
// key (value -1 or 1) or a page key (-2 or 2), ThumbDrag puts the thumb at value.
struct Step {
  Act act;
  QString text;
  int value = 0;
};

// A square sample: width x width pixels of channels counts, pixel after pixel, and which pixels are
// selected (all when empty).
struct Sample {
  int width = 1;
  int channels = 1;
  std::vector<std::uint16_t> counts;
  std::vector<std::uint8_t> selected;
  float timeRange = 5e-8f;
  std::int16_t divisor = 1;
};

QString Dec(QString text) {
  return text.replace('.', flim::DecimalSeparator());
}

// Drops the offscreen platform's note on raising a window, which every "ExportSumPix" on a shown
// window would print.
void QuietRaise(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (!message.contains("does not support raise()"))
    qt_message_output(type, context, message);
}

// The workbench with its trace window, used by one session after another as the user would: each
// session loads a sample and sums it, then acts. Every action runs the event loop until no redraw is
// pending, counting the redraws, and checks the window's state.
class Workbench {
public:
  Workbench() : previousHandler_(qInstallMessageHandler(QuietRaise)) {
    flim::SetErrorReportDialogs(&dialogs_);
    main_.Ftrace = &trace_;
    // Painted nowhere: thousands of sessions would spend their time in the raster engine. Handlers,
    // redraw requests and their order are those of a window on screen.
    trace_.setUpdatesEnabled(false);
    QObject::connect(trace_.Chart1, &flim::Chart::afterDraw, [this] { ++redraws_; });
  }
  ~Workbench() {
    flim::SetErrorReportDialogs(nullptr);
    qInstallMessageHandler(previousHandler_);
  }

  void Load(const std::string &name, const Sample &sample) {
    name_ = name;
    log_.clear();
    flim::test::SdtFixture fixture =
        flim::test::ImageFixture(sample.width, sample.width, sample.channels, [&](int p, int c) {
          return sample.counts[static_cast<std::size_t>(p * sample.channels + c)];
        });
    fixture.timeRange = sample.timeRange;
    fixture.rangeDivisor = sample.divisor;
    dialogs_.Accept(QString::fromStdString(flim::test::WriteSdt(fixture, "cycle.sdt")));
    main_.Button1Click();
    ASSERT_EQ(main_.sampleSet->channelCount(), sample.channels);
    for (std::size_t p = 0; p < main_.selectionMask.size(); ++p)
      main_.selectionMask[p] = sample.selected.empty() ? 1 : sample.selected[p];
  }

  // Runs the steps; false once a check has failed (the rest is skipped).
  bool Run(const std::vector<Step> &steps) {
    return std::all_of(steps.begin(), steps.end(), [this](const Step &step) { return Do(step); });
  }

  bool Do(const Step &step) {
    if (step.act != Act::Type)
      return Act1(step, 0);
    for (int i = 0; i + 1 < step.text.size(); ++i)
      if (!Act1(step, i))
        return false;
    return Act1(step, std::max<int>(static_cast<int>(step.text.size()) - 1, 0));
  }

  const TFLIMForm &main() const { return main_; }
  const TFtrace &trace() const { return trace_; }

private:
  struct State {
    int position;
    double bgLevel;
  };

  // One action (for Type, character `at` of its text), settled and checked.
  bool Act1(const Step &step, int at) {
    const bool typing = step.act == Act::Type || step.act == Act::Paste || step.act == Act::Backspace;
    const State before{trace_.TrackBar1->Position(), main_.bgLevel};
    const QString textBefore = trace_.Edit3->Text();
    const std::size_t boxes = dialogs_.boxes.size();
    Perform(step, at);
    logSwitch_ = step.act == Act::LogSwitch;
    const bool command = step.act == Act::Subtract || step.act == Act::ExportSum;
    const bool rewritten = !typing && trace_.Edit3->Text() != textBefore;
    commandZero_ = command || (commandZero_ && !rewritten);
    if (command || rewritten)
      userText_.reset();
    const int start = redraws_;
    flim::ProcessPendingRedraws(*trace_.Chart1, passLimit);
    EXPECT_FALSE(trace_.Chart1->RedrawPending()) << Where();
    EXPECT_LE(redraws_ - start, redrawBound) << Where();
    EXPECT_LE(dialogs_.boxes.size(), boxes + 1) << "reports follow one another\n" << Where();
    if (trace_.isVisible())
      CheckAgreement(before, boxes);
    return !testing::Test::HasFailure();
  }

  void Perform(const Step &step, int at) {
    switch (step.act) {
    case Act::Type:
      if (at == 0)
        trace_.Edit3->selectAll();
      if (step.text.isEmpty())
        QTest::keyClick(trace_.Edit3, Qt::Key_Backspace);
      else
        QTest::keyClicks(trace_.Edit3, QString(step.text[at]));
      return Typed("type");
    case Act::Paste:
      trace_.Edit3->selectAll();
      trace_.Edit3->insert(step.text);
      return Typed("paste");
    case Act::Backspace:
      QTest::keyClick(trace_.Edit3, Qt::Key_Backspace);
      return Typed("backspace");
    case Act::ThumbStep:
      QTest::keyClick(trace_.TrackBar1, step.value == -1  ? Qt::Key_Up
                                        : step.value == 1 ? Qt::Key_Down
                                        : step.value < 0  ? Qt::Key_PageUp
                                                          : Qt::Key_PageDown);
      return Note("thumb key " + QString::number(step.value));
    case Act::ThumbDrag:
      trace_.TrackBar1->setSliderPosition(step.value);
      return Note("thumb to " + QString::number(step.value));
    case Act::Subtract:
      QTest::mouseClick(trace_.Button1, Qt::LeftButton);
      return Note("Subtract BG");
    case Act::ExportSum:
      QTest::mouseClick(main_.BitBtn8, Qt::LeftButton);
      return Note("ExportSumPix");
    case Act::Hide:
      QTest::mouseClick(trace_.BitBtn1, Qt::LeftButton);
      return Note("Close");
    case Act::LogSwitch:
      QTest::mouseDClick(trace_.Chart1->viewport(), Qt::LeftButton, {}, QPoint(200, 200));
      return Note("double click");
    }
  }

  void Typed(const char *how) {
    userText_ = trace_.Edit3->Text();
    Note(QString("%1 to '%2'").arg(how, *userText_));
  }
  void Note(const QString &what) { log_ += (log_.empty() ? "" : ", ") + what.toStdString(); }

  std::string Where() const {
    std::ostringstream out;
    out.precision(17);
    out << name_ << "\n  actions: " << log_ << "\n  now: axis " << trace_.Chart1->LeftMinimum() << " ... "
        << trace_.Chart1->LeftMaximum() << ", track bar " << trace_.TrackBar1->Minimum() << " ... "
        << trace_.TrackBar1->Maximum() << " at " << trace_.TrackBar1->Position() << ", field '"
        << trace_.Edit3->Text().toStdString() << "', bgLevel " << main_.bgLevel << ", trace";
    for (double value : main_.sumTrace)
      out << ' ' << value;
    return out.str();
  }

  // The after-draw step leaves the track bar spanning the axis and bgLevel at the level of its
  // position. The field shows that level whenever the track bar has moved; a text the user typed, and
  // the "0" of the two commands, stay while it has not (after a command the old range may have held
  // the thumb where it was, and then the field keeps "0" beside another level). A text the user typed
  // that the conversion refuses changes nothing and is reported once.
  void CheckAgreement(const State &before, std::size_t boxes) {
    const flim::TrackBar &bar = *trace_.TrackBar1;
    const double axisMin = trace_.Chart1->LeftMinimum();
    const double axisMax = trace_.Chart1->LeftMaximum();
    EXPECT_EQ(bar.Minimum(), flim::Trunc(axisMin)) << Where();
    EXPECT_EQ(bar.Maximum(), flim::Trunc(axisMax)) << Where();
    const QString text = trace_.Edit3->Text();
    double level = 0;
    if (!flim::TextToReal(text, flim::DecimalSeparator(), level)) {
      EXPECT_TRUE(userText_ == text) << "the window wrote a text that is no number\n" << Where();
      EXPECT_EQ(bar.Position(), before.position) << Where();
      EXPECT_EQ(main_.bgLevel, before.bgLevel) << Where();
      if (dialogs_.boxes.size() > boxes && !logSwitch_) {
        EXPECT_EQ(dialogs_.boxes.back().text.toStdString(),
                  "'" + text.toStdString() + "' is not a valid floating point value.")
            << Where();
      }
      return;
    }
    EXPECT_EQ(main_.bgLevel, flim::LevelOfPosition(axisMin, axisMax, bar.Position())) << Where();
    const bool levelText = text == flim::RealToText(main_.bgLevel);
    const bool usersText = text == userText_;
    EXPECT_TRUE(levelText || usersText || (commandZero_ && text == "0"))
        << "the field shows neither the level nor a text of its own\n"
        << Where();
    if (levelText || usersText) {
      const int placed = std::clamp(flim::Trunc(axisMax + axisMin - level), bar.Minimum(), bar.Maximum());
      EXPECT_EQ(bar.Position(), placed) << "where the field's text puts the thumb\n" << Where();
    }
    CheckLine(level, axisMin, axisMax);
  }

  // The line stands at one height within the axis, at the field's level wherever that lies within
  // the trace's values.
  void CheckLine(double level, double axisMin, double axisMax) {
    const flim::ChartSeries &line = trace_.Chart1->Series(0);
    ASSERT_EQ(line.Count(), main_.sampleSet->channelCount()) << Where();
    const double drawn = line.At(0).y;
    for (int i = 1; i < line.Count(); ++i) {
      ASSERT_EQ(line.At(i).y, drawn) << Where();
    }
    EXPECT_GE(drawn, axisMin) << Where();
    EXPECT_LE(drawn, axisMax) << Where();
    const auto [low, high] = std::minmax_element(main_.sumTrace.begin(), main_.sumTrace.end());
    if (level >= *low && level <= *high) {
      EXPECT_EQ(drawn, level) << "the line follows the field\n" << Where();
    }
  }

  QtMessageHandler previousHandler_;
  FakeDialogs dialogs_;
  TFLIMForm main_{dialogs_};
  TFtrace trace_{main_, dialogs_};
  int redraws_ = 0;
  std::string name_;
  std::string log_;
  std::optional<QString> userText_; // the field's text as the user's last key left it, until rewritten
  bool commandZero_ = false;        // the field holds the "0" of "Subtract BG" or "ExportSumPix"
  bool logSwitch_ = false;          // the action switched the axis, which may be refused with a report
};

// ---- The two cycles that ran away ----

struct Reproduction {
  const char *name;
  Sample sample;
  std::vector<Step> steps;
  // The state the steps end in, where the cycle's numbers are worked out by hand.
  const char *field = nullptr;
  std::optional<double> bgLevel;
  std::vector<double> trace;
};

std::ostream &operator<<(std::ostream &out, const Reproduction &row) {
  return out << row.name;
}

// 8 x 8 pixels of 3 channels, counts below 3000 drawn from a fixed seed.
Sample EightByEight() {
  Sample sample{8, 3, {}, {}, 1e-7f, 7};
  std::mt19937 engine(19);
  for (int i = 0; i < 8 * 8 * 3; ++i)
    sample.counts.push_back(static_cast<std::uint16_t>(engine() % 3000));
  return sample;
}

class TraceCycleReproduction : public testing::TestWithParam<Reproduction> {};

TEST_P(TraceCycleReproduction, SettlesWithinTheBound) {
  const Reproduction &row = GetParam();
  Workbench bench;
  bench.Load(row.name, row.sample);
  ASSERT_TRUE(bench.Run(row.steps));
  if (row.field) {
    EXPECT_EQ(bench.trace().Edit3->Text().toStdString(), row.field);
  }
  if (row.bgLevel) {
    EXPECT_EQ(bench.main().bgLevel, *row.bgLevel);
  }
  if (!row.trace.empty()) {
    EXPECT_EQ(bench.main().sumTrace, row.trace);
  }
}

// One pixel counting 1874: the typed 12.5 lies below the trace, where the line stands at 13, the
// level the track bar makes of it; "Subtract BG" then takes 13 off and the field reads "0".
// The 8 x 8 sample: a level typed below the trace and one above it after the subtraction.
INSTANTIATE_TEST_SUITE_P(
    Rows, TraceCycleReproduction,
    testing::Values(Reproduction{"OnePixel",
                                 {1, 1, {1874}, {}},
                                 {{Act::ExportSum, {}}, {Act::Type, Dec("12.5")}, {Act::Subtract, {}}},
                                 "0",
                                 0.0,
                                 {1861}},
                    Reproduction{"EightByEight",
                                 EightByEight(),
                                 {{Act::ExportSum, {}},
                                  {Act::Paste, Dec("19435.55")},
                                  {Act::Subtract, {}},
                                  {Act::Paste, Dec("86897.5")},
                                  {Act::Subtract, {}},
                                  {Act::Type, Dec("19435.55")},
                                  {Act::Subtract, {}},
                                  {Act::Type, Dec("86897.5")}},
                                 nullptr,
                                 std::nullopt,
                                 {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The window's own stop ----

// A trace with fractional values, which the window itself never makes (on whole counts every level
// the track bar writes is whole), keeps a cycle going: the after-draw step places the thumb by the
// whole bounds of the track bar while the level of a position takes the axis's fractional ones, so
// each rewrite of the field moves the thumb one more step. The window stops such a cycle itself.
TEST(TraceCycleGuard, StopsACycleThatDoesNotSettleAndKeepsItsState) {
  FakeDialogs dialogs;
  flim::SetErrorReportDialogs(&dialogs);
  TFLIMForm main{dialogs};
  TFtrace trace{main, dialogs};
  main.Ftrace = &trace;
  int redraws = 0;
  QObject::connect(trace.Chart1, &flim::Chart::afterDraw, [&] { ++redraws; });
  const auto settle = [&] {
    const int start = redraws;
    EXPECT_TRUE(flim::ProcessPendingRedraws(*trace.Chart1, 10000));
    return redraws - start;
  };
  const auto expectAgreement = [&] {
    const double axisMin = trace.Chart1->LeftMinimum();
    const double axisMax = trace.Chart1->LeftMaximum();
    EXPECT_EQ(main.bgLevel, flim::LevelOfPosition(axisMin, axisMax, trace.TrackBar1->Position()));
    EXPECT_EQ(trace.Edit3->Text().toStdString(), flim::RealToText(main.bgLevel).toStdString());
    EXPECT_EQ(trace.Chart1->Series(0).At(0).y, main.bgLevel) << "the line at the field's level";
  };

  flim::test::SdtFixture ramp =
      flim::test::ImageFixture(1, 1, 51, [](int, int c) { return static_cast<std::uint16_t>(100 * c); });
  dialogs.Accept(QString::fromStdString(flim::test::WriteSdt(ramp, "ramp.sdt")));
  main.Button1Click();
  main.selectionMask[0] = 1;
  QTest::mouseClick(main.BitBtn8, Qt::LeftButton);
  settle();
  main.bgLevel = -0.5;
  QTest::mouseClick(trace.Button1, Qt::LeftButton);
  settle();
  ASSERT_EQ(main.sumTrace.back(), 5000.5);

  trace.TrackBar1->setSliderPosition(4000);
  const int taken = settle();
  EXPECT_GT(taken, 60) << "the cycle ran on until the stop";
  EXPECT_LE(taken, 66) << "and stopped after a generous number of redraws";
  EXPECT_LT(trace.TrackBar1->Position(), 4000 - 60);
  expectAgreement();
  const int position = trace.TrackBar1->Position();
  QCoreApplication::processEvents();
  EXPECT_FALSE(trace.Chart1->RedrawPending()) << "nothing asks for another redraw";
  EXPECT_EQ(trace.TrackBar1->Position(), position);

  // The next action runs the after-draw step again; its subtraction makes the trace whole.
  QTest::mouseClick(trace.Button1, Qt::LeftButton);
  EXPECT_LE(settle(), redrawBound);
  EXPECT_EQ(trace.Edit3->Text().toStdString(), "0");
  EXPECT_EQ(main.bgLevel, 0);
  expectAgreement();
  EXPECT_TRUE(dialogs.boxes.empty());
  flim::SetErrorReportDialogs(nullptr);
}

// ---- Seeded random sessions ----

using Random = flim::test::SeededRandom;

std::uint16_t RandomCount(Random &random, int style, std::uint16_t flat) {
  switch (style) {
  case 0:
    return static_cast<std::uint16_t>(random.Below(65536));
  case 1:
    return static_cast<std::uint16_t>(random.Below(10));
  case 2:
    return random.OneIn(2) ? 0 : 65535;
  case 3:
    return static_cast<std::uint16_t>(random.Below(3000));
  default:
    return flat;
  }
}

Sample RandomSample(Random &random) {
  static const int widths[] = {1, 1, 2, 3, 4, 8};
  Sample sample;
  sample.width = widths[random.Below(6)];
  sample.channels = 1 + random.Below(8);
  const int pixels = sample.width * sample.width;
  const int style = random.Below(5);
  const auto flat = static_cast<std::uint16_t>(random.Below(65536));
  for (int i = 0; i < pixels * sample.channels; ++i)
    sample.counts.push_back(RandomCount(random, style, flat));
  if (random.OneIn(3))
    for (int p = 0; p < pixels; ++p)
      sample.selected.push_back(random.OneIn(2) ? 1 : 0);
  sample.divisor = static_cast<std::int16_t>(1 + random.Below(8));
  return sample;
}

// A level text for a trace spanning low ... high: mostly a number near it or beyond it, with or
// without a fraction, sometimes with an exponent or far outside, sometimes one the conversion refuses.
QString RandomLevelText(Random &random, double low, double high) {
  static const char *const refused[] = {"abc", "-", "", "1e", "+", "1.2.3", "1 000", "--5", "e3", "12a"};
  static const char *const extreme[] = {"1e9", "-1e9", "99999999999", "-2E3", "1e-3", "0", "-0.5", "1E15"};
  switch (random.Below(10)) {
  case 0:
    return Dec(refused[random.Below(10)]);
  case 1:
    return Dec(extreme[random.Below(8)]);
  default: {
    const double span = std::max(high - low, 10.0);
    const double value = low + (random.Unit() * 2 - 0.5) * span;
    const int decimals = random.Below(4);
    return Dec(QString::number(decimals == 0 ? std::trunc(value) : value, 'f', decimals));
  }
  }
}

std::vector<Step> RandomSteps(Random &random, const std::vector<double> &trace) {
  const auto [low, high] = std::minmax_element(trace.begin(), trace.end());
  std::vector<Step> steps;
  const int count = 3 + random.Below(6);
  bool shown = true;
  for (int i = 0; i < count; ++i) {
    if (!shown) {
      steps.push_back({Act::ExportSum, {}});
      shown = true;
      continue;
    }
    // Weighted towards the cheap actions: a show, a close or a switch of the axis costs a few
    // times what a key does.
    switch (random.Below(16)) {
    case 0:
    case 1:
    case 2:
    case 3:
      steps.push_back({random.OneIn(2) ? Act::Type : Act::Paste, RandomLevelText(random, *low, *high)});
      break;
    case 4:
      steps.push_back({Act::Backspace, {}});
      break;
    case 5:
    case 6:
    case 7:
      steps.push_back({Act::ThumbStep, {}, random.OneIn(2) ? -1 - random.Below(2) : 1 + random.Below(2)});
      break;
    case 8:
    case 9:
      steps.push_back({Act::ThumbDrag, {}, static_cast<int>(*low + random.Unit() * (*high - *low + 1))});
      break;
    case 10:
    case 11:
    case 12:
      steps.push_back({Act::Subtract, {}});
      break;
    case 13:
      steps.push_back({Act::ExportSum, {}});
      break;
    case 14:
      steps.push_back({Act::Hide, {}});
      shown = false;
      break;
    default:
      steps.push_back({Act::LogSwitch, {}});
      break;
    }
  }
  return steps;
}

// Sessions run in shards, so that ctest spreads them over its jobs. Each shard hands one workbench
// from session to session, as a user goes on to the next sample; FLIM_TRACE_SEED chooses other
// sessions and FLIM_TRACE_SESSIONS how many a shard runs.
constexpr int shards = 12;

class TraceCycleSessions : public testing::TestWithParam<int> {};

TEST_P(TraceCycleSessions, SettleAndAgree) {
  const std::uint32_t sessions = flim::test::EnvNumber("FLIM_TRACE_SESSIONS", 200);
  const std::uint32_t first =
      flim::test::EnvNumber("FLIM_TRACE_SEED", 20250611) + static_cast<std::uint32_t>(GetParam()) * sessions;
  Workbench bench;
  for (std::uint32_t i = 0; i < sessions && !HasFailure(); ++i) {
    const std::uint32_t seed = first + i;
    Random random(seed);
    bench.Load("session seed " + std::to_string(seed) + ", the " + std::to_string(i + 1) +
                   "th on its workbench (FLIM_TRACE_SEED=" + std::to_string(first) +
                   " FLIM_TRACE_SESSIONS=" + std::to_string(i + 1) + " runs it last in shard 0)",
               RandomSample(random));
    if (!HasFailure() && bench.Do({Act::ExportSum, {}}))
      bench.Run(RandomSteps(random, bench.main().sumTrace));
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, TraceCycleSessions, testing::Range(0, shards));

} // namespace
