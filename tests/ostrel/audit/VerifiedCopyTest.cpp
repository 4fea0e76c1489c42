// Verified copies of originals on real folders: the finished copy, refusals that leave every
// existing file intact and no temporary file behind.

#include "ostrel/audit/VerifiedCopy.hpp"

#include "fixtures/Errors.hpp"
#include "fixtures/TempDir.hpp"
#include "fixtures/Temporaries.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stop_token>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class VerifiedCopyTest : public ::testing::Test {
protected:
  void SetUp() override { fs::create_directories(target()); }

  fs::path target() const { return temp / "archive"; }

  // Names in the target folder, so a leftover temporary file shows.
  std::vector<std::string> targetNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string failure(const Photo& photo, const fs::path& folder, const CancelToken& cancel = {}) {
    try {
      FileAudit::archive(photo, folder.string(), cancel);
    } catch (const Cancelled&) {
      return "cancelled";
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no error";
  }

  fixtures::TempDir temp;
};

TEST_F(VerifiedCopyTest, CopyKeepsNameBytesAndDate) {
  std::string bytes(3'000'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 7919 % 251);
  }
  const Photo photo(temp.write("shoot/IMG_0001.CR3", bytes));
  const auto copy = FileAudit::archive(photo, target().string());
  EXPECT_EQ(copy, (target() / "IMG_0001.CR3").string());
  EXPECT_EQ(contents(copy), bytes);
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(photo.path));
  EXPECT_EQ(targetNames(), std::vector<std::string>{"IMG_0001.CR3"});
}

TEST_F(VerifiedCopyTest, ExistingNameIsRefusedAndBothFilesStayIntact) {
  const Photo photo(temp.write("shoot/a.jpg", "original"));
  temp.write("archive/a.jpg", "someone else's file");
  EXPECT_NE(failure(photo, target()), "no error");
  EXPECT_EQ(contents(target() / "a.jpg"), "someone else's file");
  EXPECT_EQ(contents(photo.path), "original");
  EXPECT_EQ(targetNames(), std::vector<std::string>{"a.jpg"});
}

TEST_F(VerifiedCopyTest, RefusalsBeforeWritingLeaveNothing) {
  const Photo photo(temp.write("shoot/a.jpg", "original"));
  const auto notFolder = temp.write("plain file", "x");
  EXPECT_EQ(failure(photo, notFolder), "归档目录不可用");
  EXPECT_EQ(failure(photo, temp / "missing"), "归档目录不可用");

  const Photo edited(temp.write("shoot/b.jpg", "original"));
  temp.write("shoot/b.jpg", "edited since import");
  EXPECT_EQ(failure(edited, target()), "请重新关联原片");

  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(failure(photo, target(), CancelToken(stop.get_token())), "cancelled");
  EXPECT_TRUE(targetNames().empty());
}

// Failures name the copy the user asked for, never the hidden temporary file.
TEST_F(VerifiedCopyTest, FailuresNameTheCopyTheUserAskedFor) {
  const Photo photo(temp.write("shoot/a.jpg", "original"));
  fs::permissions(target(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(fixtures::errorWithoutPrivileges([&] { FileAudit::archive(photo, target().string()); }),
            "other: 无法保存“" + (target() / "a.jpg").string() + "”：没有权限");
}

// Cancels as soon as the temporary copy appears in the folder, so the cancellation lands in the
// middle of copying or hashing a large original.
TEST_F(VerifiedCopyTest, CancellingWhileCopyingOrHashingLeavesNoTemporaryFile) {
  const Photo photo(temp.write("shoot/large.dng", std::string(std::size_t{32} << 20, 'x')));
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, target().c_str(), IN_CREATE), 0);
  std::stop_source stop;
  std::thread canceller([&] {
    alignas(inotify_event) char event[sizeof(inotify_event) + 256];
    if (::read(watch, event, sizeof event) > 0) {
      stop.request_stop();
    }
  });
  EXPECT_EQ(failure(photo, target(), CancelToken(stop.get_token())), "cancelled");
  const auto names = targetNames();
  // Wakes the watcher should the archive have failed before creating anything.
  temp.write("archive/wake", "");
  canceller.join();
  ::close(watch);
  EXPECT_TRUE(names.empty());
}

// A process killed while it copies leaves its hidden temporary copy; once that has lain there for
// an hour, the next copy into the folder removes it.
TEST_F(VerifiedCopyTest, AKilledCopysTemporaryFileIsRemovedByTheNextCopyThere) {
  const Photo large(temp.write("shoot/large.dng", std::string(std::size_t{32} << 20, 'x')));
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(::inotify_add_watch(watch, target().c_str(), IN_CREATE), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileAudit::archive(large, target().string());
    ::_exit(0);
  }
  // Killed as soon as its temporary copy appears: in the middle of copying 32 MB and hashing it.
  alignas(inotify_event) char event[sizeof(inotify_event) + 256];
  ASSERT_GT(::read(watch, event, sizeof event), 0);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(watch);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto left = fixtures::temporaries(target());
  ASSERT_EQ(left.size(), 1u);

  const Photo small(temp.write("shoot/a.jpg", "original"));
  FileAudit::archive(small, target().string());
  EXPECT_EQ(fixtures::temporaries(target()), left);
  fixtures::backdate(target() / left[0], std::chrono::hours(2));
  const Photo other(temp.write("shoot/b.jpg", "original"));
  FileAudit::archive(other, target().string());
  EXPECT_EQ(targetNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

} // namespace
} // namespace ostrel
