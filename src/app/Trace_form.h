#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QShowEvent;
class TFLIMForm;

namespace flim {
class Chart;
class Edit;
class FileDialog;
class IDialogs;
class TrackBar;
class TrackBarScale;
} // namespace flim

// The trace window: the summed decay of the selection on a chart with a line at the background
// level, chosen on the track bar beside the chart or typed into the level field. It reads and writes
// the workbench state of the main window directly.
class TFtrace : public QWidget {
  Q_OBJECT
public:
  TFtrace(TFLIMForm &main, flim::IDialogs &dialogs, QWidget *parent = nullptr);
  ~TFtrace() override;

  void FormShow();
  void Edit3Change();
  void TrackBar1Change();
  void Chart1AfterDraw();
  void Chart1DblClick();
  void Button1Click();
  void Button2Click();

  // Controls, named as in the layout (each also carries its name as objectName).
  flim::Chart *Chart1 = nullptr;
  flim::TrackBar *TrackBar1 = nullptr;
  // The levels of the track bar's ticks, beside them over the chart's right margin.
  flim::TrackBarScale *TrackBar1Scale = nullptr;
  QLabel *Label1 = nullptr;
  flim::Edit *Edit3 = nullptr;
  QPushButton *Button1 = nullptr;
  QPushButton *Button2 = nullptr;
  QPushButton *BitBtn1 = nullptr;
  // Shown while the trace dips below 0: the file keeps 0 for those values.
  QLabel *NegativeNote = nullptr;
  std::unique_ptr<flim::FileDialog> SaveDialog1;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void BuildLayout();
  void SetToolTips();
  void ConnectHandlers();
  int ChannelCount() const;
  void FillTrace();
  double LineLevel(double level) const;
  void FillLevelLine();
  void ShowLevel(double level);
  void AfterDraw();

  TFLIMForm &main_;
  flim::IDialogs &dialogs_;
  // Where the level line is drawn: the level the field shows (a typed one kept within the axis, one
  // beyond the trace's values at whole counts), so that the line follows the track bar and the typing
  // at once; bgLevel itself is written only by the after-draw step and the two commands that reset it.
  double lineLevel_ = 0;
  std::optional<double> drawnLevel_;
  // The range of the trace's values as the chart was last given them.
  double traceLow_ = 0;
  double traceHigh_ = 0;
  // Set while the window writes a level into the field, which draws the line at that level as it is.
  bool showingLevel_ = false;
  // Set while the after-draw step moves the track bar, as against the user moving the thumb.
  bool placingThumb_ = false;
  // Redraws in a row whose after-draw step asked for another one.
  int chainedRedraws_ = 0;
  // The level text whose conversion error was last reported, so that redraws do not repeat the box.
  std::optional<QString> refusedText_;
};
