#pragma once

// The stand-in's 1,000-memory demo timeline for a benchmark's signed-in user: 24 small demo
// photos of the user's and the timeline's memories over them.

#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/seed/TimelineSeed.hpp"

#include <string>
#include <vector>

namespace bench {

inline void seedTimelineDemo(standin::Standin& standin, const standin::User& user) {
  auto& store = standin.store();
  std::vector<std::string> photos;
  for (int n = 0; n < 24; ++n) {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(n, 48, 32, 1);
    photos.push_back(standin::seedPhoto(store, user.id, seed).photoId);
  }
  store.write([&](standin::Database& database) {
    standin::LibraryWriter writer(database, store.blobs(), store.now());
    standin::addTimelineDemo(writer, store.now(), user.id, photos, {});
  });
}

} // namespace bench
