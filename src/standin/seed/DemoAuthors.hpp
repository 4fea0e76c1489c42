#pragma once

// Other photographers of the demo: two named users who publish to the square (so its posts
// carry more than the demo user's byline) and keep private photos of their own, each with a
// public memory on the square, and a second organization, a hiking club, which the first one
// owns, the demo user edits for and the second one views; its three memories are by its owner,
// so the demo user's organization scopes show someone else's work. Nobody signs in as these
// two: the demo prints only its own users.

#include "standin/base/Clock.hpp"

#include <string>
#include <vector>

namespace standin {

class BlobStore;
class Database;

// The authors' e-mail addresses and names, in seeding order.
struct DemoAuthor {
  const char* email;
  const char* name;
};
inline constexpr DemoAuthor demoAuthors[] = {{"sumo@pelorin.test", "苏墨"},
                                             {"xunian@pelorin.test", "许念"}};

// Adds the authors' photos, memories and organization inside the caller's write transaction;
// `authorIds` are the users of `demoAuthors`, in order.
void addDemoAuthors(Database& database, BlobStore& blobs, Millis now, const std::string& demoUserId,
                    const std::vector<std::string>& authorIds);

} // namespace standin
