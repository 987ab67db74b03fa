#include "app/FLIMForm.h"

#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"
#include "view/ColourMap.h"
#include "view/Selection.h"
#include "workbench/Messages.h"

#include <QAction>
#include <QChart>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <optional>

namespace {

constexpr flim::ColourValue PreviewColour = 0x0000FF;

// The set a click on a cell looks at: the shown one. A reference or background set of one curve
// stands for every cell.
struct ClickedSet {
  const CFlimImage *set;
  bool shareSingle;
};

ClickedSet ClickedSetOf(const TFLIMForm &form) {
  return {&form.Shown(), form.shownSet() != flim::ShownSet::Sample};
}

// The decay a click on a cell shows.
struct CellPreview {
  flim::CurveRef curve;
  int channels = 0;
  double channelWidth = 0;
};

CellPreview PreviewOf(const TFLIMForm &form, int column, int row) {
  const ClickedSet clicked = ClickedSetOf(form);
  // A cell outside a smaller reference or background set shows no curve: that set has none there.
  return {flim::CellCurve(*clicked.set, column, row, clicked.shareSingle), clicked.set->channelCount(),
          clicked.set->channelWidth()};
}

// The intensity of the pixel whose decay a click on the cell shows, if the set has one there.
std::optional<std::int32_t> CellIntensity(const ClickedSet &clicked, int column, int row) {
  const CFlimImage &set = *clicked.set;
  std::size_t pixel = 0;
  if (!(clicked.shareSingle && set.pixelCount() == 1)) {
    if (column >= set.width() || row >= set.height())
      return std::nullopt;
    pixel = static_cast<std::size_t>(row) * static_cast<std::size_t>(set.width()) +
            static_cast<std::size_t>(column);
  }
  if (!set.intensity() || pixel >= set.intensitySize())
    return std::nullopt;
  return set.intensity()[pixel];
}

void ShowCurve(flim::ChartSeries &series, const CellPreview &preview) {
  series.Clear();
  if (!preview.curve)
    return;
  const QString label = QStringLiteral("x"); // one shared text for thousands of points
  for (int i = 0; i < preview.channels; ++i)
    series.AddXY(i * preview.channelWidth, preview.curve[i], label, PreviewColour);
}

std::size_t CellIndex(const flim::DrawGrid &grid, int column, int row) {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.ColCount()) +
         static_cast<std::size_t>(column);
}

void ApplyDisplayMode(TFLIMForm &form, flim::IntensityMode mode) {
  form.SetDisplayMode(mode);
  form.DGImage->Invalidate();
  form.LMaxInt->setText(QString::number(form.sampleSet->maxIntensity()));
}

} // namespace

void TFLIMForm::DGImageDrawCell(int column, int row, int count, flim::ColourValue *colours) {
  const flim::ColourValue outside = DGImage->BackgroundColour();
  const flim::ColourMap *map = ShownColours();
  const CFlimImage *set = &Shown();
  // A reference or background set of one curve paints every cell alike.
  const bool uniform = shownSet() != flim::ShownSet::Sample && set->pixelCount() == 1;
  const std::size_t first = CellIndex(*DGImage, column, row);
  // Cells beyond the viewed set's map (a set of another size than the grid, or the start grid after the
  // sample map was rebuilt empty) show the grid's background: there is no pixel to show.
  if (uniform || !map || first >= map->size()) {
    std::fill_n(colours, count, uniform ? flim::UniformColour : outside);
    return;
  }
  const int inMap =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), map->size() - first));
  std::copy_n(map->begin() + static_cast<std::ptrdiff_t>(first), inMap, colours);
  std::fill_n(colours + inMap, count - inMap, outside);
  // A lifetime picture takes the place of the intensity's colours, contrast and all.
  if (shownSet() != flim::ShownSet::Sample || !PictureMap())
    ContrastColours(*set, set == sampleSet.get() ? &selectionMask : nullptr, first, inMap, colours);
  if (shownSet() == flim::ShownSet::Sample)
    LifetimeColours(first, inMap, colours);
}

void TFLIMForm::DGImageSelectCell(int column, int row, bool &) {
  if (shownSet() == flim::ShownSet::Sample) {
    TogglePixel(CellIndex(*DGImage, column, row));
    LNum->setText(QString::number(selectedCount));
  }
  ShowPreview(column, row);
  LX->setText(QString::number(column));
  LY->setText(QString::number(row));
}

void TFLIMForm::DGImagePeekCell(int column, int row) {
  ShowPreview(column, row);
}

void TFLIMForm::ShowPreview(int column, int row) {
  const CellPreview preview = PreviewOf(*this, column, row);
  ShowCurve(Chart1->Series(0), preview);
  if (!preview.curve) {
    previewRole_.reset();
    Chart1->chart()->setTitle({});
    return;
  }
  int block = 1;
  const QString file = QFileInfo(ViewedFile(&block)).fileName();
  previewRole_ = shownSet();
  Chart1->chart()->setTitle(QString("%1, block %2, X %3, Y %4").arg(file).arg(block).arg(column).arg(row));
}

void TFLIMForm::MarkPreviewEarlier(flim::SetRole loaded) {
  if (previewRole_ != loaded)
    return;
  previewRole_.reset(); // said once, however often the set is loaded again
  Chart1->chart()->setTitle(Chart1->chart()->title() + " (from an earlier file)");
}

void TFLIMForm::DGImageHoverCell(int column, int row) {
  if (column < 0) {
    StatusCell->clear();
    return;
  }
  QString text = QString("X: %1  Y: %2").arg(column).arg(row);
  if (const auto intensity = CellIntensity(ClickedSetOf(*this), column, row))
    text += QString("  Intensity: %1").arg(*intensity);
  if (shownSet() == flim::ShownSet::Sample && column < sampleSet->width() && row < sampleSet->height())
    text += LifetimeHover(static_cast<std::size_t>(row) * static_cast<std::size_t>(sampleSet->width()) +
                          static_cast<std::size_t>(column));
  StatusCell->setText(text);
}

void TFLIMForm::mMaxCntClick() {
  ApplyDisplayMode(*this, flim::IntensityMode::Peak);
}

void TFLIMForm::mIntegrClick() {
  ApplyDisplayMode(*this, flim::IntensityMode::Sum);
}

void TFLIMForm::BitBtn6Click() {
  double portion = 0.7;
  try {
    portion = flim::TextToReal(EdPortion->text());
  } catch (const flim::PlatformError &) {
    dialogs().ShowError(flim::text::IncorrectPortion, flim::text::ErrorTitle);
    portion = 0.7;
  }
  SelectAbovePortion(portion);
  LNum->setText(QString::number(selectedCount));
  DGImage->Invalidate();
}

void TFLIMForm::BitBtn7Click() {
  Unselect();
  LNum->setText("0");
  DGImage->Invalidate();
}
