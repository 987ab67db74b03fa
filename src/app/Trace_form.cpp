#include "app/Trace_form.h"

#include "app/FLIMForm.h"
#include "app/LocalFiles.h"
#include "export/Writers.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/Edit.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"
#include "platform/TrackBar.h"
#include "trace/SumTrace.h"
#include "workbench/Messages.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Offering the MATLAB form as the second type, as the main window's export dialogs do, makes the
// save command's filter index 2 reachable.
const char *const saveFilter = "TXT File|*.txt|M file|*.m|All File|*.*";

// With the level line drawn by LineLevel every cycle ends within a few redraws. Should some state escape
// that rule (a trace with fractional values, which the window never makes, is one), a cycle that goes on
// rewriting the field stops all the same: after this many redraws in a row that each asked for the next,
// the next one leaves the track bar, the field and the level as they are and asks for no more.
constexpr int maxChainedRedraws = 64;

// The strip of the track bar's numbers, left of the bar.
constexpr int ScaleWidth = 48;

template <typename Control>
Control *Make(QWidget *parent, const char *name, int left, int top, int width, int height) {
  auto *control = new Control(parent);
  control->setObjectName(name);
  control->setGeometry(left, top, width, height);
  return control;
}

} // namespace

TFtrace::TFtrace(TFLIMForm &main, flim::IDialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), main_(main), dialogs_(dialogs) {
  // Closing the main window ends the program even while this one is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildLayout();
  ConnectHandlers();
}

TFtrace::~TFtrace() = default;

void TFtrace::BuildLayout() {
  setObjectName("Ftrace");
  setWindowTitle("Ftrace");
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  move(272, 110);
  resize(863, 623); // the client area of an 871 x 650 window

  Chart1 = Make<flim::Chart>(this, "Chart1", 8, 8, 809, 537);
  // the right margin leaves room for the numbers of the track bar's scale
  Chart1->chart()->setMargins(QMargins(4, 2, 1 + ScaleWidth - 3, 4));
  Chart1->SetLabelFormats("%.10g", "%.10g");
  Chart1->SetAxisTitles("Time (ns)", "Counts");

  TrackBar1 = Make<flim::TrackBar>(this, "TrackBar1", 820, 8, 36, 506);
  TrackBar1->SetMinimum(0);
  TrackBar1->SetMaximum(10);
  TrackBar1->SetPosition(1);
  TrackBar1->SetFrequency(1);
  TrackBar1Scale = new flim::TrackBarScale(*TrackBar1, ScaleWidth, [this](int position) {
    const double level = flim::LevelOfPosition(Chart1->LeftMinimum(), Chart1->LeftMaximum(), position);
    return std::abs(level) >= 100 ? QLocale().toString(level, 'f', 0) : QLocale().toString(level, 'g', 3);
  });
  TrackBar1Scale->setObjectName("TrackBar1Scale");

  Label1 = Make<QLabel>(this, "Label1", 16, 564, 39, 13);
  Label1->setText("BgLevel");
  Label1->resize(std::max(39, Label1->sizeHint().width()), 13); // the desktop's font may be wider
  Edit3 = Make<flim::Edit>(this, "Edit3", 64, 560, 121, 21);
  Edit3->SetText("0");
  Button1 = Make<QPushButton>(this, "Button1", 200, 560, 75, 25);
  Button1->setText("Subtract BG");
  Button2 = Make<QPushButton>(this, "Button2", 304, 560, 75, 25);
  Button2->setText("Save to file");
  BitBtn1 = Make<QPushButton>(this, "BitBtn1", 776, 560, 75, 25);
  BitBtn1->setText("&Close");
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  NegativeNote = Make<QLabel>(this, "NegativeNote", 392, 564, 370, 13);
  NegativeNote->setText("Values below 0 are saved as 0");
  NegativeNote->setVisible(false);
  SaveDialog1 = std::make_unique<flim::FileDialog>(dialogs_, flim::FileDialog::Kind::Save, saveFilter);
  SaveDialog1->setFolderKey("trace");
  SetToolTips();

  setTabOrder(Chart1, TrackBar1);
  setTabOrder(TrackBar1, Edit3);
  setTabOrder(Edit3, Button1);
  setTabOrder(Button1, BitBtn1);
  setTabOrder(BitBtn1, Button2);
}

