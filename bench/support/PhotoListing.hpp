#pragma once

// The user's private photos as the service's photos listing gives them, for the benchmarks of
// the sheets that list them: one page of `count` photos, "cloud-photo-<n>", each with its picture
// at "/api/files/<id>.jpg".

#include <functional>
#include <string>

namespace bench {

inline std::string cloudPhotoId(int index) {
  std::string id = "cloud-photo-";
  id += std::to_string(index);
  return id;
}

// What a listed photo says of itself besides its id and picture.
struct ListedPhoto {
  std::string title;
  std::string visibility = "PRIVATE";
  // With a current revision, as the publish sheet needs.
  bool revision = false;
};

inline std::string photosPage(int count, const std::function<ListedPhoto(int)>& photo) {
  std::string page = R"({"photos":[)";
  for (int i = 0; i < count; ++i) {
    const std::string id = cloudPhotoId(i);
    const ListedPhoto listed = photo(i);
    page += i > 0 ? R"(,{"id":")" : R"({"id":")";
    page += id;
    page += R"(","title":")";
    page += listed.title;
    page += R"(","url":"/api/files/)";
    page += id;
    page += R"(.jpg","visibility":")";
    page += listed.visibility;
    if (listed.revision) {
      page += R"(","currentRevisionId":"r-)";
      page += id;
    }
    page += "\"}";
  }
  return page + R"(],"totalPages":1})";
}

} // namespace bench
