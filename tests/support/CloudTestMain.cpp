// The main function of the cloud test programs: it enters the loopback sandbox while the
// process still has one thread, then runs the tests inside one QCoreApplication, whose event
// loop the client's HTTP stack (QNetworkAccessManager) needs.
#include "support/LoopbackSandbox.hpp"

#include <QCoreApplication>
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
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
