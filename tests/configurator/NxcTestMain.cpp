// The configurator tests' main: a QApplication on the offscreen platform, so that no display is needed.
#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QApplication lApplication(argc, argv);
  return RUN_ALL_TESTS();
}
