/*
 * Works out, from the storage tree, the expanded folder ids and the volume map, which folders are
 * listed and how their rows look. The functions keep no state and depend only on their arguments.
 * Depth 0 marks a volume root whose id is its own path; deeper folders are traced back to theirs
 * through StorageNode::root().
 */
#include "pelorin/library/sidebar/SourceTree.hpp"

#include <algorithm>

namespace pelorin::SourceTree {

namespace {

constexpr qreal levelIndent = 12;
constexpr int deepestIndent = 4;

void walk(const std::vector<ostrel::StorageNode>& nodes, int depth,
          const std::set<std::string>& expanded, std::vector<Entry>& entries) {
  for (const ostrel::StorageNode& node : nodes) {
    entries.push_back({&node, depth});
    // An expanded id below a collapsed folder has no effect until that folder is expanded too.
    if (expanded.contains(node.id)) {
      walk(node.children, depth + 1, expanded, entries);
    }
  }
}

// The path without its last component ("/a/b" gives "/a", "/a" gives "/").
std::string parentOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) {
    return "/";
  }
  return std::string(path.substr(0, slash));
}

} // namespace

std::vector<Entry> flatten(const std::vector<ostrel::StorageNode>& roots,
                           const std::set<std::string>& expanded) {
  std::vector<Entry> entries;
  walk(roots, 0, expanded, entries);
  return entries;
}

std::string volumeRoot(std::string_view id, int depth) {
  return depth == 0 ? std::string(id) : ostrel::StorageNode::root(id);
}

bool offline(std::string_view root, const std::optional<VolumeMap>& volumes) {
  return root != "/" && volumes && !volumes->contains(std::string(root));
}

Symbol symbol(std::string_view id, int depth, const std::optional<VolumeMap>& volumes) {
  if (depth > 0) {
    return "folder";
  }
  if (id == "/") {
    return "desktopcomputer";
  }
  if (volumes) {
    const auto found = volumes->find(std::string(id));
    // The mapped value is true for a local volume, so the negation picks out network ones.
    if (found != volumes->end() && !found->second) {
      return "network";
    }
  }
  return "externaldrive";
}

qreal indent(int depth) {
  // Depth 3 gives 36; depth 7 is clamped to 4 and gives 48.
  return levelIndent * std::clamp(depth, 0, deepestIndent);
}

std::set<std::string> revealing(std::string_view path, std::set<std::string> expanded) {
  const std::string root = ostrel::StorageNode::root(path);
  std::string current(path);
  // With root "/mnt/a", the path "/mnt/a/b/c" adds "/mnt/a/b" and "/mnt/a", then stops. The test
  // for "/" guarantees an end, since the parent of "/" is "/" again.
  while (current != root && current.starts_with('/') && current != "/") {
    current = parentOf(current);
    expanded.insert(current);
  }
  return expanded;
}

} // namespace pelorin::SourceTree
