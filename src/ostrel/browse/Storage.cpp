// The storage-root rule and the folder tree. The tree is built from the distinct folders of the
// photos, not from every photo: one pass groups the photos by folder, and only the distinct
// folders walk up to their roots, adding their counts on the way.

#include "ostrel/browse/Storage.hpp"

#include "ostrel/base/Text.hpp"
#include "ostrel/model/Models.hpp"

#include <algorithm>
#include <array>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>
#include <unordered_map>
#include <unordered_set>

namespace ostrel {
namespace {

// Where volumes are mounted: a fixed prefix followed by a number of name components, the last of
// which is the volume's own name (/media and /run/media put the user's name first).
struct MountPattern {
  std::string_view prefix;
  int components;
};

constexpr std::array<MountPattern, 4> mountPatterns{{
    {"/Volumes/", 1},
    {"/mnt/", 1},
    {"/media/", 2},
    {"/run/media/", 2},
}};

// The length of the volume's mount folder at the start of `path`, when the path lies inside one
// (that is, something follows the mount folder after a "/").
std::optional<std::size_t> mountLength(std::string_view path) {
  for (const auto& pattern : mountPatterns) {
    if (!path.starts_with(pattern.prefix)) {
      continue;
    }
    std::size_t end = pattern.prefix.size();
    bool inside = true;
    for (int component = 0; component < pattern.components && inside; ++component) {
      const std::size_t slash = path.find('/', end);
      inside = slash != std::string_view::npos && slash > end;
      end = inside ? slash + 1 : end;
    }
    if (inside) {
      return end - 1;
    }
  }
  return std::nullopt;
}

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  return path;
}

// The folder of a photo path: the path up to its last "/", or "/" when that is the first
// character. Doubled separators before the name are dropped.
std::string_view folderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == 0) {
    return "/";
  }
  return withoutTrailingSlashes(path.substr(0, slash));
}

// The parent of an absolute folder path ("/a/b" gives "/a", "/a" gives "/").
std::string_view parentOf(std::string_view folder) {
  return folderOf(withoutTrailingSlashes(folder));
}

struct Folders {
  std::unordered_map<std::string_view, std::size_t> direct;
  std::unordered_map<std::string_view, std::size_t> totals;
  std::unordered_map<std::string_view, std::unordered_set<std::string_view>> children;
  std::unordered_set<std::string_view> roots;
};

// The storage root of a folder, a prefix of it or "/". Appending "/" makes a volume's mount
// folder its own root and keeps a folder such as /Volumes itself under "/".
std::string_view rootOfFolder(std::string_view folder) {
  std::string withSlash(folder);
  withSlash += '/';
  const auto length = mountLength(withSlash);
  return length ? folder.substr(0, *length) : std::string_view("/");
}

void addFolder(std::string_view folder, std::size_t count, Folders& folders) {
  const std::string_view root = rootOfFolder(folder);
  folders.roots.insert(root);
  folders.totals[folder] += count;
  std::string_view current = folder;
  while (current != root && current != "/") {
    const std::string_view parent = parentOf(current);
    folders.children[parent].insert(current);
    folders.totals[parent] += count;
    current = parent;
  }
}

bool isOnlyChild(const Folders& folders, std::string_view parent, std::string_view child) {
  const auto found = folders.children.find(parent);
  return found != folders.children.end() && found->second.size() == 1 &&
         found->second.contains(child);
}

// Leaves the home folder and its parent out of the display when they are only a corridor.
void collapseHome(Folders& folders, std::string_view home,
                  const std::optional<std::string>& preserving) {
  home = withoutTrailingSlashes(home);
  const std::string_view parent = parentOf(home);
  if (parent != "/Users" && parent != "/home") {
    return;
  }
  if (preserving) {
    const std::string_view kept = withoutTrailingSlashes(*preserving);
    if (kept == parent || kept == home) {
      return;
    }
  }
  if (!isOnlyChild(folders, "/", parent) || !isOnlyChild(folders, parent, home)) {
    return;
  }
  if (folders.direct.contains(parent) || folders.direct.contains(home)) {
    return;
  }
  const auto homeChildren = folders.children.find(home);
  auto replacement = homeChildren != folders.children.end()
                         ? homeChildren->second
                         : std::unordered_set<std::string_view>{};
  folders.children["/"] = std::move(replacement);
}

