#include "app/FLIMForm.h"

#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"
#include "view/ColourMap.h"
#include "view/Selection.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr flim::ColourValue PreviewColour = 0x0000FF;

// Cells beyond the viewed set's map (a set of another size than the grid, or the start grid after the
// sample map was rebuilt empty) show the grid's background: there is no pixel to show.
flim::ColourValue Entry(const flim::ColourMap *map, std::size_t index, flim::ColourValue outside) {
  return map && index < map->size() ? (*map)[index] : outside;
}

void ShowCurve(flim::ChartSeries &series, flim::CurveRef curve, int channels, double channelWidth) {
  series.Clear();
  if (!curve)
    return;
  const QString label = QStringLiteral("x"); // one shared text for thousands of points
  for (int i = 0; i < channels; ++i)
    series.AddXY(i * channelWidth, curve[i], label, PreviewColour);
}

void ApplyDisplayMode(TFLIMForm &form, int mode) {
  form.mMaxCnt->setChecked(mode == 0);
  form.mIntegr->setChecked(mode != 0);
  form.sampleSet->ComputeIntensity(mode);
  flim::RecolourSelection(form.selection(), *form.sampleSet);
  if (form.referenceColours) {
    form.referenceSet->ComputeIntensity(mode);
    form.referenceColours = flim::BuildColourMap(*form.referenceSet, nullptr);
  }
  if (form.backgroundColours) {
    form.backgroundSet->ComputeIntensity(mode);
    form.backgroundColours = flim::BuildColourMap(*form.backgroundSet, nullptr);
  }
  form.DGImage->Invalidate();
  form.LMaxInt->setText(QString::number(form.sampleSet->maxIntensity()));
}

} // namespace

void TFLIMForm::DGImageDrawCell(int column, int row, flim::CellCanvas &canvas) {
  const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(DGImage->ColCount()) +
                            static_cast<std::size_t>(column);
  const flim::ColourValue outside = canvas.BackgroundColour();
  flim::ColourValue colour = outside;
  // Each test overrides the one before, so of two checked items the later one decides.
  if (mBackg->isChecked())
    colour = backgroundSet->pixelCount() == 1
                 ? flim::UniformColour
                 : Entry(backgroundColours ? &*backgroundColours : nullptr, index, outside);
  if (mRef->isChecked())
    colour = referenceSet->pixelCount() == 1
                 ? flim::UniformColour
                 : Entry(referenceColours ? &*referenceColours : nullptr, index, outside);
  if (mSample->isChecked())
    colour = Entry(&sampleColours, index, outside);
  canvas.SetBrushColour(colour);
  canvas.FillCell();
}

void TFLIMForm::DGImageSelectCell(int column, int row, bool &) {
  flim::CurveRef curve;
  int channels = 0;
  double channelWidth = 0;
  if (mSample->isChecked()) {
    const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(DGImage->ColCount()) +
                              static_cast<std::size_t>(column);
    flim::TogglePixel(selection(), *sampleSet, index);
    curve = flim::CellCurve(*sampleSet, column, row, false);
    channels = sampleSet->channelCount();
    channelWidth = sampleSet->channelWidth();
    LNum->setText(QString::number(selectedCount));
  }
  // A cell outside a smaller reference or background set shows no curve: that set has none there.
  if (mRef->isChecked()) {
    curve = flim::CellCurve(*referenceSet, column, row, true);
    channels = referenceSet->channelCount();
    channelWidth = referenceSet->channelWidth();
  }
  if (mBackg->isChecked()) {
    curve = flim::CellCurve(*backgroundSet, column, row, true);
    channels = backgroundSet->channelCount();
    channelWidth = backgroundSet->channelWidth();
  }
  ShowCurve(Chart1->Series(0), curve, channels, channelWidth);
  LX->setText(QString::number(column));
  LY->setText(QString::number(row));
}

void TFLIMForm::mMaxCntClick() {
  ApplyDisplayMode(*this, 0);
}

void TFLIMForm::mIntegrClick() {
  ApplyDisplayMode(*this, 1);
}

void TFLIMForm::BitBtn6Click() {
  double portion = 0.7;
  try {
    portion = flim::TextToReal(EdPortion->text());
  } catch (const flim::PlatformError &) {
    dialogs().ShowError("Incorect portion. Default value 0.7 was used!!!", "Error!!!");
    portion = 0.7;
  }
  const long double threshold = flim::SelectThreshold(sampleSet->maxIntensity(), portion);
  flim::SelectAbove(selection(), *sampleSet, threshold);
  LNum->setText(QString::number(selectedCount));
  DGImage->Invalidate();
}

void TFLIMForm::BitBtn7Click() {
  sampleSet->ComputeIntensity(mMaxCnt->isChecked() ? 0 : 1);
  flim::ClearSelection(selection(), *sampleSet);
  LNum->setText("0");
  DGImage->Invalidate();
}
