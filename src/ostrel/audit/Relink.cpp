// Relink planning: component-wise paths, a symbolic-link-refusing directory walk, the case rule
// of the new folder's volume and the occupancy test.

#include "ostrel/audit/Relink.hpp"

#include "ostrel/base/MountTable.hpp"
#include "ostrel/base/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <optional>
#include <span>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

namespace ostrel::Relink {
namespace {

using Components = std::vector<std::string>;

// File system magic numbers that <linux/magic.h> may lack on older headers.
constexpr unsigned long exfatMagic = 0x2011BAB0;
constexpr unsigned long ntfsMagic = 0x5346544E;
constexpr unsigned long cifsMagic = 0xFF534D42;
constexpr unsigned long smb2Magic = 0xFE534D42;
constexpr unsigned long smbMagic = 0x517B;
constexpr unsigned long fuseMagic = 0x65735546;

// A descriptor closed when the value goes.
class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }

private:
  void reset() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
    descriptor_ = -1;
  }

  int descriptor_ = -1;
};

std::string joined(const Components& parts) {
  if (parts.empty()) {
    return "/";
  }
  std::string path;
  for (const auto& part : parts) {
    path += '/';
    path += part;
  }
  return path;
}

bool startsWith(const Components& parts, const Components& prefix) {
  return parts.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), parts.begin());
}

// The path begins with "/", has no "//" and no control or format character (the text module's
// rule: a zero-width or bidirectional character could make a folder read as another), and none
// of the given components is "." or ".." or holds a backslash.
bool valid(std::string_view path, std::span<const std::string> parts) {
  if (!path.starts_with('/') || path.find("//") != std::string_view::npos ||
      Text::hasControlOrFormatCharacter(path)) {
    return false;
  }
  return std::none_of(parts.begin(), parts.end(), [](const std::string& part) {
    return part == "." || part == ".." || part.find('\\') != std::string::npos;
  });
}

Components folder(const std::string& path) {
  const auto parts = components(path);
  if (!Text::isValidUtf8(path) || !valid(path, parts)) {
    throw OstrelError("请选择本地文件夹或已挂载的卷");
  }
  return parts;
}

[[noreturn]] void refuseLink(const std::string& name) {
  throw OstrelError("无法通过符号链接「" + name + "」关联原片");
}

