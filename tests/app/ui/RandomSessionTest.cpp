#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "platform/Chart.h"
#include "platform/DrawGrid.h"
#include "platform/Edit.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"
#include "platform/TrackBar.h"
#include "support/ui/FakeDialogs.h"
#include "support/ui/SeededRandom.h"
#include "support/ui/SessionFiles.h"
#include "support/ui/WorkbenchChecks.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A user who tries everything, in a random order fixed by a seed: Loads answered with sets of several
// sizes, broken files, pipes and cancels; clicks, drags and keys on the grid; every pop-up item, check
// box and radio button; "Select" with random portions and "UnSelect"; every export with random dialog
// answers; the trace window's track bar, level field, "Subtract BG" and save; double clicks on both
// charts; typing hostile texts into every field; the trace window hidden and shown again. After every
// action the rules of WorkbenchChecks must hold.
//
// FLIM_SESSION_ACTIONS sets the actions per shard and FLIM_SESSION_SEED the first shard's seed (the
// soak runs many more with a new seed each time); a failure names the seed and the actions before it.
namespace {

using flim::test::EnvNumber;
using flim::test::FakeDialogs;
using flim::test::SessionFile;
using flim::test::SessionFiles;
using Random = flim::test::SeededRandom;

constexpr int shards = 6;
constexpr std::uint32_t defaultActions = 800;
constexpr std::uint32_t defaultSeed = 20260101;
constexpr std::size_t loggedActions = 40;

// Drops the offscreen platform's notes on raising and grabbing, which the session would print by the
// thousand.
void QuietPlatform(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (!message.contains("This plugin does not support"))
    qt_message_output(type, context, message);
}

QString OtherDecimalSeparator() {
  return flim::DecimalSeparator() == '.' ? "," : ".";
}

// Texts a hostile user types: empty, spaces, a lone sign, letters, thousands separators, the other
// decimal separator, numbers beyond a real, "nan", 400 digits, control characters, and plain numbers.
QString HostileText(Random &random) {
  const QString dec = flim::DecimalSeparator();
  switch (random.Below(16)) {
  case 0:
    return "";
  case 1:
    return "   ";
  case 2:
    return random.OneIn(2) ? "-" : "+";
  case 3:
    return "abc";
  case 4:
    return "1,000" + dec + "5";
  case 5:
    return "0" + OtherDecimalSeparator() + "5";
  case 6:
    return random.OneIn(2) ? "1e400" : "-1e400";
  case 7:
    return random.OneIn(2) ? "nan" : "inf";
  case 8:
    return QString(400, '9');
  case 9:
    return QString("1\t2") + QChar(1) + QChar(0x1b) + QChar(0x7f);
  case 10:
    return " 12 ";
  case 11:
    return "1e-400";
  default:
    return QString::number(random.Unit() * 1.2, 'f', random.Below(4)).replace('.', dec);
  }
}

class Session {
public:
  explicit Session(std::uint32_t seed)
      : seed_(seed), random_(seed), previousHandler_(qInstallMessageHandler(QuietPlatform)) {
    flim::SetErrorReportDialogs(&dialogs_);
    form_.Ftrace = &trace_;
    form_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }
  ~Session() {
    trace_.hide();
    flim::SetErrorReportDialogs(nullptr);
    qInstallMessageHandler(previousHandler_);
  }

  // Runs actions until one breaks a rule; answers whether all held.
  bool Run(std::uint32_t actions) {
    for (std::uint32_t i = 0; i < actions; ++i) {
      Act();
      dialogs_.answers.clear(); // a dialog the action did not open leaves no answer for the next
      const std::vector<std::string> broken = checks_.AfterAction();
      if (testing::Test::HasFailure() || !broken.empty()) {
        for (const std::string &rule : broken)
          ADD_FAILURE() << rule;
        ADD_FAILURE() << "after action " << i + 1 << " of the session of seed " << seed_
                      << " (FLIM_SESSION_SEED=" << seed_
                      << " runs it as shard 0); its last actions:" << Log();
        return false;
      }
    }
    return true;
  }

private:
  using Action = void (Session::*)();
  struct Choice {
    int weight;
    Action action;
  };

