/*
 * Keeps one list of recently loaded files per kind in the user's settings. Adding, removing and
 * reading go through Read, which caps the list at RecentLimit.
 */
#include "app/RecentFiles.h"
#include "platform/Settings.h"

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

// A settings file edited by hand may hold more.
QStringList Read(const QSettings &settings, RecentKind kind) {
  return settings.value(Key(kind)).toStringList().mid(0, RecentLimit);
}

} // namespace

QStringList RecentFiles(RecentKind kind) {
  return Read(KeptSettings(), kind);
}

void AddRecentFile(RecentKind kind, const QString &path) {
  // A relative path would mean another file once the working directory changes, so the absolute
  // one is stored.
  const QString file = QFileInfo(path).absoluteFilePath();
  QSettings &settings = KeptSettings();
  QStringList files = Read(settings, kind);
  files.removeAll(file);
  files.prepend(file);
  settings.setValue(Key(kind), files.mid(0, RecentLimit));
}

void RemoveRecentFile(RecentKind kind, const QString &path) {
  QSettings &settings = KeptSettings();
  QStringList files = Read(settings, kind);
  // Entries are compared as text, so pass a path as RecentFiles returned it.
  if (files.removeAll(path) > 0)
    settings.setValue(Key(kind), files);
}

} // namespace flim
