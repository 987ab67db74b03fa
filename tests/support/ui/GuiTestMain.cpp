#include <QApplication>

#include <gtest/gtest.h>

// Window tests run on Qt's offscreen platform unless the caller chose another.
int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("FLIM");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
