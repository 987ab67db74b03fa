#pragma once

#include <QString>
#include <QStringList>

// The files loaded last, per user and kind, for the File menu's "Open recent". With the dialogs'
// folders (FileDialog::setFolderKey) they are all the workbench keeps between runs.
namespace flim {

enum class RecentKind { Sample, Reference, Background };

inline constexpr int RecentLimit = 10;

// Newest first, at most RecentLimit.
QStringList RecentFiles(RecentKind kind);
// The file goes to the front; an older entry of it goes, and so does the oldest beyond the limit.
void AddRecentFile(RecentKind kind, const QString &path);
void RemoveRecentFile(RecentKind kind, const QString &path);

} // namespace flim