  void Act() {
    static const std::vector<Choice> choices{
        {6, &Session::LoadSample},   {3, &Session::LoadReference},    {3, &Session::LoadBackground},
        {14, &Session::ClickCell},   {4, &Session::DragOnGrid},       {6, &Session::ArrowKey},
        {8, &Session::PopupItem},    {4, &Session::CheckOption},      {5, &Session::Select},
        {3, &Session::UnSelect},     {5, &Session::Export},           {4, &Session::ExportSumPix},
        {6, &Session::MoveTrackBar}, {8, &Session::TypeText},         {3, &Session::SubtractBg},
        {2, &Session::SaveTrace},    {3, &Session::DoubleClickChart}, {2, &Session::HideTrace},
    };
    static const int total = [] {
      int sum = 0;
      for (const Choice &c : choices)
        sum += c.weight;
      return sum;
    }();
    int pick = random_.Below(total);
    for (const Choice &c : choices) {
      if (pick < c.weight) {
        (this->*c.action)();
        return;
      }
      pick -= c.weight;
    }
  }

  void Note(const std::string &what) {
    log_.push_back(what);
    if (log_.size() > loggedActions)
      log_.pop_front();
  }
  std::string Log() const {
    std::string text;
    for (const std::string &line : log_)
      text += "\n  " + line;
    return text;
  }

  // The open dialog's answer: mostly a set, sometimes a path the Loads refuse, sometimes a cancel.
  void AnswerOpen(const char *load) {
    if (random_.OneIn(6)) {
      dialogs_.Cancel();
      return Note(std::string(load) + ", cancelled");
    }
    const SessionFile &file = random_.OneIn(4) ? random_.Of(files_.refused) : random_.Of(files_.sets);
    dialogs_.Accept(QString::fromStdString(file.path));
    Note(std::string(load) + " of " + file.what);
  }

  // The save dialog's answer: a file that can be written or one that cannot, with any filter, or a cancel.
  void AnswerSave(const std::string &command) {
    if (random_.OneIn(5)) {
      dialogs_.Cancel();
      return Note(command + ", cancelled");
    }
    const SessionFile &file = random_.OneIn(3) ? random_.Of(files_.unwritable) : random_.Of(files_.targets);
    const int filter = 1 + random_.Below(4);
    dialogs_.Accept(QString::fromStdString(file.path), filter);
    Note(command + " to " + file.what + " with filter " + std::to_string(filter));
  }

  void Click(QAbstractButton *button, const std::string &what) {
    Note("click " + what + (button->isEnabled() && button->isVisible() ? "" : " (not enabled)"));
    QTest::mouseClick(button, Qt::LeftButton);
  }

  void LoadSample() {
    AnswerOpen("sample Load");
    QTest::mouseClick(form_.Button1, Qt::LeftButton);
  }
  void LoadReference() {
    AnswerOpen(form_.Button2->isEnabled() ? "reference Load" : "reference Load (not enabled)");
    QTest::mouseClick(form_.Button2, Qt::LeftButton);
  }
  void LoadBackground() {
    AnswerOpen(form_.Button3->isEnabled() ? "background Load" : "background Load (not enabled)");
    QTest::mouseClick(form_.Button3, Qt::LeftButton);
  }

  // A point on the grid's viewport: the centre of a random cell when it is in view, else anywhere.
  QPoint GridPoint(int &column, int &row) {
    flim::DrawGrid &grid = *form_.DGImage;
    column = random_.Below(grid.ColCount());
    row = random_.Below(grid.RowCount());
    const QPoint centre = grid.CellRect(column, row).center();
    if (grid.viewport()->rect().contains(centre))
      return centre;
    const QRect view = grid.viewport()->rect();
    return {random_.Below(view.width()), random_.Below(view.height())};
  }

