#pragma once

#include <QFile>
#include <QString>

#include <string>

// File names between the dialogs (QString) and the core (the system's bytes), and the text of the box
// for a file that could not be written, as both windows show it.
namespace flim {

inline std::string LocalPath(const QString &fileName) {
  return QFile::encodeName(fileName).toStdString();
}

QString WriteFailureBoxText(const std::string &localPath, const std::string &reason);

} // namespace flim
