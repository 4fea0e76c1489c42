#include "pelorin/kit/VolumeMonitor.hpp"

#include "fixtures/TempDir.hpp"

#include <QSignalSpy>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process in a mount namespace of its own, which mounts and unmounts a small tmpfs when
// asked. The parent watches the child's mount table, so the test changes nothing outside.
class MountingChild {
public:
  explicit MountingChild(std::string point) : point_(std::move(point)) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      serve(toChild[0], fromChild[1]);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    requests_ = toChild[1];
    answers_ = fromChild[0];
    ready_ = answer() == 'r';
  }

  ~MountingChild() {
    if (requests_ >= 0) {
      ::close(requests_);
    }
    if (answers_ >= 0) {
      ::close(answers_);
    }
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // 'm' mounts, 'u' unmounts; true when the child did it.
  bool ask(char request) { return ::write(requests_, &request, 1) == 1 && answer() == 'y'; }

private:
  char answer() const {
    char c = 0;
    return ::read(answers_, &c, 1) == 1 ? c : 0;
  }

  // Runs in the child: only system calls, then _exit.
  [[noreturn]] void serve(int requests, int answers) {
    auto say = [answers](char c) { return ::write(answers, &c, 1) == 1; };
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      say('x');
      ::_exit(1);
    }
    // Nothing mounted here may reach the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      say('x');
      ::_exit(1);
    }
    say('r');
    char request = 0;
    while (::read(requests, &request, 1) == 1) {
      const bool done = request == 'm'
                            ? ::mount("none", point_.c_str(), "tmpfs", 0, "size=64k") == 0
                            : ::umount(point_.c_str()) == 0;
      say(done ? 'y' : 'n');
    }
    ::_exit(0);
  }

  std::string point_;
  pid_t pid_ = -1;
  int requests_ = -1;
  int answers_ = -1;
  bool ready_ = false;
};

TEST(VolumeMonitorTest, MountAndUnmountEmitChanged) {
  fixtures::TempDir dir;
  const std::string point = (dir / "Card").string();
  std::filesystem::create_directory(point);
  MountingChild child(point);
  if (!child.ready()) {
    GTEST_SKIP() << "mount namespaces are not available here";
  }
  pelorin::VolumeMonitor monitor("/proc/" + std::to_string(child.pid()) + "/mountinfo");
  ASSERT_TRUE(monitor.isWatching());
  ASSERT_NE(monitor.mounts().mountOf(point), nullptr);
  EXPECT_NE(monitor.mounts().mountOf(point)->point, point);
  QSignalSpy changed(&monitor, &pelorin::VolumeMonitor::changed);

  ASSERT_TRUE(child.ask('m'));
  // The signal arrives through the event loop; the timeout only ends a failing test.
  ASSERT_TRUE(changed.wait(30'000));
  EXPECT_EQ(monitor.mounts().mountOf(point)->point, point);
  EXPECT_EQ(monitor.mounts().mountOf(point)->type, "tmpfs");
  EXPECT_TRUE(monitor.isLocal(point + "/DCIM/a.jpg"));

  ASSERT_TRUE(child.ask('u'));
  ASSERT_TRUE(changed.wait(30'000));
  EXPECT_NE(monitor.mounts().mountOf(point)->point, point);
  EXPECT_EQ(changed.count(), 2);
}

TEST(VolumeMonitorTest, AnUnreadableTableWatchesNothing) {
  pelorin::VolumeMonitor monitor(std::filesystem::path("/nonexistent/mountinfo"));
  EXPECT_FALSE(monitor.isWatching());
  EXPECT_TRUE(monitor.mounts().mounts().empty());
  EXPECT_TRUE(monitor.isLocal("/anything"));
  pelorin::VolumeMonitor own;
  EXPECT_TRUE(own.isWatching());
  EXPECT_NE(own.mounts().mountOf("/"), nullptr);
}

} // namespace
