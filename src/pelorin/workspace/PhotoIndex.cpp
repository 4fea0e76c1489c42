/*
 * Builds a sorted array of ids with their positions and answers lookups by binary search. The
 * constructor fills, sorts and then removes repeats, in that order, and no method changes the
 * entries later, so find can rely on strictly ascending ids.
 */
#include "pelorin/workspace/PhotoIndex.hpp"

#include <algorithm>
#include <stdexcept>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

namespace pelorin {

// Isolated, like every parallel loop a GUI-thread caller may wait in.
PhotoIndex::PhotoIndex(std::span<const ostrel::Photo> photos) : entries_(photos.size()) {
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(std::size_t{0}, photos.size(), [&](std::size_t position) {
      // Each iteration writes only its own slot, so the loop needs no lock.
      entries_[position] = {photos[position].id, position};
    });
    tbb::parallel_sort(entries_.begin(), entries_.end(), [](const Entry& left, const Entry& right) {
      // Position breaks ties: one id at 5 and 2 sorts as 2, 5, and std::unique keeps 2.
      return left.id != right.id ? left.id < right.id : left.position < right.position;
    });
  });
  const auto last =
      std::unique(entries_.begin(), entries_.end(),
                  [](const Entry& left, const Entry& right) { return left.id == right.id; });
  entries_.erase(last, entries_.end());
}

std::optional<std::size_t> PhotoIndex::find(const ostrel::Uuid& id) const {
  const auto found = std::lower_bound(
      entries_.begin(), entries_.end(), id,
      [](const Entry& entry, const ostrel::Uuid& wanted) { return entry.id < wanted; });
  // lower_bound stops at the first id not below the wanted one, which may be a different id.
  if (found == entries_.end() || found->id != id) {
    return std::nullopt;
  }
  return found->position;
}

std::size_t PhotoIndex::at(const ostrel::Uuid& id) const {
  const std::optional<std::size_t> position = find(id);
  if (!position) {
    throw std::out_of_range("no photo with this id");
  }
  return *position;
}

} // namespace pelorin
