#include "app/FLIMForm.h"

#include "app/LocalFiles.h"
#include "export/IntensityTiff.h"
#include "lifetime/PhasorFiles.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "workbench/Messages.h"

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
  const flim::LifetimeAnalysis *lifetimes = picture() != flim::Picture::Intensity ? Lifetimes() : nullptr;
  // With a lifetime picture shown the TIFF holds the lifetime maps, as flim-batch phasor writes them.
  const flim::Status written = SaveImageDialog->filterIndex() != TiffFilter
                                   ? flim::WritePng(path, DGImage->CellImage())
                               : lifetimes ? flim::WritePhasorTiff(path, lifetimes->facts, lifetimes->maps)
                                           : flim::WriteIntensityTiff(path, ViewedSet());
  if (!written)
    dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), flim::text::ErrorTitle);
}
