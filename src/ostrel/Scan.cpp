// The import scan: walks the files and folders the user dropped or chose and makes a new photo
// record for every supported image file found, and counts the new, known and unreadable ones for
// the import dialog.
//
// The walk reads each folder with readdir and takes the entry type from it, so a folder full of
// unsupported files costs no attribute reads; the photo record itself reads the stamp of each
// accepted file. Hidden items (names beginning with ".") are not visited, symbolic links are
// never followed, and the inside of macOS packages (an application, a photo library) copied to
// this computer is not entered. A name that is not valid UTF-8 cannot be catalogued (the catalog
// stores texts), so such an entry is counted as skipped.

#include "ostrel/Scan.hpp"

#include "ostrel/Text.hpp"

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
  explicit Walk(const CancelToken& cancel) : cancel_(cancel) {}

  // False when the scan was cancelled.
  bool input(const std::filesystem::path& url);
  ImportBatch finish();

private:
  bool folder(const std::string& root);
  bool readFolder(const std::string& path, const std::string& source,
                  std::vector<std::string>& subfolders);
  void add(const std::string& path, const std::string& source);

  const CancelToken& cancel_;
  ImportBatch batch_;
  std::unordered_set<std::string> seen_;
};

bool Walk::input(const std::filesystem::path& url) {
  if (cancel_.cancelled()) {
    return false;
  }
  const std::string path = url.string();
  const Kind kind = Text::isValidUtf8(path) ? kindOf(path) : Kind::unreadable;
  if (kind == Kind::unreadable || kind == Kind::link) {
    ++batch_.skipped;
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

bool Walk::folder(const std::string& root) {
  const std::string source = withoutTrailingSlashes(root);
  const std::string start = standardized(root);
  std::vector<std::string> pending{start};
  while (!pending.empty()) {
    const std::string path = std::move(pending.back());
    pending.pop_back();
    std::vector<std::string> subfolders;
    if (!readFolder(path, source, subfolders)) {
      return false;
    }
    // Visit subfolders in the order they were listed.
    pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                   std::make_move_iterator(subfolders.rend()));
  }
  return true;
}

bool Walk::readFolder(const std::string& path, const std::string& source,
                      std::vector<std::string>& subfolders) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* listing = descriptor >= 0 ? ::fdopendir(descriptor) : nullptr;
  if (listing == nullptr) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    ++batch_.skipped;
    return true;
  }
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
      ++batch_.skipped;
      continue;
    }
    const Kind kind = kindOf(::dirfd(listing), *entry);
    if (kind == Kind::folder) {
      if (!isPackage(name)) {
        subfolders.push_back(prefix + std::string(name));
      }
      continue;
    }
    const std::filesystem::path url(prefix + std::string(name));
    if (kind == Kind::regular && Scan::accepts(url)) {
      add(url.string(), source);
    }
  }
  ::closedir(listing);
  return going;
}

void Walk::add(const std::string& path, const std::string& source) {
  if (!seen_.insert(path).second) {
    return;
  }
  Photo photo(std::filesystem::path(path), source);
  // The canonical path can leave UTF-8 through a linked folder; the catalog cannot store it.
  if (!Text::isValidUtf8(photo.path)) {
    ++batch_.skipped;
    return;
  }
  batch_.photos.push_back(std::move(photo));
}

ImportBatch Walk::finish() {
  // The file browser's order: numbers by value, case ignored; equal keys keep discovery order.
  struct Keyed {
    std::string key;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(batch_.photos.size());
  for (std::size_t i = 0; i < batch_.photos.size(); ++i) {
    keyed.push_back({Text::sortKey(batch_.photos[i].path), i});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& l, const Keyed& r) { return l.key < r.key; });
  std::vector<Photo> sorted;
  sorted.reserve(keyed.size());
  for (const auto& entry : keyed) {
    sorted.push_back(std::move(batch_.photos[entry.index]));
  }
  batch_.photos = std::move(sorted);
  return std::move(batch_);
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
  Walk walk(cancel);
  for (const auto& url : urls) {
    if (!walk.input(url)) {
      return ImportBatch();
    }
  }
  if (cancel.cancelled()) {
    return ImportBatch();
  }
  return walk.finish();
}

} // namespace ostrel
