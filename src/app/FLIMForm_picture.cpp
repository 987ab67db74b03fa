#include "app/FLIMForm.h"

#include "app/ColourBar.h"
#include "app/LocalFiles.h"
#include "export/IntensityTiff.h"
#include "lifetime/PhasorFiles.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "platform/QtColour.h"
#include "view/ColourMap.h"
#include "workbench/Messages.h"

#include <QPainter>
#include <QStatusBar>

#include <cmath>
#include <string>

// "Save image...": the grid's picture, one pixel per cell in the colours painted (selection and
// contrast included), as PNG; or the viewed set's intensity map with its true values as a 32-bit TIFF.
// A file that cannot be written is reported as the exports report it.
namespace {

constexpr int TiffFilter = 2;

} // namespace

void TFLIMForm::mSaveImageClick() {
  SaveImageDialog->setTitle("Save image");
  if (!SaveImageDialog->Execute())
    return;
  const std::string path = flim::LocalPath(SaveImageDialog->fileName());
  if (!flim::MayReplace(dialogs(), SaveImageDialog->title(), path))
    return;
  const flim::LifetimeAnalysis *lifetimes = picture() != flim::Picture::Intensity ? Lifetimes() : nullptr;
  const bool png = SaveImageDialog->filterIndex() != TiffFilter;
  const QImage cells = png ? DGImage->CellImage() : QImage();
  // With a lifetime picture shown the TIFF holds the lifetime maps, as flim-batch phasor writes them.
  const flim::Status written = png         ? flim::WritePng(path, cells)
                               : lifetimes ? flim::WritePhasorTiff(path, lifetimes->facts, lifetimes->maps)
                                           : flim::WriteIntensityTiff(path, ViewedSet());
  if (!written) {
    dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), flim::text::ErrorTitle);
    return;
  }
  const QString what = png ? "picture" : lifetimes ? "lifetime maps" : "intensity map";
  const int width = png ? cells.width() : ViewedSet().width();
  const int height = png ? cells.height() : ViewedSet().height();
  statusBar()->showMessage(
      flim::WrittenMessage(path, QString("%1 of %2 x %3 pixels").arg(what).arg(width).arg(height),
                           flim::WriteKind::Replaced),
      flim::MessageTime);
}

std::optional<std::pair<QString, QString>> TFLIMForm::IntensityScaleTexts() const {
  const CFlimImage &set = ViewedSet();
  if (!DGImage->isEnabled() || set.pixelCount() == 0 ||
      (PictureMap() && shownSet() == flim::ShownSet::Sample))
    return std::nullopt;
  const QString unit = displayMode() == flim::IntensityMode::Peak ? "max counts" : "counts";
  // the rule's lightest colour stands for the brightest pixel, or for the level where it saturates
  const std::int32_t top = contrast() == flim::Contrast::Saturated ? saturationLevel_ : set.maxIntensity();
  const QString scale = contrast() == flim::Contrast::SquareRoot ? " (square root)" : "";
  return std::pair(QString("%1 %2%3").arg(top).arg(unit, scale), "0 " + unit);
}

void TFLIMForm::BuildIntensityBar(QWidget *client) {
  // the rule's colours from the darkest to the lightest, whatever the contrast: the texts say the range
  constexpr int steps = 240;
  const auto colour = [](double fromTop) {
    return flim::ToQColor(
        flim::IntensityColour(static_cast<std::int32_t>(std::lround((1 - fromTop) * steps)), steps));
  };
  IntensityBar = new flim::ColourBarStrip(
      client, [this] { return IntensityScaleTexts(); }, colour);
  IntensityBar->setObjectName("IntensityBar");
  // in the gap between the grid and the counts below it
  IntensityBar->setGeometry(DGImage->x(), DGImage->geometry().bottom() + 2, DGImage->width(), 15);
  const QString tip =
      "The colours of the intensity picture, from 0 to the brightest pixel shown (or the level "
      "where the contrast saturates), in photon counts or peak counts as the display mode says";
  IntensityBar->setToolTip(tip);
  IntensityBar->setProperty(flim::BaseToolTip, tip);
  connect(DGImage, &flim::DrawGrid::cellsRefreshing, IntensityBar, [this] { IntensityBar->update(); });
}
