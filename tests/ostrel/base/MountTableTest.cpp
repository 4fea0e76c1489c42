#include "ostrel/base/MountTable.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using ostrel::Mount;
using ostrel::MountTable;

// A mount table as the kernel writes it, with optional fields, escapes and a mount hidden by a
// later one over the same point.
constexpr const char* mountinfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "40 22 0:41 / /mnt/nas rw,relatime shared:30 master:2 - nfs4 nas:/photos rw,vers=4.2\n"
    "41 22 0:42 / /mnt/nas2 rw - ext4 /dev/sdb1 rw\n"
    "42 22 0:43 / /media/ming/My\\040Card rw,nosuid - vfat /dev/sdc1 rw\n"
    "43 22 0:44 / /run/media/ming/share rw - cifs //server/share rw\n"
    "44 22 0:45 / /home/ming/remote rw - fuse.sshfs ming@host:/ rw\n"
    "45 44 0:46 / /home/ming/remote/local rw - tmpfs tmpfs rw\n"
    "46 22 0:47 / /mnt/stack rw - ext4 /dev/sdd1 rw\n"
    "47 22 0:48 / /mnt/stack rw - 9p share rw\n"
    "this line is not a mount\n"
    "48 22 0:49 / /srv/cloud rw - fuse.rclone remote: rw\n"
    "49 22 0:50 / /srv/dav rw - davfs https://dav.example/ rw\n"
    "50 22 0:51 / /srv/gluster rw - fuse.glusterfs vol rw\n"
    "51 22 0:52 / /srv/ceph rw - ceph mon:/ rw\n"
    "52 22 0:53 / /srv/afs rw - afs cell rw\n"
    "53 22 0:54 / /srv/smb rw - smb3 //s/x rw\n"
    "54 22 0:55 / /srv/fuse rw - fuse.mergerfs pool rw\n";

TEST(MountTableTest, ParsesTheKernelsTable) {
  const MountTable table = MountTable::parse(mountinfo);
  ASSERT_EQ(table.mounts().size(), 17u);
  EXPECT_EQ(table.mounts()[0], (Mount{"/", "ext4", "8:2"}));
  EXPECT_EQ(table.mounts()[2], (Mount{"/mnt/nas", "nfs4", "0:41"}));
  EXPECT_EQ(table.mounts()[4], (Mount{"/media/ming/My Card", "vfat", "0:43"}));
  ASSERT_NE(table.mountOfDevice(makedev(0, 43)), nullptr);
  EXPECT_EQ(table.mountOfDevice(makedev(0, 43))->point, "/media/ming/My Card");
  EXPECT_EQ(table.mountOfDevice(makedev(9, 9)), nullptr);
  EXPECT_TRUE(MountTable::parse("").mounts().empty());
  EXPECT_TRUE(MountTable::read("/nonexistent/mountinfo").mounts().empty());
  // This process's own table has a root, and knows the device of a file it can see.
  const MountTable own = MountTable::read();
  ASSERT_NE(own.mountOf("/"), nullptr);
  struct stat root {};
  ASSERT_EQ(::stat("/proc/self", &root), 0);
  ASSERT_NE(own.mountOfDevice(root.st_dev), nullptr);
  EXPECT_EQ(own.mountOfDevice(root.st_dev)->type, "proc");
}

TEST(MountTableTest, LocalByTheLongestMountPrefix) {
  const MountTable table = MountTable::parse(mountinfo);
  const struct {
    const char* path;
    bool local;
    const char* mount;
  } cases[] = {
      {"/home/ming/Pictures/a.jpg", true, "/"},
      {"/mnt/nas", false, "/mnt/nas"},
      {"/mnt/nas/2024/a.nef", false, "/mnt/nas"},
      {"/mnt/nas2/a.nef", true, "/mnt/nas2"}, // a longer name is not a folder of /mnt/nas
      {"/mnt/nasty.jpg", true, "/"},          // nor is a file beside it
      {"/media/ming/My Card/DCIM/a.jpg", true, "/media/ming/My Card"},
      {"/run/media/ming/share/a.jpg", false, "/run/media/ming/share"},
      {"/home/ming/remote/a.jpg", false, "/home/ming/remote"},
      {"/home/ming/remote/local/a.jpg", true, "/home/ming/remote/local"}, // mounted inside
      {"/mnt/stack/a.jpg", false, "/mnt/stack"}, // the later mount over the point wins
      {"/srv/cloud/a.jpg", false, "/srv/cloud"},
      {"/srv/dav/a.jpg", false, "/srv/dav"},
      {"/srv/gluster/a.jpg", false, "/srv/gluster"},
      {"/srv/ceph/a.jpg", false, "/srv/ceph"},
      {"/srv/afs/a.jpg", false, "/srv/afs"},
      {"/srv/smb/a.jpg", false, "/srv/smb"},
      {"/srv/fuse/a.jpg", true, "/srv/fuse"}, // an unknown FUSE type counts as local
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(table.isLocal(c.path), c.local);
    ASSERT_NE(table.mountOf(c.path), nullptr);
    EXPECT_EQ(table.mountOf(c.path)->point, c.mount);
  }
  // Without a table, or for a path outside every mount, everything is local.
  EXPECT_TRUE(MountTable().isLocal("/mnt/nas/a.jpg"));
  EXPECT_TRUE(MountTable(std::vector<Mount>{{"/mnt/nas", "nfs", "0:1"}}).isLocal("/home/a.jpg"));
  EXPECT_FALSE(
      MountTable(std::vector<Mount>{{"/mnt/nas", "nfs", "0:1"}}).isLocal("/mnt/nas/a.jpg"));
}

TEST(MountTableTest, NetworkTypes) {
  for (const char* type :
       {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "glusterfs", "fuse.glusterfs",
        "fuse.sshfs", "sshfs", "fuse.rclone", "davfs", "fuse.davfs2"}) {
    EXPECT_TRUE(MountTable::isNetworkType(type)) << type;
  }
  for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs3", "fuseblk", "tmpfs",
                           "overlay", "autofs", "fuse.mergerfs", "", "unknownfs"}) {
    EXPECT_FALSE(MountTable::isNetworkType(type)) << type;
  }
}

} // namespace