  void ClickCell() {
    int column = 0;
    int row = 0;
    const QPoint at = GridPoint(column, row);
    const bool shift = random_.OneIn(6);
    Note(std::string(shift ? "shift-click" : "click") + " on the grid at (" + std::to_string(at.x()) + ", " +
         std::to_string(at.y()) + "), cell (" + std::to_string(column) + ", " + std::to_string(row) + ")");
    QTest::mouseClick(form_.DGImage->viewport(), Qt::LeftButton,
                      shift ? Qt::ShiftModifier : Qt::KeyboardModifiers(), at);
  }

  void DragOnGrid() {
    int column = 0;
    int row = 0;
    const QPoint from = GridPoint(column, row);
    const QPoint to = GridPoint(column, row);
    Note("drag on the grid from (" + std::to_string(from.x()) + ", " + std::to_string(from.y()) + ") to (" +
         std::to_string(to.x()) + ", " + std::to_string(to.y()) + ")");
    QWidget *viewport = form_.DGImage->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
      QTest::mouseMove(viewport, from + (to - from) * i / 4);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
  }

  void ArrowKey() {
    static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    static const char *const names[] = {"left", "right", "up", "down"};
    const int k = random_.Below(4);
    Note(std::string("arrow ") + names[k] + " on the grid");
    QTest::keyClick(form_.DGImage, keys[k]);
  }

  void PopupItem() {
    const std::vector<QAction *> items{form_.mSample,  form_.mRef,        form_.mBackg,
                                       form_.mMaxCnt,  form_.mIntegr,     form_.mZoomIn,
                                       form_.mZoomOut, form_.mZoomNormal, form_.mZoomFit};
    QAction *item = random_.Of(items);
    if (random_.OneIn(8)) {
      // Opened and closed by the user as well, which adds the window's items and takes them away again.
      Note("pop-up menu opened and closed");
      QTest::mouseClick(form_.DGImage->viewport(), Qt::RightButton, {}, QPoint(5, 5));
      form_.PopupMenu1->close();
      return;
    }
    Note("pop-up item \"" + item->text().toStdString() + "\"" + (item->isEnabled() ? "" : " (not enabled)"));
    item->trigger();
  }

  void CheckOption() {
    const std::vector<QAbstractButton *> options{form_.CBConv, form_.CBBackg, form_.RBScat, form_.RBRef};
    QAbstractButton *option = random_.Of(options);
    Click(option, option->text().toStdString());
  }

  void Select() {
    const QString portion = HostileText(random_);
    form_.EdPortion->setText(portion);
    Click(form_.BitBtn6, "Select with the portion '" + portion.toStdString() + "'");
  }
  void UnSelect() { Click(form_.BitBtn7, "UnSelect"); }

  void Export() {
    const std::vector<std::pair<QPushButton *, const char *>> commands{{form_.BitBtn1, "Save"},
                                                                       {form_.BitBtn3, "ExportPixels"},
                                                                       {form_.BitBtn4, "ExportRef"},
                                                                       {form_.BitBtn5, "ExportBG"}};
    const auto &[button, name] = random_.Of(commands);
    if (button == form_.BitBtn1 && random_.OneIn(2))
      form_.Edit2->setText(HostileText(random_)); // the reference lifetime that Save checks
    AnswerSave(std::string(name) + (button->isEnabled() ? "" : " (not enabled)"));
    QTest::mouseClick(button, Qt::LeftButton);
  }

  void ExportSumPix() { Click(form_.BitBtn8, "ExportSumPix"); }

