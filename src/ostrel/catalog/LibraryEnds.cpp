/*
 * Reads up to count photos from the first or the last rows of the photos table, returned in
 * ascending rowid order either way; an id met twice throws.
 */
#include "ostrel/base/Error.hpp"
#include "ostrel/catalog/Library.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace ostrel {

std::vector<Photo> Library::end(std::size_t count, bool fromEnd) {
  std::vector<Photo> photos;
  if (count == 0) {
    return photos;
  }
  const std::string query = std::string("SELECT id,path,data FROM photos ORDER BY rowid") +
                            (fromEnd ? " DESC" : "") + " LIMIT " + std::to_string(count);
  photos.reserve(count);
  std::unordered_set<Uuid> seen;
  db_->rows(query, {}, [&](const Row& row) {
    Photo& photo = photos.emplace_back(decode(row));
    if (!seen.insert(photo.id).second) {
      throw OstrelError("图库中存在重复的照片编号");
    }
  });
  // With rowids 1 to 5 and a count of 2, the query gives 5, 4 and this restores 4, 5.
  if (fromEnd) {
    std::reverse(photos.begin(), photos.end());
  }
  return photos;
}

} // namespace ostrel
