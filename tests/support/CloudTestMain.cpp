// The main function of the cloud test programs: it enters the loopback sandbox while the
// process still has one thread, then runs the tests inside one QApplication, whose event loop the
// client's HTTP stack (QNetworkAccessManager) needs and whose widgets the sheets of the cloud
// features are tested with (on the offscreen platform unless a display was asked for).
#include "support/LoopbackSandbox.hpp"

#include <QApplication>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  }
  if (!listing) {
    try {
      support::enterTestSandbox();
    } catch (const std::exception& failure) {
      std::cerr << failure.what() << "\n";
      return 1;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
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
