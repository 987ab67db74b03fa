#include "platform/Settings.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test starts with nothing kept from earlier runs or tests.
class ClearSettings : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo &) override { flim::KeptSettings().clear(); }
};

} // namespace

// Window tests run on Qt's offscreen platform unless the caller chose another.
int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // What the windows keep between runs never reaches the user's own settings, nor another test
  // process running beside this one.
  QStandardPaths::setTestModeEnabled(true);
  // Made before the application, so that it outlives the settings the application writes as it ends.
  const QTemporaryDir settings;
  QApplication app(argc, argv);
  QApplication::setApplicationName("FLIM");
  QApplication::setOrganizationName("flim-workbench-tests");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ClearSettings);
  return RUN_ALL_TESTS();
}
