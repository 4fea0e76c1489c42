#pragma once

// The source folder tree of the library sidebar: the folders that hold the catalog's originals,
// one tree per storage root ("/" for the computer's own disks, one root per mounted volume), each
// folder with the number of photos at or below it. The tree is computed from the photo paths
// alone, without touching the file system, and the same containment rule serves the `source`
// browsing scope, so a folder's count is what browsing that folder shows before filters.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct Photo;

struct StorageNode {
  // The folder's absolute path: "/" for the computer's own disks, the volume's mount folder for a
  // storage root, otherwise the folder path without a trailing "/".
  std::string id;
  // Photos whose folder is this folder or lies below it.
  std::size_t count = 0;
  // Subfolders that lead to photos, in file-browser order.
  std::vector<StorageNode> children;

  // The storage root of a path: the mount folder of a volume when the path lies inside one
  // (/Volumes/NAME, /mnt/NAME, /media/USER/NAME, /run/media/USER/NAME, with something after the
  // name), otherwise "/". The mount folder itself belongs to "/".
  static std::string root(std::string_view path);

  // Whether the photo lies in the folder or below it. The folder "/" holds everything whose
  // storage root is "/"; any other folder holds the paths that begin with it followed by "/".
  static bool contains(const Photo& photo, std::string_view folder);
  static bool containsPath(std::string_view path, std::string_view folder);

  // The sorted list of storage roots holding the photos. When the only way from "/" to the photos
  // runs through the user's home folder (/home/NAME or /Users/NAME) and nothing lies directly in
  // it or its parent, those two levels are left out of the display (their paths stay the ids of
  // the deeper nodes), unless `preserving` names one of them.
  static std::vector<StorageNode> tree(std::span<const Photo> photos, std::string_view home,
                                       const std::optional<std::string>& preserving);
  // The same from the paths alone.
  static std::vector<StorageNode> treeOfPaths(std::span<const std::string_view> paths,
                                              std::string_view home,
                                              const std::optional<std::string>& preserving);
};

} // namespace ostrel
