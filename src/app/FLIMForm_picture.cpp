#include "app/FLIMForm.h"

#include "app/LocalFiles.h"
#include "export/IntensityTiff.h"
#include "lifetime/PhasorFiles.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "workbench/Messages.h"

#include <QStatusBar>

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
