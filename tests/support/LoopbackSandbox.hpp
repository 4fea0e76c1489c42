#pragma once

// The loopback sandbox of the cloud test programs. Each program enters it in main, before any
// thread exists (tests/support/CloudTestMain.cpp): its own network and mount namespaces, the
// build's service names on 127.0.0.1, "lo" up, no proxy variables. As root a refused namespace
// fails the program; an unprivileged user whose kernel refuses it gets the network tests
// skipped, naming the cause.

#include <gtest/gtest.h>
#include <string>

namespace support {

// Enters the sandbox; false (with the reason kept) when an unprivileged process was refused.
// Throws when the failure must fail the program.
bool enterTestSandbox();

bool sandboxEntered();
const std::string& sandboxRefusal();

// A test that talks to the stand-in over the network: skipped outside the sandbox.
class SandboxedTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!sandboxEntered()) {
      GTEST_SKIP() << sandboxRefusal();
    }
  }
};

} // namespace support
