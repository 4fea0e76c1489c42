// The import scan: walks the files and folders the user dropped or chose and makes a new photo
// record for every supported image file found, and counts the new, known and unreadable ones for
// the import dialog.
//
// The walk reads each folder with readdir and takes the entry type from it, so a folder full of
// unsupported files costs no attribute reads; the records of the accepted files, which read each
// file's canonical path and stamp, are made afterwards in parallel. Hidden items (names beginning
// with ".") are not visited, symbolic links are never followed, and the inside of macOS packages
// (an application, a photo library) copied to this computer is not entered. A name that is not
// valid UTF-8 cannot be catalogued (the catalog stores texts), so such an entry is counted as
// skipped.

#include "ostrel/intake/Scan.hpp"

#include "ostrel/base/Files.hpp"
#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/base/Text.hpp"

#include <algorithm>
#include <array>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace ostrel {
namespace {

// Folder extensions that macOS shows as single files: their inside is not the user's folder
// tree (an application's resources, a photo library's previews).
constexpr std::array<std::string_view, 9> packageExtensions{
    "app",           "bundle",       "framework", "plugin",
    "photoslibrary", "photolibrary", "aplibrary", "migratedphotolibrary",
    "lrdata"};

bool isHidden(std::string_view name) {
  return name.starts_with('.');
}

bool isPackage(std::string_view name) {
  const std::string type = Scan::extension(std::filesystem::path(std::string(name)));
  return std::find(packageExtensions.begin(), packageExtensions.end(), type) !=
         packageExtensions.end();
}

// The path as a file URL gives it: "." and ".." removed, no trailing separator.
std::string standardized(const std::filesystem::path& url) {
  std::string text = url.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

std::string withoutTrailingSlashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

enum class Kind { regular, folder, link, other, unreadable };

Kind kindOf(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) {
    return Kind::link;
  }
  if (S_ISDIR(info.st_mode)) {
    return Kind::folder;
  }
  return S_ISREG(info.st_mode) ? Kind::regular : Kind::other;
}

Kind kindOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return Kind::unreadable;
  }
  return kindOf(info);
}

Kind kindOf(int folder, const dirent& entry) {
  switch (entry.d_type) {
  case DT_REG:
    return Kind::regular;
  case DT_DIR:
    return Kind::folder;
  case DT_LNK:
    return Kind::link;
  case DT_UNKNOWN:
    break;
  default:
    return Kind::other;
  }
  struct stat info {};
  if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return Kind::unreadable;
  }
  return kindOf(info);
}

class Walk {
public:
  Walk(const CancelToken& cancel, const Scan::FolderListed& listed)
      : cancel_(cancel), listed_(listed) {}

  // False when the scan was cancelled.
  bool input(const std::filesystem::path& url);
  // Makes the records of the files found, sorted; nothing when the scan was cancelled.
  std::optional<ImportBatch> finish();

private:
  bool folder(const std::string& root);
  bool readFolder(const FileDescriptor& folder, const std::string& source,
                  std::vector<std::string>& subfolders);
  void add(const std::string& path, const std::string& source);

  // A file to catalogue: its standardized path and the index of its source text.
  struct Found {
    std::string path;
    std::size_t source;
  };

  const CancelToken& cancel_;
  const Scan::FolderListed& listed_;
  std::size_t skipped_ = 0;
  std::vector<Found> found_;
  std::vector<std::string> sources_;
  std::unordered_set<std::string> seen_;
};

bool Walk::input(const std::filesystem::path& url) {
  if (cancel_.cancelled()) {
    return false;
  }
  const std::string path = url.string();
  const Kind kind = Text::isValidUtf8(path) ? kindOf(path) : Kind::unreadable;
  if (kind == Kind::unreadable || kind == Kind::link) {
    ++skipped_;
    return true;
  }
  if (kind == Kind::folder) {
    return folder(path);
  }
  const std::string name = url.filename().string();
  if (!Scan::accepts(url) || kind != Kind::regular || isHidden(name)) {
    return true;
  }
  add(standardized(url), withoutTrailingSlashes(url.parent_path().string()));
  return true;
}

// Walks a dropped folder depth first, each folder's subfolders in listing order. Every subfolder
// is opened relative to the open folder it was listed in, never by its full path, and without
// following a link: a folder swapped for a symbolic link while the walk is inside it cannot lead
// the walk anywhere else. The folders on the way down stay open while their subfolders are
// walked.
bool Walk::folder(const std::string& root) {
  const std::string source = withoutTrailingSlashes(root);
  const std::string start = standardized(root);
  struct Level {
    FileDescriptor folder;
    std::vector<std::string> subfolders;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  const auto enter = [&](int descriptor, std::string path) {
    if (descriptor < 0) {
      ++skipped_;
      return true;
    }
    Level level{FileDescriptor(descriptor, std::move(path)), {}, 0};
    if (!readFolder(level.folder, source, level.subfolders)) {
      return false;
    }
    levels.push_back(std::move(level));
    return true;
  };
  if (!enter(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), start)) {
    return false;
  }
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.subfolders.size()) {
      levels.pop_back();
      continue;
    }
    const std::string& name = level.subfolders[level.next++];
    const std::string& path = level.folder.path().native();
    const int descriptor =
        ::openat(level.folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!enter(descriptor, (path == "/" ? path : path + '/') + name)) {
      return false;
    }
  }
  return true;
}