std::vector<StorageNode> level(const std::unordered_set<std::string_view>& paths,
                               const Folders& folders) {
  struct Keyed {
    std::string key;
    std::string_view path;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(paths.size());
  for (const std::string_view path : paths) {
    keyed.push_back({Text::sortKey(path), path});
  }
  // Equal keys fall back to the plain text so that the order never depends on hashing.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& left, const Keyed& right) {
    if (left.key != right.key) {
      return left.key < right.key;
    }
    return left.path < right.path;
  });

  std::vector<StorageNode> nodes;
  nodes.reserve(keyed.size());
  for (const auto& entry : keyed) {
    StorageNode node;
    node.id = std::string(entry.path);
    const auto total = folders.totals.find(entry.path);
    node.count = total != folders.totals.end() ? total->second : 0;
    const auto children = folders.children.find(entry.path);
    if (children != folders.children.end()) {
      node.children = level(children->second, folders);
    }
    nodes.push_back(std::move(node));
  }
  return nodes;
}

} // namespace

std::string StorageNode::root(std::string_view path) {
  const auto length = mountLength(path);
  return length ? std::string(path.substr(0, *length)) : std::string("/");
}

bool StorageNode::containsPath(std::string_view path, std::string_view folder) {
  if (folder == "/") {
    return !mountLength(path);
  }
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool StorageNode::contains(const Photo& photo, std::string_view folder) {
  return containsPath(photo.path, folder);
}

namespace {

// The tree of the folders holding the absolute paths among `paths`, each read by `pathOf`. The
// paths are counted by folder in parallel, since on a large catalog this is on the way to the
// first screen; isolated, so that a caller on the GUI thread helps only with this count.
template <class Items, class PathOf>
std::vector<StorageNode> treeOf(const Items& paths, PathOf pathOf, std::string_view home,
                                const std::optional<std::string>& preserving) {
  using Counts = std::unordered_map<std::string_view, std::size_t>;
  Folders folders;
  folders.direct = tbb::this_task_arena::isolate([&] {
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, paths.size(), 8192), Counts{},
        [&](const tbb::blocked_range<std::size_t>& range, Counts counts) {
          for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const std::string_view path = pathOf(paths[i]);
            if (path.starts_with('/')) {
              ++counts[folderOf(path)];
            }
          }
          return counts;
        },
        [](Counts left, Counts right) {
          if (left.size() < right.size()) {
            std::swap(left, right);
          }
          for (const auto& [folder, count] : right) {
            left[folder] += count;
          }
          return left;
        });
  });
  for (const auto& [folder, count] : folders.direct) {
    addFolder(folder, count, folders);
  }
  collapseHome(folders, home, preserving);
  return level(folders.roots, folders);
}

} // namespace

// The paths are read from the records in place: a list of them would be megabytes of fresh
// memory on a large catalog, written once, on the way to the first screen.
std::vector<StorageNode> StorageNode::tree(std::span<const Photo> photos, std::string_view home,
                                           const std::optional<std::string>& preserving) {
  return treeOf(
      photos, [](const Photo& photo) -> std::string_view { return photo.path; }, home, preserving);
}

std::vector<StorageNode> StorageNode::treeOfPaths(std::span<const std::string_view> paths,
                                                  std::string_view home,
                                                  const std::optional<std::string>& preserving) {
  return treeOf(
      paths, [](std::string_view path) { return path; }, home, preserving);
}

} // namespace ostrel
