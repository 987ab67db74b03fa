/*
 * Writes pictures through memory and words the messages about local files, decoding the system's
 * bytes to a QString wherever a name is shown or looked up.
 */
#include "app/LocalFiles.h"

#include "export/FileReplacement.h"
#include "export/Writers.h"

#include "platform/Dialogs.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImageWriter>

#include <string_view>

namespace flim {
Status WritePng(const std::string &path, const QImage &image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // A picture that cannot be encoded returns here, before the file at path is touched.
  if (QImageWriter writer(&buffer, "png"); !writer.write(image))
    return Fail(writer.errorString().toStdString());
  return WriteWholeFile(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

QString WriteFailureBoxText(const std::string &localPath, const std::string &reason) {
  return QString::fromStdString(WriteFailureText(QFile::decodeName(localPath.c_str()).toStdString(), reason));
}

bool MayReplace(IDialogs &dialogs, const QString &title, const std::string &localPath) {
  const QString path = QFile::decodeName(localPath.c_str());
  return !QFileInfo(path).isFile() || dialogs.ConfirmReplace(title, path);
}

QString WrittenMessage(const std::string &localPath, const QString &holds, WriteKind kind) {
  // The size is read from the disk at this call, so the message must be made after the write has
  // finished.
  const QFileInfo file(QFile::decodeName(localPath.c_str()));
  const QString size = Counted(file.size(), "byte");
  if (kind == WriteKind::Appended)
    return QString("Appended to %1: %2; the file now has %3").arg(file.fileName(), holds, size);
  return QString("Wrote %1: %2, %3").arg(file.fileName(), holds, size);
}

// Adds a plain "s" unless the count is exactly 1: "0 bytes", "1 byte", "2 bytes".
QString Counted(long long count, const QString &thing) {
  return QString("%1 %2%3").arg(count).arg(thing, count == 1 ? "" : "s");
}

} // namespace flim
