#pragma once

#include "base/Result.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <string>

// File names between the dialogs (QString) and the core (the system's bytes), and the text of the box
// for a file that could not be written, as both windows show it.
namespace flim {

inline std::string LocalPath(const QString &fileName) {
  return QFile::encodeName(fileName).toStdString();
}

QString WriteFailureBoxText(const std::string &localPath, const std::string &reason);

// A picture as PNG, encoded in memory and written as every file of the program is: a file is replaced
// only once the whole picture is on the disk, a pipe or device is written in place.
Status WritePng(const std::string &path, const QImage &image);

} // namespace flim