void TFtrace::SetToolTips() {
  const QString negative =
      "After \"Subtract BG\" the trace may dip below 0; \"Save to file\" writes 0 for those "
      "values";
  const std::pair<QWidget *, QString> tips[] = {
      {Chart1, "The summed decay of the selected pixels (green) over time in ns, and the background level "
               "(red); double click for a logarithmic axis.\n" +
                   negative},
      {TrackBar1, "Drag to choose the background level: the top is the chart's highest value, the bottom its "
                  "lowest"},
      {TrackBar1Scale, "The background level, in counts, of each tick of the track bar beside"},
      {Label1, "The background level, in counts"},
      {Edit3, "The background level, in counts: a number with your decimal separator"},
      {Button1, "Subtract the background level from the summed decay"},
      {Button2, "Add the summed decay to a file, one value per line (M file: MATLAB vector); " + negative},
      {BitBtn1, "Close this window (Alt+C); the sum stays until the next \"ExportSumPix\""},
      {NegativeNote, negative},
  };
  for (const auto &[control, tip] : tips)
    control->setToolTip(tip);
}

void TFtrace::ConnectHandlers() {
  flim::Connect(Edit3, &flim::Edit::changed, this, [this] { Edit3Change(); });
  flim::Connect(TrackBar1, &flim::TrackBar::changed, this, [this] { TrackBar1Change(); });
  flim::Connect(Chart1, &flim::Chart::afterDraw, this, [this] { AfterDraw(); });
  flim::Connect(Chart1, &flim::Chart::doubleClicked, this, [this] { Chart1DblClick(); });
  flim::Connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  flim::Connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  flim::Connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
}

void TFtrace::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A window restored by the desktop has not been hidden by the program: only a real show rebuilds.
  if (!event->spontaneous())
    flim::RunHandler([this] { FormShow(); });
}

int TFtrace::ChannelCount() const {
  const int channels = std::max<int>(main_.sampleSet ? main_.sampleSet->channelCount() : 0, 0);
  return std::min(channels, static_cast<int>(main_.sumTrace.size()));
}

void TFtrace::FillTrace() {
  flim::ChartSeries &trace = Chart1->Series(1);
  trace.Clear();
  const double width = main_.sampleSet ? main_.sampleSet->channelWidth() : 0;
  traceLow_ = std::numeric_limits<double>::infinity();
  traceHigh_ = -traceLow_;
  for (int j = 0; j < ChannelCount(); ++j) {
    const double value = main_.sumTrace[static_cast<std::size_t>(j)];
    trace.AddXY(j * width, value, "x");
    if (std::isfinite(value)) {
      traceLow_ = std::min(traceLow_, value);
      traceHigh_ = std::max(traceHigh_, value);
    }
  }
  NegativeNote->setVisible(traceLow_ < 0);
}

// Within the trace's values the line cannot move the axis and stands exactly at the level. Beyond
// them it is a bound of the axis, and a fractional bound would make the level of every track-bar
// position fractional: each rewrite of the field would then move the line, the axis and the level
// again, a part of a count per redraw. There the line stands at the nearest whole count, so that
// with whole counts in the trace every axis bound, level and subtraction stays whole and a level
// written back from the track bar lands on its own position at the next redraw.
double TFtrace::LineLevel(double level) const {
  if (level >= traceLow_ && level <= traceHigh_)
    return level;
  return std::round(level);
}

void TFtrace::FillLevelLine() {
  flim::ChartSeries &line = Chart1->Series(0);
  line.Clear();
  const double width = main_.sampleSet ? main_.sampleSet->channelWidth() : 0;
  for (int j = 0; j < ChannelCount(); ++j)
    line.AddXY(j * width, lineLevel_, "Bg");
  drawnLevel_ = lineLevel_;
}

// Puts a level into the field; the line moves there too, also when the field already read its text.
void TFtrace::ShowLevel(double level) {
  lineLevel_ = LineLevel(level);
  const QString text = flim::RealToText(level);
  if (Edit3->Text() != text) {
    const QScopedValueRollback<bool> own(showingLevel_, true);
    Edit3->SetText(text);
  } else if (drawnLevel_ != lineLevel_) {
    FillLevelLine();
  }
}

void TFtrace::FormShow() {
  Chart1->FreeAllSeries();
  Chart1->AddSeries();
  Chart1->AddSeries();
  drawnLevel_.reset();
  FillTrace();
  ShowLevel(main_.bgLevel);
}

