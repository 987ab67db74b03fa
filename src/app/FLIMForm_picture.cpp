#include "app/FLIMForm.h"

#include "app/LocalFiles.h"
#include "export/IntensityTiff.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"

#include <QImageWriter>
#include <QSaveFile>

#include <string>

// "Save image...": the grid's picture, one pixel per cell in the colours painted (selection and
// contrast included), as PNG; or the viewed set's intensity map with its true values as a 32-bit TIFF.
// A file that cannot be written is reported as the exports report it.
namespace {

constexpr int TiffFilter = 2;

// Replaces the file only once the whole picture is written, as the exports do.
bool WritePng(const QString &fileName, const QImage &image, std::string &reason) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    reason = file.errorString().toStdString();
    return false;
  }
  QImageWriter writer(&file, "png");
  if (!writer.write(image)) {
    reason = writer.errorString().toStdString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    reason = file.errorString().toStdString();
    return false;
  }
  return true;
}

} // namespace

void TFLIMForm::mSaveImageClick() {
  SaveImageDialog->setTitle("Save image");
  if (!SaveImageDialog->Execute())
    return;
  const QString fileName = SaveImageDialog->fileName();
  std::string reason;
  const bool written =
      SaveImageDialog->filterIndex() == TiffFilter
          ? flim::Written(flim::WriteIntensityTiff(flim::LocalPath(fileName), ViewedSet()), reason)
          : WritePng(fileName, DGImage->CellImage(), reason);
  if (!written)
    dialogs().ShowError(flim::WriteFailureBoxText(flim::LocalPath(fileName), reason), "Error!!!");
}