// Lists one open folder: accepted files are added, the names of subfolders to walk collected.
bool Walk::readFolder(const FileDescriptor& folder, const std::string& source,
                      std::vector<std::string>& subfolders) {
  // The listing reads through its own descriptor; the folder's stays open for its subfolders.
  const int descriptor = ::dup(folder.get());
  DIR* listing = descriptor >= 0 ? ::fdopendir(descriptor) : nullptr;
  if (listing == nullptr) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    ++skipped_;
    return true;
  }
  const std::string& path = folder.path().native();
  const std::string prefix = path == "/" ? path : path + '/';
  bool going = true;
  while (const dirent* entry = ::readdir(listing)) {
    if (cancel_.cancelled()) {
      going = false;
      break;
    }
    const std::string_view name = entry->d_name;
    if (isHidden(name)) {
      continue;
    }
    if (!Text::isValidUtf8(name)) {
      ++skipped_;
      continue;
    }
    const Kind kind = kindOf(::dirfd(listing), *entry);
    if (kind == Kind::folder) {
      if (!isPackage(name)) {
        subfolders.emplace_back(name);
      }
      continue;
    }
    const std::filesystem::path url(prefix + std::string(name));
    if (kind == Kind::regular && Scan::accepts(url)) {
      add(url.string(), source);
    }
  }
  ::closedir(listing);
  if (going && listed_) {
    listed_(path);
  }
  return going;
}

void Walk::add(const std::string& path, const std::string& source) {
  if (!seen_.insert(path).second) {
    return;
  }
  if (sources_.empty() || sources_.back() != source) {
    sources_.push_back(source);
  }
  found_.push_back({path, sources_.size() - 1});
}

// Making a record reads the file system (canonical path, stamp), so the records are made in
// parallel; the result is the same as one after the other.
std::optional<ImportBatch> Walk::finish() {
  struct Made {
    Photo photo;
    std::string key;
  };
  std::vector<std::optional<Made>> made;
  try {
    made = parallelMap(
        found_.size(), cancel_,
        [&](std::size_t i) -> std::optional<Made> {
          Photo photo(std::filesystem::path(found_[i].path), sources_[found_[i].source]);
          // A linked folder can lead out of UTF-8, which the catalog cannot store.
          if (!Text::isValidUtf8(photo.path)) {
            return std::nullopt;
          }
          std::string key = Text::sortKey(photo.path);
          return Made{std::move(photo), std::move(key)};
        },
        64);
  } catch (const Cancelled&) {
    return std::nullopt;
  }

  // The file browser's order: numbers by value, case ignored; equal keys keep discovery order.
  std::vector<std::size_t> order;
  order.reserve(made.size());
  ImportBatch batch;
  batch.skipped = skipped_;
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (made[i]) {
      order.push_back(i);
    } else {
      ++batch.skipped;
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t l, std::size_t r) { return made[l]->key < made[r]->key; });
  batch.photos.reserve(order.size());
  for (const std::size_t i : order) {
    batch.photos.push_back(std::move(made[i]->photo));
  }
  return batch;
}

} // namespace

std::size_t ImportBatch::missing() const {
  return static_cast<std::size_t>(
      std::count_if(photos.begin(), photos.end(), [](const Photo& photo) { return !photo.stamp; }));
}

ImportPreview::ImportPreview(const ImportBatch& batch, std::span<const Photo> existingPhotos) {
  std::unordered_set<std::string_view> paths;
  std::unordered_set<std::string_view> unread;
  for (const Photo& photo : batch.photos) {
    paths.insert(photo.path);
    if (!photo.stamp) {
      unread.insert(photo.path);
    }
  }
  std::unordered_set<std::string_view> known;
  for (const Photo& photo : existingPhotos) {
    if (paths.contains(photo.path)) {
      known.insert(photo.path);
    }
  }
  added = paths.size() - known.size();
  existing = known.size();
  missing = unread.size();
}

ImportBatch Scan::files(std::span<const std::filesystem::path> urls, const CancelToken& cancel) {
  return files(urls, cancel, {});
}

ImportBatch Scan::files(std::span<const std::filesystem::path> urls, const CancelToken& cancel,
                        const FolderListed& listed) {
  Walk walk(cancel, listed);
  for (const auto& url : urls) {
    if (!walk.input(url)) {
      return ImportBatch();
    }
  }
  return walk.finish().value_or(ImportBatch());
}

} // namespace ostrel
