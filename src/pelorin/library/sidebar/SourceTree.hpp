#pragma once

// The rules of the sidebar's source list, apart from any widget: which folders of the storage
// tree are listed (the roots and the children of expanded folders, depth first), which volume a
// folder belongs to and whether that volume is offline, the symbol of a folder row, the indent
// of a depth, and the folders to expand to reveal a hidden folder.

#include "ostrel/browse/Storage.hpp"
#include "pelorin/kit/Symbol.hpp"
#include "pelorin/library/sidebar/VolumeScan.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::SourceTree {

struct Entry {
  const ostrel::StorageNode* node;
  int depth;
};

// The visible part of the tree, depth first in display order: every root at depth 0 and, below
// each node whose id is expanded, its children at the next depth. Collapsed branches are not
// visited. The entries point into `roots`.
std::vector<Entry> flatten(const std::vector<ostrel::StorageNode>& roots,
                           const std::set<std::string>& expanded);

// The volume root of a folder row: the folder itself at depth 0, else its storage root
// (a volume's mount folder, or "/").
std::string volumeRoot(std::string_view id, int depth);

// A volume root is offline when it is not "/", the mounted volumes are known and it is not
// among them. While the volumes are unknown nothing is offline.
bool offline(std::string_view root, const std::optional<VolumeMap>& volumes);

// "folder" below the roots; at depth 0 "desktopcomputer" for "/", "network" for a mounted
// network volume and "externaldrive" for every other volume (local, not mounted, or unknown).
Symbol symbol(std::string_view id, int depth, const std::optional<VolumeMap>& volumes);

// The leading indent of a row: 12 per level, at most 4 levels.
qreal indent(int depth);

// The expanded set with every folder above `path` added, up to and including its volume root;
// the path itself is not added.
std::set<std::string> revealing(std::string_view path, std::set<std::string> expanded);

} // namespace pelorin::SourceTree
