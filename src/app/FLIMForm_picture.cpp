#include "app/FLIMForm.h"

#include "app/LocalFiles.h"
#include "export/FileReplacement.h"
#include "export/IntensityTiff.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "workbench/Messages.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

// "Save image...": the grid's picture, one pixel per cell in the colours painted (selection and
// contrast included), as PNG; or the viewed set's intensity map with its true values as a 32-bit TIFF.
// A file that cannot be written is reported as the exports report it.
namespace {

constexpr int TiffFilter = 2;

// All of size bytes to fd; 0, or the system's error.
int WriteAll(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return n < 0 ? errno : EIO;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Encoded in memory, then written as every file of the program is: a file is replaced only once the
// whole picture is on the disk, a pipe or device is written in place.
flim::Status WritePng(const std::string &path, const QImage &image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (QImageWriter writer(&buffer, "png"); !writer.write(image))
    return flim::Fail(writer.errorString().toStdString());
  std::string target;
  std::string temporary;
  const int fd = flim::OpenReplacement(path, target, temporary);
  if (fd < 0)
    return flim::Fail(std::strerror(errno));
  if (const int error = WriteAll(fd, png.constData(), static_cast<std::size_t>(png.size())); error != 0) {
    flim::AbandonReplacement(fd, temporary);
    return flim::Fail(std::strerror(error));
  }
  if (const int error = flim::CommitReplacement(fd, temporary, target); error != 0)
    return flim::Fail(std::strerror(error));
  return {};
}

} // namespace

void TFLIMForm::mSaveImageClick() {
  SaveImageDialog->setTitle("Save image");
  if (!SaveImageDialog->Execute())
    return;
  const std::string path = flim::LocalPath(SaveImageDialog->fileName());
  const flim::Status written = SaveImageDialog->filterIndex() == TiffFilter
                                   ? flim::WriteIntensityTiff(path, ViewedSet())
                                   : WritePng(path, DGImage->CellImage());
  if (!written)
    dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), flim::text::ErrorTitle);
}
