#pragma once

#include <QWidget>

#include <memory>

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
} // namespace flim

// The trace window: the summed decay of the selection on a chart with a line at the background
// level, chosen on the track bar beside the chart or typed into the level field.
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
  QLabel *Label1 = nullptr;
  flim::Edit *Edit3 = nullptr;
  QPushButton *Button1 = nullptr;
  QPushButton *Button2 = nullptr;
  QPushButton *BitBtn1 = nullptr;
  std::unique_ptr<flim::FileDialog> SaveDialog1;

private:
  TFLIMForm &main_;
  flim::IDialogs &dialogs_;
};