  void MoveTrackBar() {
    if (!trace_.isVisible())
      return Note("track bar not in view");
    flim::TrackBar &bar = *trace_.TrackBar1;
    if (random_.OneIn(3)) {
      const int span = bar.Maximum() - bar.Minimum();
      const int to = bar.Minimum() + static_cast<int>(random_.Unit() * (span + 1.0));
      Note("thumb dragged to " + std::to_string(to));
      bar.setSliderPosition(to);
      return;
    }
    static const Qt::Key keys[] = {Qt::Key_Up,       Qt::Key_Down, Qt::Key_PageUp,
                                   Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    static const char *const names[] = {"up", "down", "page up", "page down", "home", "end"};
    const int k = random_.Below(6);
    Note(std::string("track bar key ") + names[k]);
    QTest::keyClick(&bar, keys[k]);
  }

  void TypeText() {
    std::vector<std::pair<QLineEdit *, const char *>> fields{
        {form_.EdName, "EdName"},     {form_.Edit1, "Edit1"},      {form_.EdRefName, "EdRefName"},
        {form_.Edit2, "Edit2"},       {form_.Edit3, "main Edit3"}, {form_.EdPortion, "EdPortion"},
        {trace_.Edit3, "trace Edit3"}};
    std::erase_if(fields, [](const auto &f) { return !f.first->isVisible() || !f.first->isEnabled(); });
    if (fields.empty())
      return Note("no field to type in");
    const auto &[field, name] = random_.Of(fields);
    const QString text = field == trace_.Edit3 && random_.OneIn(2) ? LevelText() : HostileText(random_);
    field->selectAll();
    if (text.isEmpty() || random_.OneIn(3)) {
      Note(std::string("paste '") + text.toStdString() + "' into " + name);
      field->insert(text);
      if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
      return;
    }
    Note(std::string("type '") + text.toStdString() + "' into " + name);
    for (const QChar c : text) {
      if (c.isPrint())
        QTest::keyClicks(field, QString(c));
      else
        field->insert(QString(c));
    }
  }

  // A level near the summed trace's values or beyond them, whole or not.
  QString LevelText() {
    double high = 10;
    for (const double v : form_.sumTrace)
      high = std::max(high, std::abs(v));
    const double level = (random_.Unit() * 3 - 1) * high;
    return QString::number(random_.OneIn(2) ? std::trunc(level) : level, 'f', random_.Below(3))
        .replace('.', flim::DecimalSeparator());
  }

  void SubtractBg() {
    if (!trace_.isVisible())
      return Note("Subtract BG not in view");
    Click(trace_.Button1, "Subtract BG");
  }

  void SaveTrace() {
    if (!trace_.isVisible())
      return Note("Save to file not in view");
    AnswerSave("Save to file");
    QTest::mouseClick(trace_.Button2, Qt::LeftButton);
  }

  void DoubleClickChart() {
    const bool onTrace = trace_.isVisible() && random_.OneIn(2);
    flim::Chart *chart = onTrace ? trace_.Chart1 : form_.Chart1;
    Note(onTrace ? "double click on the trace chart" : "double click on the preview chart");
    QTest::mouseDClick(chart->viewport(), Qt::LeftButton, {}, chart->viewport()->rect().center());
  }

  void HideTrace() {
    if (!trace_.isVisible())
      return Note("trace window already hidden");
    Click(trace_.BitBtn1, "Close of the trace window");
  }

  std::uint32_t seed_;
  Random random_;
  QtMessageHandler previousHandler_;
  SessionFiles files_;
  FakeDialogs dialogs_;
  TFLIMForm form_{dialogs_};
  TFtrace trace_{form_, dialogs_};
  flim::test::WorkbenchChecks checks_{form_, trace_, dialogs_};
  std::deque<std::string> log_;
};

class RandomSession : public testing::TestWithParam<int> {};

TEST_P(RandomSession, KeepsEveryRuleAfterEveryAction) {
  const std::uint32_t actions = EnvNumber("FLIM_SESSION_ACTIONS", defaultActions);
  const std::uint32_t seed =
      EnvNumber("FLIM_SESSION_SEED", defaultSeed) + static_cast<std::uint32_t>(GetParam());
  std::printf("random session: FLIM_SESSION_SEED=%u FLIM_SESSION_ACTIONS=%u\n", seed, actions);
  Session session(seed);
  EXPECT_TRUE(session.Run(actions));
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomSession, testing::Range(0, shards));

} // namespace
