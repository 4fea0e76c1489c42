#pragma once

// Where each photo of a list is, by id: made once for every list the workspace publishes, and
// asked when a stored focus, an edit or a relink names a photo by its id.
//
// A sorted array of ids and positions, made with a parallel sort. On a large catalog it is made
// on the way to the first screen, where a node-based hash map's one allocation per photo costs
// several times as much. An id that a list holds twice is found at its first position.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace pelorin {

class PhotoIndex {
public:
  PhotoIndex() = default;
  explicit PhotoIndex(std::span<const ostrel::Photo> photos);

  // The position of the photo with `id`, or nothing.
  std::optional<std::size_t> find(const ostrel::Uuid& id) const;
  bool contains(const ostrel::Uuid& id) const { return find(id).has_value(); }
  // The position of the photo with `id`; throws std::out_of_range when there is none.
  std::size_t at(const ostrel::Uuid& id) const;
  // The number of distinct ids.
  std::size_t size() const { return entries_.size(); }

private:
  struct Entry {
    ostrel::Uuid id;
    std::size_t position = 0;
  };
  std::vector<Entry> entries_;
};

} // namespace pelorin
