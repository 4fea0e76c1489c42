/*
 * Turns mountinfo text into Mount records and answers path and device lookups over them. `parse`
 * cuts the text into lines, and `parseLine` takes each apart with `nextField`, whose empty result
 * means the line has run out. Lookups scan the records in order, which matters: `mountOf` lets a
 * later match of equal length win, while `mountOfDevice` stops at the first. The pointers they
 * return point into the table's own vector, so they are good only while that table lives
 * unchanged.
 */
#include "ostrel/base/MountTable.hpp"

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/sysmacros.h>

namespace ostrel {

namespace {

// The next field of a line of space-separated fields, moving `line` past it.
std::string_view nextField(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const std::size_t end = line.find(' ');
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

bool isOctal(char c) {
  return c >= '0' && c <= '7';
}

// The kernel writes space, tab, newline and backslash in paths as \040, \011, \012 and \134.
std::string unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      // Three octal digits make one byte: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space. The loop's
      // own increment steps over the fourth character.
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
      continue;
    }
    text += field[i];
  }
  return text;
}

// One line: "36 35 98:0 /root /point options [optional fields…] - type source super-options".
bool parseLine(std::string_view line, Mount& mount) {
  std::string_view fields = line;
  std::array<std::string_view, 5> leading;
  for (std::string_view& field : leading) {
    field = nextField(fields);
    if (field.empty()) {
      return false;
    }
  }
  // The number of optional fields varies, so they are skipped up to the lone "-". A line that ends
  // before it yields empty fields forever, hence the check inside the loop.
  for (std::string_view field = nextField(fields); field != "-"; field = nextField(fields)) {
    if (field.empty()) {
      return false;
    }
  }
  const std::string_view type = nextField(fields);
  if (type.empty() || leading[4].front() != '/') {
    return false;
  }
  // Written only after every check has passed, so a rejected line leaves `mount` untouched.
  mount.point = unescaped(leading[4]);
  mount.type = std::string(type);
  mount.device = std::string(leading[2]);
  return true;
}

// Whether `point` is `path` itself or a folder above it.
bool holds(std::string_view point, std::string_view path) {
  // The root already ends in a slash, so the test below would look for a second one and miss
  // "/home".
  if (point == "/") {
    return !path.empty() && path.front() == '/';
  }
  if (path.substr(0, point.size()) != point) {
    return false;
  }
  // The prefix must end at a folder boundary: "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab".
  return path.size() == point.size() || path[point.size()] == '/';
}

} // namespace

MountTable MountTable::parse(std::string_view mountinfo) {
  std::vector<Mount> mounts;
  while (!mountinfo.empty()) {
    const std::size_t end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    // The last line may lack a newline; `npos + 1` would wrap to 0, remove nothing and loop
    // forever.
    mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
    Mount mount;
    if (parseLine(line, mount)) {
      mounts.push_back(std::move(mount));
    }
  }
  return MountTable(std::move(mounts));
}

MountTable MountTable::read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str());
}

const Mount* MountTable::mountOf(std::string_view path) const {
  const Mount* best = nullptr;
  for (const Mount& mount : mounts_) {
    if (holds(mount.point, path) && (!best || mount.point.size() >= best->point.size())) {
      best = &mount;
    }
  }
  return best;
}

const Mount* MountTable::mountOfDevice(dev_t device) const {
  const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (const Mount& mount : mounts_) {
    if (mount.device == numbers) {
      return &mount;
    }
  }
  return nullptr;
}

bool MountTable::isLocal(std::string_view path) const {
  const Mount* mount = mountOf(path);
  return !mount || !isNetworkType(mount->type);
}

bool MountTable::isNetworkType(std::string_view type) {
  static constexpr std::string_view fuse = "fuse.";
  // "fuse.sshfs" is looked up as "sshfs", while "fuseblk" has no dot, stays whole and counts as
  // local.
  if (type.substr(0, fuse.size()) == fuse) {
    type.remove_prefix(fuse.size());
  }
  static constexpr std::array<std::string_view, 14> network = {
      "nfs", "nfs4", "cifs",  "smb3",   "smbfs", "smb",    "9p",
      "afs", "ceph", "sshfs", "rclone", "davfs", "davfs2", "glusterfs"};
  for (const std::string_view name : network) {
    if (type == name) {
      return true;
    }
  }
  return false;
}

} // namespace ostrel
