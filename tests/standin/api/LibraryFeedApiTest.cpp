// A user's own feeds over real TLS: their memories newest first with the total, the detail of
// one memory as a flat record with its photos and the right to manage it (404 for what the user
// does not see and for another organization's path), their cloud photos with and without the
// organizations', filtered and paged, and the scored semantic search.
#include "FeedFixture.hpp"

#include <gmock/gmock.h>

namespace {

using feeds::ids;
using feeds::text;
using ::testing::ElementsAre;
using standin::MediaScope;

// Reads the users' own memories and photos and compares ids, counts and media addresses with the
// seed. prepare() runs the shared seed and then adds three photos of ben's, each with the word
// "sunset" in a different field, which the cloud photo and search tests count on. anna owns the
// organization's memory, ben sees it as a viewer and dan belongs nowhere, so one path can be asked
// for with different rights. Where requests differ only in path, query or user, one loop walks a
// table of cases.
class LibraryFeedApiTest : public feeds::FeedTest {
protected:
  void prepare(support::StandinHarness& harness) override {
    // Has to come first: the photo() calls below need ben_, which the shared seed fills in.
    FeedTest::prepare(harness);
    // A day after P0 is later than P6, so these three head ben's list, and the steps of one
    // millisecond fix their order: file_, lights_, sunset_.
    const auto at = feeds::firstPublication + feeds::day;
    sunset_ = photo(ben_, "Sunset Harbor", at, false, "s1.jpg", std::nullopt, "厦门");
    lights_ = photo(ben_, "harbor lights", at + 1, false, "s2.jpg", "sunset over the bay");
    file_ = photo(ben_, "无题", at + 2, false, "SUNSET_3.jpg");
  }

  // Every id of the pages of `path` (with "&limit=" and "&offset=" added), `limit` at a time.
  std::vector<std::string> memoryPages(const standin::User& user, int limit, int expectedTotal) {
    std::vector<std::string> all;
    // The bound includes the total itself: four memories at two a page ask for offsets 0, 2 and 4,
    // and the last must add nothing yet still report the total. The limit must be above zero or
    // the loop never ends.
    for (int offset = 0; offset <= expectedTotal; offset += limit) {
      const auto body = ok("/api/memories?limit=" + std::to_string(limit) +
                               "&offset=" + std::to_string(offset),
                           &user);
      EXPECT_EQ(body["total"].GetInt(), expectedTotal);
      const auto found = ids(body["memories"]);
      all.insert(all.end(), found.begin(), found.end());
    }
    return all;
  }

  // The "id" keys of an object: a card carries one.
  static int idKeys(const rapidjson::Value& object) {
    int count = 0;
    for (const auto& member : object.GetObject()) {
      // Counts by walking the members, because RapidJSON keeps repeated keys and a lookup by name
      // would show only one of them.
      count += std::string_view(member.name.GetString()) == "id" ? 1 : 0;
    }
    return count;
  }

