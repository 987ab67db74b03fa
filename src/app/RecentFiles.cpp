#include "app/RecentFiles.h"

#include <QFileInfo>
#include <QSettings>

namespace flim {
namespace {

QString Key(RecentKind kind) {
  switch (kind) {
  case RecentKind::Sample:
    return QStringLiteral("recent/sample");
  case RecentKind::Reference:
    return QStringLiteral("recent/reference");
  case RecentKind::Background:
    return QStringLiteral("recent/background");
  }
  return {};
}

void Store(RecentKind kind, const QStringList &files) {
  QSettings().setValue(Key(kind), files);
}

} // namespace

QStringList RecentFiles(RecentKind kind) {
  QStringList files = QSettings().value(Key(kind)).toStringList();
  // A settings file edited by hand may hold more.
  return files.mid(0, RecentLimit);
}

void AddRecentFile(RecentKind kind, const QString &path) {
  const QString file = QFileInfo(path).absoluteFilePath();
  QStringList files = RecentFiles(kind);
  files.removeAll(file);
  files.prepend(file);
  Store(kind, files.mid(0, RecentLimit));
}

void RemoveRecentFile(RecentKind kind, const QString &path) {
  QStringList files = RecentFiles(kind);
  if (files.removeAll(path) > 0)
    Store(kind, files);
}

} // namespace flim