void TFtrace::Edit3Change() {
  if (Chart1->SeriesCount() < 2)
    return; // typed before the first show: the show step draws the line
  // A typed level moves the line at once, kept within the axis so that the line alone never widens it;
  // the after-draw step then turns the text into a whole track-bar position.
  double typed = 0;
  if (!showingLevel_ && flim::TextToReal(Edit3->Text(), flim::DecimalSeparator(), typed))
    lineLevel_ = LineLevel(std::clamp(typed, Chart1->LeftMinimum(), Chart1->LeftMaximum()));
  FillLevelLine();
}

void TFtrace::TrackBar1Change() {
  ShowLevel(flim::LevelOfPosition(Chart1->LeftMinimum(), Chart1->LeftMaximum(), TrackBar1->Position()));
  // The user's move always ends in a redraw, whose after-draw step sets bgLevel to the level of the
  // new position, also when the field already read that level's text and the line stood there.
  if (!placingThumb_)
    Chart1->RequestRedraw();
}

void TFtrace::Chart1AfterDraw() {
  const double axisMin = Chart1->LeftMinimum();
  const double axisMax = Chart1->LeftMaximum();
  flim::TrackBar &bar = *TrackBar1;
  if (static_cast<double>(bar.Maximum()) >= axisMax) {
    const double level = flim::TextToReal(Edit3->Text());
    bar.SetPosition(flim::Trunc(axisMax + axisMin - level));
    bar.SetMinimum(flim::Trunc(axisMin));
    bar.SetMaximum(flim::Trunc(axisMax));
  } else {
    bar.SetMinimum(flim::Trunc(axisMin));
    bar.SetMaximum(flim::Trunc(axisMax));
    const double level = flim::TextToReal(Edit3->Text());
    const std::int64_t ends = static_cast<std::int64_t>(bar.Maximum()) + bar.Minimum();
    bar.SetPosition(flim::Trunc(static_cast<double>(ends) - level));
  }
  bar.SetFrequency(flim::TickFrequency(bar.Minimum(), bar.Maximum()));
  main_.bgLevel = flim::LevelOfPosition(axisMin, axisMax, bar.Position());
  TrackBar1Scale->update();
}

// While a level text stays invalid every redraw meets its conversion error again; one report per text
// is enough, and it keeps the box from causing redraws that report it anew.
void TFtrace::AfterDraw() {
  if (chainedRedraws_ >= maxChainedRedraws) {
    chainedRedraws_ = 0;
    return;
  }
  const auto countChain =
      qScopeGuard([this] { chainedRedraws_ = Chart1->RedrawPending() ? chainedRedraws_ + 1 : 0; });
  try {
    const QScopedValueRollback<bool> placing(placingThumb_, true);
    Chart1AfterDraw();
    refusedText_.reset();
  } catch (const flim::PlatformError &) {
    const QString text = Edit3->Text();
    if (refusedText_ == text)
      return;
    refusedText_ = text;
    throw;
  }
}

void TFtrace::Chart1DblClick() {
  Chart1->SetLogarithmic(!Chart1->Logarithmic());
}

void TFtrace::Button1Click() {
  main_.SubtractLevelFromTrace();
  FillTrace();
  ShowLevel(main_.bgLevel);
}

void TFtrace::Button2Click() {
  SaveDialog1->setTitle("Export selected traces");
  if (!SaveDialog1->Execute())
    return;
  const auto channels = ChannelCount();
  const std::vector<double> values = flim::ValuesToSave(main_.sumTrace);
  const std::string name = flim::LocalPath(SaveDialog1->fileName());
  const flim::VectorForm form = flim::VectorFormOfFilter(SaveDialog1->filterIndex());
  // A trace that silently did not reach its file would be lost at the next sum: say so.
  const std::string target = flim::VectorExportTarget(name, form).path;
  if (const flim::Status written = flim::WriteVectorExport(name, form, values.data(), channels); !written) {
    dialogs_.ShowError(flim::WriteFailureBoxText(target, written.error()), flim::text::ErrorTitle);
    return;
  }
  // This window has no status line of its own; the main window's is where the other saves are told.
  main_.statusBar()->showMessage(flim::WrittenMessage(target,
                                                      "summed decay of " + flim::Counted(channels, "channel"),
                                                      flim::WriteKind::Appended),
                                 flim::MessageTime);
}
