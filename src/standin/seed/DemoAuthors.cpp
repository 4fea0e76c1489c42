/*
 * Fills the demo with the work of two further photographers and a club they share with the demo
 * user. Each author gets a run of photos, and the published ones are collected to form that
 * author's public memory. The club and its members follow, then its shared memories with photos of
 * their own. Photos are written before the memory that lists them, because the memory needs their
 * ids, and one picture cache serves the whole run.
 */
#include "standin/seed/DemoAuthors.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Database.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/seed/WallSeed.hpp"

#include <array>
#include <map>
#include <utility>

namespace standin {

namespace {

constexpr Millis hour = 3600 * 1000;
constexpr Millis day = 24 * hour;
constexpr int photosPerAuthor = 18;
constexpr int pictureLongEdge = 960;

struct AuthorWork {
  const char* filePrefix;
  std::array<const char*, 6> titles;
  std::array<const char*, 3> cities;
  // Every `publishEvery`th photo is published; the others stay private.
  int publishEvery;
  const char* publicMemory;
};

// Matched by position with `authorIds`, so the order here must follow that of `demoAuthors`. The
// titles repeat every six photos and the cities every three, which ties each title to one city:
// photos 0 and 6 share both.
constexpr std::array<AuthorWork, 2> works = {{
    {"SM_",
     {"云海", "石阶", "松风", "溪涧", "晚霞", "山脊"},
     {"黄山", "武夷山", "峨眉山"},
     2,
     "黄山四日"},
    {"XN_",
     {"旧巷", "窗台", "咖啡馆", "雨夜", "电车", "晨市"},
     {"上海", "香港", "广州"},
     3,
     "城市切片"},
}};

constexpr std::array<const char*, 3> clubMemories = {"春季徒步 · 九溪", "夏夜观星 · 莫干山",
                                                     "秋日登高 · 天目山"};

// One picture per author and shape, drawn on first use.
class AuthorPictures {
public:
  const std::string& of(std::size_t author, std::size_t shape) {
    // Looking up a missing key inserts an empty string, which marks a picture not drawn yet. The
    // returned reference stays valid while the cache grows, since map nodes do not move.
    auto& jpeg = pictures_[{author, shape}];
    if (jpeg.empty()) {
      jpeg = shapePhoto(author * 3 + shape, shape, pictureLongEdge);
    }
    return jpeg;
  }

private:
  std::map<std::pair<std::size_t, std::size_t>, std::string> pictures_;
};

std::string addClub(Database& database, const std::string& demoUserId,
                    const std::vector<std::string>& authorIds, Millis now) {
  // Both author ids must be present, as `at` throws otherwise. The club dates from 200 days back,
  // earlier than its oldest memory, which starts 160 days back.
  const std::string club = newUuid();
  database.run("INSERT INTO organizations(id, name, description, created_at) VALUES(?, ?, ?, ?)",
               {club, "山野徒步队", "每月一次山野徒步，记录沿途风景", now - 200 * day});
  const std::array<std::pair<std::string, const char*>, 3> members = {{
      {authorIds.at(0), "OWNER"},
      {demoUserId, "EDITOR"},
      {authorIds.at(1), "VIEWER"},
  }};
  for (const auto& [user, role] : members) {
    database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, created_at) "
                 "VALUES(?, ?, ?, ?, ?, ?)",
                 {newUuid(), club, user, role, "ACTIVE", now - 200 * day});
  }
  return club;
}

} // namespace

void addDemoAuthors(Database& database, BlobStore& blobs, Millis now, const std::string& demoUserId,
                    const std::vector<std::string>& authorIds) {
  LibraryWriter writer(database, blobs, now);
  AuthorPictures pictures;
  std::vector<std::vector<std::string>> publishedOf(works.size());
  for (std::size_t author = 0; author < works.size(); ++author) {
    const AuthorWork& work = works[author];
    for (int index = 0; index < photosPerAuthor; ++index) {
      const auto k = static_cast<std::size_t>(index);
      PhotoSeed seed;
      seed.filename = work.filePrefix + std::to_string(1000 + index) + ".jpg";
      seed.title = std::string(work.titles[k % work.titles.size()]);
      seed.city = std::string(work.cities[k % work.cities.size()]);
      // The two authors' posts interleave with each other and the demo user's on the square.
      seed.createdAt =
          now - static_cast<Millis>(index) * 7 * hour - static_cast<Millis>(author) * 3 * hour;
      seed.takenAt = *seed.createdAt - day;
      // Of 18 photos the first author publishes 9 and the second 6. Index 0 passes for both, so
      // neither list of published photos is empty.
      seed.published = index % work.publishEvery == 0;
      seed.visibility = seed.published ? Visibility::Public : Visibility::Private;
      // Three shape numbers per step and an offset per author make the two go through the shapes
      // differently.
      seed.jpeg = pictures.of(author, shapeOf(index * 3 + static_cast<int>(author)));
      const std::string photo = writer.photo(authorIds.at(author), seed).photoId;
      if (seed.published) {
        publishedOf[author].push_back(photo);
      }
    }
    // A public memory on the square, its cover published.
    MemoryRecord memory;
    memory.userId = authorIds.at(author);
    memory.title = work.publicMemory;
    memory.description = "一路走走停停。";
    memory.visibility = Visibility::Public;
    memory.timeStart = now - 30 * day;
    memory.mainCity = std::string(work.cities[0]);
    memory.mainCountry = "中国";
    // Only published photos go into the public memory, leaving the private ones out of it. Taking
    // the front as cover relies on index 0 having been published.
    memory.photoIds = publishedOf[author];
    memory.coverPhotoId = memory.photoIds.front();
    memory.createdAt = now - 2 * hour - static_cast<Millis>(author) * 5 * hour;
    writer.memory(std::move(memory));
  }
  // The club's memories, by its owner, of photos of those days: the members see them in their
  // libraries among their own of the same time, not at the top.
  const std::string club = addClub(database, demoUserId, authorIds, now);
  // The memories start 40, 100 and 160 days back.
  for (std::size_t i = 0; i < clubMemories.size(); ++i) {
    MemoryRecord memory;
    memory.userId = authorIds.at(0);
    memory.organizationId = club;
    memory.title = clubMemories[i];
    memory.visibility = Visibility::Shared;
    memory.timeStart = now - static_cast<Millis>(40 + i * 60) * day;
    memory.mainCity = "杭州";
    memory.mainCountry = "中国";
    for (int k = 0; k < 5; ++k) {
      PhotoSeed seed;
      seed.filename = "SM_CLUB_" + std::to_string(i + 1) + "_" + std::to_string(k + 1) + ".jpg";
      // The five photos are taken an hour apart from the memory's start and uploaded half an hour
      // later. The start must therefore be set before this loop.
      seed.takenAt = *memory.timeStart + k * hour;
      seed.createdAt = *seed.takenAt + hour / 2;
      // Author 0 again, so shapes already drawn for that author's own photos are reused.
      seed.jpeg = pictures.of(0, shapeOf(static_cast<int>(i) * 5 + k));
      memory.photoIds.push_back(writer.photo(authorIds.at(0), seed).photoId);
    }
    memory.coverPhotoId = memory.photoIds.front();
    // Dated a day after the start, when the last of its photos, taken 4 hours in and uploaded at
    // 4.5, already exists.
    memory.createdAt = *memory.timeStart + day;
    writer.memory(std::move(memory));
  }
}

} // namespace standin
