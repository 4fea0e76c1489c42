// The volume map of the sidebar: which mounts are volume roots and whether they are local, read
// off the GUI thread, with only the scan of the latest mount revision allowed to land.

#include "pelorin/library/sidebar/VolumeScan.hpp"

#include "pelorin/kit/VolumeMonitor.hpp"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using pelorin::VolumeMap;
using pelorin::VolumeScan;

void settle() {
  QCoreApplication::processEvents();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

TEST(VolumeScanTest, OnlyVolumeRootsAreListedAndNetworkSharesAreNotLocal) {
  const ostrel::MountTable mounts({
      {"/", "ext4", "8:1"},
      {"/home", "ext4", "8:2"},
      {"/media/ann", "tmpfs", "0:40"}, // the user's folder of mounts, not a volume
      {"/media/ann/CARD", "vfat", "8:17"},
      {"/run/media/ann/Backup Disk", "exfat", "8:33"},
      {"/mnt/nas", "nfs4", "0:52"},
      {"/mnt/nas/inner", "ext4", "0:53"}, // below a volume root
      {"/Volumes/Photos", "fuse.sshfs", "0:60"},
      {"/Volumes/Photos", "ext4", "8:49"}, // mounted again over it: the later one wins
      {"/mnt", "autofs", "0:30"},
  });
  EXPECT_EQ(pelorin::volumeMap(mounts), (VolumeMap{{"/Volumes/Photos", true},
                                                   {"/media/ann/CARD", true},
                                                   {"/mnt/nas", false},
                                                   {"/run/media/ann/Backup Disk", true}}));
}

TEST(VolumeScanTest, TheLatestRevisionWinsOverASlowerEarlierScan) {
  // The slow scan holds one pool thread while the next one runs.
  QThreadPool::globalInstance()->setMaxThreadCount(
      std::max(QThreadPool::globalInstance()->maxThreadCount(), 2));
  QSemaphore slowEntered;
  QSemaphore slowRelease;
  std::atomic<int> calls = 0;
  const ostrel::MountTable before({{"/media/ann/Old", "ext4", "8:1"}});
  const ostrel::MountTable after({{"/media/ann/New", "cifs", "0:9"}});
  pelorin::VolumeMonitor monitor(std::filesystem::path("/nonexistent/mountinfo"));
  VolumeScan scan(&monitor, [&]() -> std::optional<ostrel::MountTable> {
    if (calls.fetch_add(1) == 0) {
      // The first scan is slow: it answers with the table from before the mount.
      slowEntered.release();
      slowRelease.acquire();
      return before;
    }
    return after;
  });
  scan.start();
  slowEntered.acquire();
  // A mount happens while the first scan still reads.
  Q_EMIT monitor.changed();
  EXPECT_EQ(scan.mountRevision(), 1);
  while (!scan.volumes()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  EXPECT_EQ(scan.volumes(), (VolumeMap{{"/media/ann/New", false}}));
  slowRelease.release();
  settle();
  EXPECT_EQ(scan.volumes(), (VolumeMap{{"/media/ann/New", false}}));
  EXPECT_EQ(calls.load(), 2);
}

TEST(VolumeScanTest, OffScreenTheMapIsForgottenAndNothingIsRead) {
  std::atomic<int> calls = 0;
  pelorin::VolumeMonitor monitor(std::filesystem::path("/nonexistent/mountinfo"));
  VolumeScan scan(&monitor, [&]() -> std::optional<ostrel::MountTable> {
    ++calls;
    return ostrel::MountTable({{"/mnt/card", "vfat", "8:1"}});
  });
  // Not started: a mount raises the revision only.
  Q_EMIT monitor.changed();
  settle();
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(scan.volumes(), std::nullopt);
  scan.start();
  settle();
  EXPECT_EQ(scan.volumes(), (VolumeMap{{"/mnt/card", true}}));
  scan.stop();
  EXPECT_EQ(scan.volumes(), std::nullopt);
  Q_EMIT monitor.changed();
  settle();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(scan.mountRevision(), 2);
}

TEST(VolumeScanTest, AnUnreadableOrFailingTableLeavesTheMapUnknown) {
  for (bool throws : {false, true}) {
    VolumeScan scan(nullptr, [throws]() -> std::optional<ostrel::MountTable> {
      if (throws) {
        throw std::runtime_error("gone");
      }
      return std::nullopt;
    });
    scan.start();
    settle();
    EXPECT_EQ(scan.volumes(), std::nullopt);
  }
  // The process's own table can be read here, and "/" is never listed.
  const auto own = pelorin::readOwnMountTable();
  ASSERT_TRUE(own.has_value());
  EXPECT_FALSE(pelorin::volumeMap(*own).contains("/"));
}

} // namespace
