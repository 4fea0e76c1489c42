// The main function of the application-layer tests: a QApplication lives for the whole run,
// created before the first test and destroyed after the last, on the main thread.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Widgets are shown on the offscreen platform unless a display was asked for explicitly.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  // What the tests left for deletion goes, as at the end of QApplication::exec (which tests never
  // call): a future's watcher deletes itself that way once it has resumed its awaiter, and a
  // test that runs no event loop after that would leave it behind.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return result;
}
