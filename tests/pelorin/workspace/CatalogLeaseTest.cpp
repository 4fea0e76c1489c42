/*
 * Checks the lock that lets one holder at a time use a catalog, first within a process, then
 * between processes, then in a folder that refuses writes. Refusals are compared by the text
 * errorOf makes of the exception, "(no error)" when none was thrown. Checks made in a child
 * process come back as its exit code, because an expectation that failed there would not count in
 * the parent's results.
 */
#include "pelorin/workspace/CatalogLease.hpp"

#include "fixtures/ChildProcess.hpp"
#include "fixtures/Errors.hpp"
#include "fixtures/TempDir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fixtures::errorOf;
using pelorin::CatalogLease;

const std::string inUse = "图库正在使用，请先关闭另一个 Pelorin 窗口";
// Told apart from inUse: here the lock file cannot be made at all, while inUse means that somebody
// else holds it.
const std::string noLock = "无法锁定图库，请检查目录权限";

// The count includes the descriptor the iterator itself has open, so only the difference between
// two calls means something.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

struct stat statOf(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status;
}

TEST(CatalogLeaseTest, LocksAFileBesideTheCatalogThatOutlivesTheLease) {
  fixtures::TempDir dir;
  const auto catalog = dir / "a" / "b" / "Library.sqlite";
  const auto lock = dir / "a" / "b" / "Library.sqlite.lock";
  EXPECT_EQ(CatalogLease::lockFile(catalog), lock);
  {
    const CatalogLease lease(catalog);
    EXPECT_GE(lease.fd(), 0);
    ASSERT_TRUE(fs::is_regular_file(lock));
    EXPECT_EQ(statOf(lock).st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(catalog));
  }
  // Never written, never deleted; the next lease reuses it.
  ASSERT_TRUE(fs::exists(lock));
  EXPECT_EQ(fs::file_size(lock), 0u);
  // The same inode shows that the next lease locked the existing file. With a new file put in its
  // place, two holders could each lock a different file under one name.
  const auto inode = statOf(lock).st_ino;
  const CatalogLease again(catalog);
  EXPECT_EQ(statOf(lock).st_ino, inode);
}

TEST(CatalogLeaseTest, ASecondLeaseInTheSameProcessIsRefusedWithoutLeakingItsDescriptor) {
  fixtures::TempDir dir;
  const auto catalog = dir / "Library.sqlite";
  const CatalogLease held(catalog);
  const std::size_t before = openDescriptors();
  // A plain fcntl record lock belongs to the process and would be granted a second time here.
  EXPECT_EQ(errorOf([&] { CatalogLease second(catalog); }), inUse);
  EXPECT_EQ(openDescriptors(), before);
}

TEST(CatalogLeaseTest, ALeaseInAnotherProcessIsRefusedWhileHeldAndGrantedOnceItsHolderIsKilled) {
  fixtures::TempDir dir;
  const auto catalog = dir / "Library.sqlite";
  {
    const CatalogLease held(catalog);
    EXPECT_EQ(fixtures::runInChild(
                  [&] { return errorOf([&] { CatalogLease second(catalog); }) == inUse ? 0 : 1; }),
              0);
  }

  // Filled only in the child's memory; the parent's pointer stays null, so the child is the sole
  // holder.
  std::unique_ptr<CatalogLease> childLease;
  fixtures::WaitingChild holder([&] { childLease = std::make_unique<CatalogLease>(catalog); });
  ASSERT_TRUE(holder.ready());
  EXPECT_EQ(errorOf([&] { CatalogLease refused(catalog); }), inUse);
  // A killed process runs no destructors: the lock has to go when the kernel closes its
  // descriptors.
  holder.kill();
  EXPECT_EQ(errorOf([&] { CatalogLease granted(catalog); }), "(no error)");
}

// Runs `check` without the right to write into folders we do not own: as an unprivileged user
// when the tests run as root (root may write anywhere), in this process otherwise.
int withoutPrivileges(const std::function<int()>& check) {
  if (::geteuid() != 0) {
    return check();
  }
  return fixtures::runInChild([&] {
    // The group goes first, since after setuid the process may no longer change it. This happens
    // in a child because the test process could not get its rights back.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      return 77;
    }
    return check();
  });
}

TEST(CatalogLeaseTest, AFolderWithoutWritePermissionCannotBeLocked) {
  fixtures::TempDir dir;
  // The unprivileged user must be able to pass through the temporary folder, or the checks would
  // fail there and not at "readonly".
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const auto folder = dir / "readonly";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);

  const int result = withoutPrivileges([&] {
    if (errorOf([&] { CatalogLease lease(folder / "Library.sqlite"); }) != noLock) {
      return 1;
    }
    // A missing catalog folder that cannot be made is the folder's own error.
    const std::string missing =
        errorOf([&] { CatalogLease lease(folder / "new" / "Library.sqlite"); });
    return missing.starts_with("other: 无法创建文件夹") ? 0 : 2;
  });
  if (result == 77) {
    GTEST_SKIP() << "cannot drop root privileges here";
  }
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(fs::exists(folder / "Library.sqlite.lock"));
}

} // namespace