  standin::SeededPhoto sunset_, lights_, file_;
};

TEST_F(LibraryFeedApiTest, MemoriesComeNewestFirstWithTheirTotal) {
  // Without a time start last; someone else's public memory is not on anna's timeline.
  EXPECT_THAT(memoryPages(anna_, 2, 4), ElementsAre("pm", "outing", "priv", "empty"));
  EXPECT_THAT(memoryPages(ben_, 1, 2), ElementsAre("bens", "outing"));
  EXPECT_EQ(ok("/api/memories?offset=9", &dan_)["memories"].Size(), 0u);

  const auto body = ok("/api/memories", &anna_);
  const auto& memories = body["memories"];
  ASSERT_EQ(memories.Size(), 4u);
  const auto& pm = memories[0];
  EXPECT_EQ(text(pm, "type"), "memory");
  EXPECT_EQ(text(pm, "visibility"), "PUBLIC");
  EXPECT_EQ(text(pm, "timeStart"), standin::formatTimestamp(support::harnessStart - feeds::day));
  EXPECT_FALSE(pm.HasMember("organizationId"));
  // anna also gets her unpublished U, so the memory has three photos here where the public square
  // counts two.
  EXPECT_EQ(pm["photoCount"].GetInt(), 3);
  EXPECT_THAT(ids(pm["previewPhotos"]), ElementsAre(p(2), p(1), unpublished_.photoId));
  EXPECT_EQ(text(pm["previewPhotos"][0], "listUrl"),
            address(published_[2], standin::Variant::List, MediaScope::Private));
  EXPECT_EQ(idKeys(pm), 1);
  const auto& outing = memories[1];
  EXPECT_EQ(text(outing, "organizationId"), "o1");
  EXPECT_EQ(text(outing, "visibility"), "SHARED");
  // anna sees ben's photo through her organization.
  EXPECT_EQ(outing["photoCount"].GetInt(), 2);
  // At most four previews, the cover first.
  const auto& priv = memories[2];
  EXPECT_EQ(priv["photoCount"].GetInt(), 5);
  // The memory holds P0, U, P4, P5, P6. The cover P5 comes first, then the rest in order until
  // there are four, so P6 drops out.
  EXPECT_THAT(ids(priv["previewPhotos"]), ElementsAre(p(5), p(0), unpublished_.photoId, p(4)));
  EXPECT_FALSE(memories[3].HasMember("timeStart"));
}

TEST_F(LibraryFeedApiTest, AMemoryIsOneFlatRecordWithItsPhotosInOrder) {
  const auto priv = ok("/api/memories/priv", &anna_);
  // The cover's media keys sit in the same object as the memory's, and the photo's own id must not
  // come along as a second "id".
  EXPECT_EQ(idKeys(priv), 1);
  EXPECT_EQ(text(priv, "id"), "priv");
  EXPECT_EQ(text(priv, "title"), "回忆 priv");
  EXPECT_EQ(text(priv, "visibility"), "PRIVATE");
  EXPECT_EQ(priv["photoCount"].GetInt(), 5);
  // The cover's media keys beside the memory's.
  EXPECT_EQ(text(priv, "detailUrl"),
            address(published_[5], standin::Variant::Detail, MediaScope::Private));
  EXPECT_EQ(priv["width"].GetInt(), 48);
  // Unlike the previews, the full list does not move the cover: P5 stays fourth.
  EXPECT_THAT(ids(priv["photos"]), ElementsAre(p(0), unpublished_.photoId, p(4), p(5), p(6)));
  EXPECT_EQ(text(priv["photos"][1], "url"),
            address(unpublished_, std::nullopt, MediaScope::Private));
  EXPECT_FALSE(priv["photos"][0].HasMember("type"));
  EXPECT_TRUE(priv["canManageShareLinks"].GetBool());

  // A given organizationId must match the memory's own: o2 or an empty value gives 404 even to
  // anna, and so does o1 for her personal memory. Leaving it out still works for a member. ben
  // reads outing as a viewer but may not manage its share links. Without a token the answer is
  // 401, not 404.
  const struct {
    std::string path;
    const standin::User* user;
    int status;
    std::vector<std::string> photos;
    bool manages;
  } cases[] = {
      {"/api/memories/outing?organizationId=o1", &anna_, 200, {benPhoto_.photoId, p(3)}, true},
      {"/api/memories/outing?organizationId=o1", &ben_, 200, {benPhoto_.photoId, p(3)}, false},
      {"/api/memories/outing", &ben_, 200, {benPhoto_.photoId, p(3)}, false},
      // A public memory: its photos that the reader sees.
      {"/api/memories/pm", &dan_, 200, {p(1), p(2)}, false},
      {"/api/memories/outing?organizationId=o2", &anna_, 404, {}, false},
      {"/api/memories/outing?organizationId=", &anna_, 404, {}, false},
      {"/api/memories/priv?organizationId=o1", &anna_, 404, {}, false},
      {"/api/memories/priv", &ben_, 404, {}, false},
      {"/api/memories/outing", &dan_, 404, {}, false},
      {"/api/memories/nothing", &anna_, 404, {}, false},
      {"/api/memories/priv", nullptr, 401, {}, false},
  };
  for (const auto& c : cases) {
    const auto answer = get(c.path, c.user);
    EXPECT_EQ(answer.status, c.status) << c.path;
    if (c.status == 404) {
      EXPECT_EQ(text(answer.body, "error"), "回忆不存在") << c.path;
    }
    if (c.status == 200) {
      EXPECT_EQ(ids(answer.body["photos"]), c.photos) << c.path;
      EXPECT_EQ(answer.body["canManageShareLinks"].GetBool(), c.manages) << c.path;
    }
  }
  const auto outing = ok("/api/memories/outing?organizationId=o1", &ben_);
  EXPECT_EQ(text(outing, "organizationId"), "o1");
  // No cover chosen: the first photo.
  EXPECT_EQ(text(outing, "coverPhotoId"), benPhoto_.photoId);
  EXPECT_EQ(text(outing, "thumbnailUrl"),
            address(benPhoto_, standin::Variant::Thumbnail, MediaScope::Private));
}

TEST_F(LibraryFeedApiTest, CloudPhotosAreTheUsersOwnAndTheirOrganizations) {
  // P3 is anna's and reaches ben through outing, so personalOnly=true drops it. This search
  // ignores case and covers title, description and filename but not the city: 厦门 is sunset_'s city
  // and finds nothing. Five photos at two a page make three pages; page four is empty yet still
  // reports three.
  const struct {
    std::string query;
    std::vector<std::string> photos;
    int totalPages;
  } cases[] = {
      {"", {file_.photoId, lights_.photoId, sunset_.photoId, p(3), benPhoto_.photoId}, 1},
      {"personalOnly=true",
       {file_.photoId, lights_.photoId, sunset_.photoId, benPhoto_.photoId},
       1},
      {"personalOnly=false&visibility=PUBLIC", {p(3)}, 1},
      {"visibility=SHARED", {}, 0},
      {"q=HARBOR", {lights_.photoId, sunset_.photoId}, 1},
      {"q=s1.JPG", {sunset_.photoId}, 1},
      {"q=bay", {lights_.photoId}, 1},
      {"q=%E5%8E%A6%E9%97%A8", {}, 0},
      {"limit=2", {file_.photoId, lights_.photoId}, 3},
      {"limit=2&page=3", {benPhoto_.photoId}, 3},
      {"limit=2&page=4", {}, 3},
  };
  for (const auto& c : cases) {
    const auto body = ok("/api/photos?" + c.query, &ben_);
    EXPECT_EQ(ids(body["photos"]), c.photos) << c.query;
    EXPECT_EQ(body["totalPages"].GetInt(), c.totalPages) << c.query;
  }
  const auto body = ok("/api/photos?visibility=PUBLIC", &ben_);
  ASSERT_EQ(body["total"].GetInt(), 1);
  const auto& card = body["photos"][0];
  EXPECT_EQ(text(card, "type"), "photo");
  EXPECT_EQ(text(card, "visibility"), "PUBLIC");
  EXPECT_EQ(text(card, "currentRevisionId"), published_[3].revisionId);
  EXPECT_EQ(text(card, "publishedRevisionId"), published_[3].revisionId);
  EXPECT_EQ(text(card, "url"), address(published_[3], std::nullopt, MediaScope::Private));
  EXPECT_EQ(text(card["user"], "username"), "anna");
  EXPECT_EQ(text(card, "takenAt"), "(none)");
  const auto own = ok("/api/photos?q=sunset", &ben_);
  // The first hit is file_, which was never published, so the key is left out.
  EXPECT_FALSE(own["photos"][0].HasMember("publishedRevisionId"));
  EXPECT_EQ(own["total"].GetInt(), 3);
  // Someone else's public photo is not in ben's library.
  EXPECT_EQ(ok("/api/photos?q=%E5%B9%BF%E5%9C%BA", &dan_)["total"].GetInt(), 0);
}

TEST_F(LibraryFeedApiTest, SemanticSearchScoresEachWordOverTheFields) {
  // For "Sunset harbor", lights_ has one word in its description and one in its title, (25 + 40) /
  // 2 = 32.5, given as 33; file_ has (15 + 0) / 2 = 7.5, given as 8. Halves round up, a word that
  // is not found counts as zero, and photos matching no word are left out.
  const struct {
    std::string q;
    std::vector<std::string> photos;
    std::vector<int> scores;
  } cases[] = {
      // Title 40, description 25, city 20, filename 15.
      {"sunset", {sunset_.photoId, lights_.photoId, file_.photoId}, {40, 25, 15}},
      // The mean over the words, rounded.
      {"Sunset%20harbor", {sunset_.photoId, lights_.photoId, file_.photoId}, {40, 33, 8}},
      {"%E5%8E%A6%E9%97%A8", {sunset_.photoId}, {20}},
      {"s1+harbor", {sunset_.photoId, lights_.photoId}, {28, 20}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    const auto body = ok("/api/photos/semantic-search?limit=36&page=1&q=" + c.q, &ben_);
    EXPECT_EQ(ids(body["photos"]), c.photos) << c.q;
    std::vector<int> scores;
    for (const auto& card : body["photos"].GetArray()) {
      scores.push_back(card["similarityPercent"].GetInt());
    }
    EXPECT_EQ(scores, c.scores) << c.q;
    EXPECT_EQ(body["total"].GetInt(), static_cast<int>(c.photos.size())) << c.q;
  }
  // Page two holds the third and last hit alone, while the total still counts every hit.
  const auto second = ok("/api/photos/semantic-search?limit=2&page=2&q=sunset", &ben_);
  EXPECT_THAT(ids(second["photos"]), ElementsAre(file_.photoId));
  EXPECT_EQ(second["total"].GetInt(), 3);
  EXPECT_EQ(text(second["photos"][0], "currentRevisionId"), file_.revisionId);
}

} // namespace