// Answers whether a path leads to a regular file through real directories only. The walk opens
// each directory relative to the one before with O_NOFOLLOW, so a link swapped in during the
// walk is never followed; "/tmp" and "/var" are system locations and are followed unexamined.
// Directories already verified are not examined again, and the last few directories stay open.
class DirectoryWalk {
public:
  // Throws the link message for a symbolic link met on the way or at the end.
  bool regularFile(const Components& parts) {
    if (parts.empty()) {
      return false;
    }
    const Components parent(parts.begin(), parts.end() - 1);
    const auto directory = openDirectory(parent);
    if (!directory) {
      return false;
    }
    if (parts.size() == 1 && systemLocation("/" + parts.back())) {
      return false;
    }
    struct stat item {};
    if (::fstatat(*directory, parts.back().c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
      return false;
    }
    if (S_ISLNK(item.st_mode)) {
      refuseLink(parts.back());
    }
    return S_ISREG(item.st_mode);
  }

private:
  static bool systemLocation(const std::string& prefix) {
    return prefix == "/tmp" || prefix == "/var";
  }

  // The open directory at `parts`, or nothing when a component is missing or not a directory.
  std::optional<int> openDirectory(const Components& parts) {
    const auto path = joined(parts);
    const auto cached = std::find_if(open_.begin(), open_.end(),
                                     [&](const auto& entry) { return entry.first == path; });
    if (cached != open_.end()) {
      std::rotate(open_.begin(), cached, cached + 1);
      return open_.front().second.get();
    }
    Descriptor directory(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string prefix;
    for (const auto& part : parts) {
      prefix += '/';
      prefix += part;
      const bool system = systemLocation(prefix);
      const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (system ? 0 : O_NOFOLLOW);
      Descriptor next(::openat(directory.get(), part.c_str(), flags));
      if (!next.valid()) {
        if (!system && !verified_.contains(prefix)) {
          classifyFailure(directory.get(), part);
        }
        return std::nullopt;
      }
      if (!system) {
        verified_.insert(prefix);
      }
      directory = std::move(next);
    }
    if (open_.size() == openLimit) {
      open_.pop_back();
    }
    open_.emplace(open_.begin(), path, std::move(directory));
    return open_.front().second.get();
  }

  // A component that could not be opened as a directory: a symbolic link refuses the plan,
  // anything else (missing, a file) just means "not there".
  static void classifyFailure(int directory, const std::string& part) {
    struct stat item {};
    if (::fstatat(directory, part.c_str(), &item, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(item.st_mode)) {
      refuseLink(part);
    }
  }

  std::unordered_set<std::string> verified_;
  // The most recently used open directories, the latest first: a plan alternates between a
  // photo's old and new folder, and catalogs list the files of one folder together.
  static constexpr std::size_t openLimit = 8;
  std::vector<std::pair<std::string, Descriptor>> open_;
};

// The file system type name of the mount that holds `device`, from /proc/self/mountinfo.
std::string mountType(dev_t device) {
  const MountTable mounts = MountTable::read();
  const Mount* mount = mounts.mountOfDevice(device);
  return mount ? mount->type : std::string();
}

// FUSE mounts of block devices are NTFS (ntfs-3g) or exFAT (exfat-fuse) in practice; a subtype,
// when given, names the file system.
bool fuseIgnoresCase(const std::string& path) {
  struct stat item {};
  if (::stat(path.c_str(), &item) != 0) {
    return false;
  }
  const auto type = Text::lowercased(mountType(item.st_dev));
  return type == "fuseblk" || type.find("ntfs") != std::string::npos ||
         type.find("exfat") != std::string::npos;
}

bool caseFolded(const std::string& path) {
  const Descriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  if (!folder.valid()) {
    return false;
  }
  int flags = 0;
  return ::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
}

// The source of a relinked photo: a Lightroom source stays; a source folder inside the old
// folder that holds the photo moves along; anything else becomes the new folder.
std::string movedSource(const Photo& photo, const Components& photoParts,
                        const Components& oldFolder, const Components& newFolder) {
  if (std::string_view(photo.source).starts_with(Photo::lightroomPrefix)) {
    return photo.source;
  }
  const auto source = components(photo.source);
  const Components photoFolder(photoParts.begin(), photoParts.end() - 1);
  if (startsWith(source, oldFolder) && startsWith(photoFolder, source)) {
    auto moved = newFolder;
    moved.insert(moved.end(), source.begin() + static_cast<std::ptrdiff_t>(oldFolder.size()),
                 source.end());
    return joined(moved);
  }
  return joined(newFolder);
}

std::string lastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool stillInPlace(const Photo& photo, const Components& parts, DirectoryWalk& walk) {
  if (!photo.stamp || !walk.regularFile(parts)) {
    return false;
  }
  try {
    photo.checkOriginal();
    return true;
  } catch (const OstrelError&) {
    // Missing or changed: the photo stays a candidate.
    return false;
  }
}

} // namespace

Components components(std::string_view path) {
  Components parts;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    const auto end = std::min(path.find('/', begin), path.size());
    if (end > begin) {
      parts.emplace_back(path.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return parts;
}

bool ignoresCase(const std::string& path) {
  struct statfs volume {};
  if (::statfs(path.c_str(), &volume) != 0) {
    return false;
  }
  switch (static_cast<unsigned long>(volume.f_type)) {
  case MSDOS_SUPER_MAGIC:
  case exfatMagic:
  case ntfsMagic:
  case cifsMagic:
  case smb2Magic:
  case smbMagic:
    return true;
  case fuseMagic:
    return fuseIgnoresCase(path);
  default:
    return caseFolded(path);
  }
}

std::vector<Photo> prepare(const std::vector<Photo>& photos, const std::string& oldFolder,
                           const std::string& newFolder, const CancelToken& cancel,
                           bool (*ignoresCaseOf)(const std::string& folder)) {
  const auto from = folder(oldFolder);
  const auto to = folder(newFolder);
  const auto newFolderPath = joined(to);
  DirectoryWalk walk;
  std::optional<bool> insensitive;
  std::optional<std::unordered_set<std::string>> occupied;
  const auto folded = [&](const std::string& path) {
    if (!insensitive) {
      insensitive = ignoresCaseOf(newFolderPath);
    }
    return *insensitive ? Text::lowercased(path) : path;
  };

  std::vector<Photo> relinked;
  for (const auto& photo : photos) {
    cancel.check();
    if (!Text::isValidUtf8(photo.path)) {
      continue;
    }
    const auto parts = components(photo.path);
    if (parts.size() <= from.size() || !startsWith(parts, from)) {
      continue;
    }
    const std::span<const std::string> below(
        parts.begin() + static_cast<std::ptrdiff_t>(from.size()), parts.end());
    if (!valid(photo.path, below)) {
      throw OstrelError("原片路径无效");
    }
    if (stillInPlace(photo, parts, walk)) {
      continue;
    }
    auto target = to;
    target.insert(target.end(), below.begin(), below.end());
    if (!walk.regularFile(target)) {
      continue;
    }
    const auto targetPath = joined(target);
    auto copy = photo;
    try {
      copy.reconnect(targetPath);
    } catch (const OstrelError&) {
      continue;
    }
    if (!Text::isValidUtf8(copy.path)) {
      continue;
    }
    const auto newKey = folded(copy.path);
    if (newKey != folded(photo.path)) {
      if (!occupied) {
        occupied.emplace();
        for (const auto& other : photos) {
          occupied->insert(folded(other.path));
        }
      }
      if (!occupied->insert(newKey).second) {
        throw OstrelError("「" + lastComponent(targetPath) + "」已在图库中");
      }
    }
    copy.source = movedSource(photo, parts, from, to);
    relinked.push_back(std::move(copy));
  }
  return relinked;
}

} // namespace ostrel::Relink
