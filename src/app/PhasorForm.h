#pragma once

#include "workbench/Lifetimes.h"

#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFLIMForm;

namespace flim {
class FileDialog;
class PhasorPlot;
} // namespace flim

// The phasor window: the sample's pixels as a density on the phasor plot with up to four cursors, the
// options of the analysis and its calibration, and the cursors' pixels as the selection. It works on
// the main window's workbench (the one selection of both windows) and follows its changes.
class TPhasorForm : public QWidget {
  Q_OBJECT
public:
  explicit TPhasorForm(TFLIMForm &main);
  ~TPhasorForm() override;

  // Handlers, named after their controls.
  void OptionsChanged();
  void CursorFieldsChanged(int i);
  void PlotCursorMoved(int i);
  void BtnPhasorSelectClick();
  void BtnExportPhasorsClick();
  void BtnCopyOptionsClick();
  void BtnSavePlotClick();
  void RangeChanged();
  void BtnRangeAutoClick();

  // Shows what the workbench holds now: the points, calibration, warnings, cursors and counts.
  void ShowLifetimes();
  void ShowSelection();

  flim::PhasorPlot *Plot = nullptr;
  QLineEdit *EdHarmonic = nullptr;
  QComboBox *CbFrequency = nullptr;
  QLineEdit *EdFrequency = nullptr;
  QLineEdit *EdBin = nullptr;
  QLineEdit *EdMinPhotons = nullptr;
  QLabel *LCalibration = nullptr;
  QLabel *LWarnings = nullptr;
  std::array<QCheckBox *, flim::CursorCount> CbCursor{};
  std::array<QLineEdit *, flim::CursorCount> EdCursorG{};
  std::array<QLineEdit *, flim::CursorCount> EdCursorS{};
  std::array<QLineEdit *, flim::CursorCount> EdCursorR{};
  std::array<QLabel *, flim::CursorCount> LCursorCount{};
  QLineEdit *EdRangeMin = nullptr;
  QLineEdit *EdRangeMax = nullptr;
  QPushButton *BtnRangeAuto = nullptr;
  QLabel *LSelection = nullptr;
  QPushButton *BtnPhasorSelect = nullptr;
  QPushButton *BtnExportPhasors = nullptr;
  QPushButton *BtnCopyOptions = nullptr;
  QPushButton *BtnSavePlot = nullptr;
  std::unique_ptr<flim::FileDialog> SaveDialog;
  std::unique_ptr<flim::FileDialog> PlotDialog;

private:
  void BuildLayout();
  QWidget *BuildOptions();
  QWidget *BuildCursors();
  QWidget *BuildButtons();
  void Connect();
  void ShowCursors();

  TFLIMForm &main_;
  int listener_ = -1;
};
