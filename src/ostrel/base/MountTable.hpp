#pragma once

// The mounted file systems, read from the kernel's mount table (/proc/self/mountinfo), and the
// questions asked of them: which mount holds a path or a device, and whether that is a local
// disk or a network share. Network file systems (NFS, SMB/CIFS, 9P, AFS, Ceph, GlusterFS,
// SSHFS, rclone, WebDAV) may stall or vanish with the network, so work on their files is
// treated with the care an unplugged disk needs; everything else, and anything unknown, counts
// as local.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ostrel {

struct Mount {
  std::string point;  // where it is mounted, absolute, as the kernel spells it
  std::string type;   // the file system type ("ext4", "nfs4", "fuse.sshfs" …)
  std::string device; // the device numbers "major:minor" (st_dev of its files)
  bool operator==(const Mount&) const = default;
};

class MountTable {
public:
  MountTable() = default;
  // The mounts in the order they were made (later mounts over the same point hide earlier ones).
  explicit MountTable(std::vector<Mount> mounts) : mounts_(std::move(mounts)) {}

  // The table in the format of /proc/<pid>/mountinfo; malformed lines are skipped. Mount points
  // have their octal escapes (\040 for a space …) undone.
  static MountTable parse(std::string_view mountinfo);
  // The table of the file, or an empty table when it cannot be read.
  static MountTable read(const std::filesystem::path& file = "/proc/self/mountinfo");

  // The mount holding `path` (absolute): the one with the longest mount point that is the path
  // itself or a folder above it, the latest one among equals; nullptr when none is.
  const Mount* mountOf(std::string_view path) const;

  // The first mount of the device that holds a file (its st_dev), or nullptr.
  const Mount* mountOfDevice(dev_t device) const;

  // False only when the mount holding `path` is a network file system; a path outside every
  // known mount counts as local.
  bool isLocal(std::string_view path) const;

  // Whether a file system type is a network one ("nfs", "nfs4", "cifs", "smb3", "9p",
  // "fuse.sshfs" …); FUSE types are judged by the name after "fuse.".
  static bool isNetworkType(std::string_view type);

  const std::vector<Mount>& mounts() const { return mounts_; }
  bool operator==(const MountTable&) const = default;

private:
  std::vector<Mount> mounts_;
};

} // namespace ostrel
