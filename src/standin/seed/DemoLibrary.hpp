#pragma once

// The demo user's cloud library: 300 photos (60 of them published) in every shape the client
// must lay out (ratios from 1:3 to 4:1) and every EXIF orientation it must turn (1, 3, 6, 8),
// some edited after publishing, a few still processing; 40 memories of every kind (personal,
// the organization's, shared, public, automatic); and a few photos and organization memories of
// the organization's admin, the second demo user, who also has the long timeline of
// seed/TimelineSeed. The pictures are small and drawn once per shape and orientation, so seeding
// stays quick.

#include "standin/base/Clock.hpp"

#include <string>

namespace standin {

class BlobStore;
class Database;

struct DemoPeople {
  std::string userId;
  std::string adminId;
  std::string organizationId;
};

// Adds the library inside the caller's write transaction.
void addDemoLibrary(Database& database, BlobStore& blobs, Millis now, const DemoPeople& people);

} // namespace standin
