// The loopback sandbox of the test programs: the service names resolve to loopback inside it and
// nowhere else, each sandboxed program has a port 443 of its own, and an unprivileged user gets
// the same sandbox through a user namespace.
#include "fixtures/TempDir.hpp"
#include "standin/Config.hpp"
#include "support/LoopbackSandbox.hpp"
#include "support/StandinHarness.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <arpa/inet.h>
#include <fstream>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int childTimeoutMs = 60000;

std::string resolve(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) {
    return "";
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

// Runs this test program again, alone with `filter`, and returns its output; `modify` runs in
// the child before it starts.
struct ChildRun {
  int exitCode = -1;
  QString output;
};

ChildRun runChild(const QString& program, const QString& filter,
                  const std::function<void()>& modify = {}) {
  QProcess child;
  child.setProgram(program);
  child.setArguments({"--gtest_filter=" + filter});
  child.setProcessChannelMode(QProcess::MergedChannels);
  if (modify) {
    child.setChildProcessModifier(modify);
  }
  child.start();
  child.waitForFinished(childTimeoutMs);
  return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
          QString::fromUtf8(child.readAll())};
}

class SandboxTest : public support::SandboxedTest {};

TEST_F(SandboxTest, ServiceNamesResolveToLoopbackInsideOnly) {
  for (const auto& name : standin::HostNames::fromBuild().all()) {
    EXPECT_EQ(resolve(name), "127.0.0.1") << name;
  }
  EXPECT_TRUE(qEnvironmentVariableIsEmpty("https_proxy"));
  EXPECT_TRUE(qEnvironmentVariableIsEmpty("HTTPS_PROXY"));
  if (::geteuid() == 0) {
    // The hosts file of the machine, seen through the first process's root, is untouched.
    std::ifstream outside("/proc/1/root/etc/hosts");
    const std::string text{std::istreambuf_iterator<char>(outside), {}};
    EXPECT_THAT(text, Not(HasSubstr(".pelorin.test")));
  }
}

TEST_F(SandboxTest, ServesItselfOnPort443) {
  support::StandinHarness harness;
  harness->start();
  auto probe = harness.probe();
  EXPECT_EQ(probe.get(harness.api("/api/auth/me"), support::jsonHeaders()).status, 401);
  EXPECT_EQ(harness->journal().entries().size(), 1u);
}

TEST_F(SandboxTest, TwoProgramsEachBindPort443) {
  support::StandinHarness harness;
  harness->start();
  const auto child =
      runChild(QCoreApplication::applicationFilePath(), "SandboxTest.ServesItselfOnPort443");
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
  // The other program's request went to its own stand-in.
  EXPECT_TRUE(harness->journal().entries().empty());
}

TEST_F(SandboxTest, AnUnprivilegedUserGetsTheSameSandbox) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "this run is unprivileged already";
  }
  // A copy of this program that the unprivileged user may read, run as "nobody".
  fixtures::TempDir folder;
  ::chmod(folder.path().c_str(), 0755);
  const auto copy = folder.path() / "SandboxTest";
  std::filesystem::copy_file("/proc/self/exe", copy);
  ::chmod(copy.c_str(), 0755);
  const auto child =
      runChild(QString::fromStdString(copy.string()), "SandboxTest.ServesItselfOnPort443", [] {
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
          ::_exit(126);
        }
      });
  if (!child.output.contains("[==========] Running")) {
    GTEST_SKIP() << "this machine cannot run the copy as nobody (exit " << child.exitCode
                 << "): " << child.output.toStdString();
  }
  if (child.output.contains("[  SKIPPED ]")) {
    GTEST_SKIP() << "the kernel refuses unprivileged namespaces: " << child.output.toStdString();
  }
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
}

} // namespace
