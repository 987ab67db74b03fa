#include "app/LocalFiles.h"

#include "export/FileReplacement.h"
#include "export/Writers.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <string_view>

namespace flim {
Status WritePng(const std::string &path, const QImage &image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (QImageWriter writer(&buffer, "png"); !writer.write(image))
    return Fail(writer.errorString().toStdString());
  return WriteWholeFile(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

QString WriteFailureBoxText(const std::string &localPath, const std::string &reason) {
  return QString::fromStdString(WriteFailureText(QFile::decodeName(localPath.c_str()).toStdString(), reason));
}

} // namespace flim
