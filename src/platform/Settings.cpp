#include "platform/Settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

namespace flim {

QSettings &KeptSettings() {
  // Owned by the application, so that what is left is written when it ends.
  static QPointer<QSettings> settings;
  if (!settings)
    settings = new QSettings(QCoreApplication::instance());
  return *settings;
}

} // namespace flim
