#pragma once

#include "base/Result.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <string>

// File names between the dialogs (QString) and the core (the system's bytes), and the text of the box
// for a file that could not be written, as both windows show it.
namespace flim {

class IDialogs;

inline std::string LocalPath(const QString &fileName) {
  return QFile::encodeName(fileName).toStdString();
}

QString WriteFailureBoxText(const std::string &localPath, const std::string &reason);

// A picture as PNG, encoded in memory and written as every file of the program is: a file is replaced
// only once the whole picture is on the disk, a pipe or device is written in place.
Status WritePng(const std::string &path, const QImage &image);

// Before a command replaces the file at localPath: false when it is an existing file and the user
// answers No to the desktop's question, titled as the dialog that chose it. A device or pipe is written
// in place, nothing of it is lost, and nobody is asked.
bool MayReplace(IDialogs &dialogs, const QString &title, const std::string &localPath);

// How long the status line shows a message before the cell under the mouse shows again.
inline constexpr int MessageTime = 15000; // ms

// The status line's words for a file just written: its name, what it holds and its size in bytes; an
// append names the size the file has now.
enum class WriteKind { Replaced, Appended };
QString WrittenMessage(const std::string &localPath, const QString &holds, WriteKind kind);
// The property that keeps a control's own tooltip while notes about the loaded sets join it.
inline constexpr char BaseToolTip[] = "baseToolTip";

// "1 pixel", "4 pixels"; the same for channels and the other counted things of the messages.
QString Counted(long long count, const QString &thing);

} // namespace flim
