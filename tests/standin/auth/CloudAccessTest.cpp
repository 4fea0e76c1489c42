// The one permission rule in both its forms: the right of one user on one photo or memory, and
// the conditions listings filter their rows by. Over every viewer (nobody, the owner, an active
// member, a pending one, a stranger) and every kind of photo and memory, the two forms agree, and
// a user's library is their own and their organizations' photos, never others' public ones.
#include "fixtures/TempDir.hpp"
#include "standin/auth/CloudAccess.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Store.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

using Ids = std::set<std::string>;

// Seeds a small world in which photos and memories are reached by different routes, then compares
// what the SQL conditions list with what the single-item rights allow. SetUp writes users and
// memberships by plain SQL and keeps the ids the photo seeder returns; rows() turns a condition
// into a set of ids, so the tests compare sets and row order plays no part.
class CloudAccessTest : public ::testing::Test {
protected:
  // Photos are seeded before memories because the memories list their ids. Ben is the one active
  // member of o1 and cleo is pending there; anna makes the memory "outing" in o1 without any
  // membership, and dan has nothing at all.
  void SetUp() override {
    store_.write([](standin::Database& database) {
      for (const char* user : {"anna", "ben", "cleo", "dan"}) {
        database.run("INSERT INTO users(id, email, email_key, password, created_at) "
                     "VALUES(?, ?, ?, 'x', 0)",
                     {user, std::string(user) + "@example.com", std::string(user) + "@example.com"});
      }
      database.run("INSERT INTO organizations(id, name, created_at) VALUES('o1', '晨光', 0)");
      database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, created_at) "
                   "VALUES('m1', 'o1', 'ben', 'VIEWER', 'ACTIVE', 0), "
                   "('m2', 'o1', 'cleo', 'ADMIN', 'PENDING', 0)");
    });
    annaPrivate_ = photo("anna", standin::Visibility::Private);
    annaPublic_ = photo("anna", standin::Visibility::Public);
    // The two private photos of ben differ in where they are held: this one is in the
    // organization's "outing", while benAlone_ is in his private memory alone.
    benHeld_ = photo("ben", standin::Visibility::Private);
    benAlone_ = photo("ben", standin::Visibility::Private);
    benShared_ = photo("ben", standin::Visibility::Shared);
    memory("personal", "anna", std::nullopt, standin::Visibility::Private, {annaPrivate_});
    memory("outing", "anna", "o1", standin::Visibility::Shared, {annaPrivate_, benHeld_});
    memory("open", "ben", std::nullopt, standin::Visibility::Public, {benShared_});
    memory("hidden", "ben", std::nullopt, standin::Visibility::Private, {benAlone_});
  }

  // Each photo is the same 32 by 24 picture; tests tell them apart by the returned id, owner and
  // visibility.
  std::string photo(const std::string& owner, standin::Visibility visibility) {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(0, 32, 24, 1);
    seed.visibility = visibility;
    return standin::seedPhoto(store_, owner, seed).photoId;
  }

  // The id doubles as the title. Without an organization the memory is the maker's personal one.
  void memory(const std::string& id, const std::string& maker,
              std::optional<std::string> organization, standin::Visibility visibility,
              std::vector<std::string> photos) {
    standin::MemoryRecord record;
    record.id = id;
    record.userId = maker;
    record.organizationId = std::move(organization);
    record.title = id;
    record.visibility = visibility;
    record.photoIds = std::move(photos);
    standin::seedMemory(store_, record);
  }

  // The table gets the alias x, so the condition must be built with "x" as its alias. The
  // condition's parameters are bound to the placeholders in its SQL.
  Ids rows(std::string_view table, const standin::RowCondition& condition) {
    Ids ids;
    store_.read([&](standin::Database& database) {
      database.run("SELECT x.id FROM " + std::string(table) + " x WHERE " + condition.sql,
                   condition.params,
                   [&](const standin::SqlRow& row) { ids.insert(row.text(0)); });
    });
    return ids;
  }

  fixtures::TempDir folder_;
  // The store must stay declared after folder_: members are built in order and destroyed in
  // reverse, so the directory exists before the store opens and outlives it. The clock stands at
  // 0.
  standin::Store store_{folder_ / "data", [] { return standin::Millis{0}; }};
  std::string annaPrivate_, annaPublic_, benHeld_, benAlone_, benShared_;
};

TEST_F(CloudAccessTest, ListingConditionsAgreeWithTheRightOfEachViewer) {
  const std::vector<std::optional<std::string>> viewers = {std::nullopt, "anna", "ben", "cleo",
                                                           "dan"};
  const Ids photos = {annaPrivate_, annaPublic_, benHeld_, benAlone_, benShared_};
  const Ids memories = {"personal", "outing", "open", "hidden"};
  for (const auto& viewer : viewers) {
    const std::optional<std::string_view> user = viewer;
    SCOPED_TRACE(viewer.value_or("nobody"));
    // Listed before the read below opens, since rows() starts a read of its own.
    const auto seenPhotos = rows("photos", standin::photoSeen("x", user));
    const auto seenMemories = rows("memories", standin::memorySeen("x", user));
    store_.read([&](standin::Database& database) {
      for (const auto& id : photos) {
        // One comparison catches both kinds of disagreement: a right without a listed row, and a
        // listed row without a right. The degree of the right is not compared.
        EXPECT_EQ(standin::photoRight(database, user, id) != standin::Right::None,
                  seenPhotos.contains(id))
            << id;
      }
      for (const auto& id : memories) {
        EXPECT_EQ(standin::memoryRight(database, user, id) != standin::Right::None,
                  seenMemories.contains(id))
            << id;
      }
    });
  }
  // The rule itself, spelled out for the member and for everyone.
  EXPECT_EQ(rows("photos", standin::photoSeen("x", "ben")),
            (Ids{annaPrivate_, annaPublic_, benHeld_, benAlone_, benShared_}));
  // benShared_ lies in the public memory "open" and still stays hidden from nobody: a public
  // memory does not make its photos public.
  EXPECT_EQ(rows("photos", standin::photoSeen("x", std::nullopt)), (Ids{annaPublic_}));
  EXPECT_EQ(rows("memories", standin::memorySeen("x", std::nullopt)), (Ids{"open"}));
  // Dan is signed in but belongs to no organization, so he sees the same memories as nobody does.
  EXPECT_EQ(rows("memories", standin::memorySeen("x", "dan")), (Ids{"open"}));
}

TEST_F(CloudAccessTest, ALibraryHoldsOwnAndOrganizationPhotosButNotOthersPublicOnes) {
  // Anna made "outing", yet benHeld_ in it is not in her library, because she is no member of o1.
  EXPECT_EQ(rows("photos", standin::libraryPhoto("x", "anna", true)),
            (Ids{annaPrivate_, annaPublic_}));
  EXPECT_EQ(rows("photos", standin::libraryPhoto("x", "ben", true)),
            (Ids{annaPrivate_, benHeld_, benAlone_, benShared_}));
  // With the last argument false the organization's photos fall away: annaPrivate_, which reached
  // ben through "outing", is gone.
  EXPECT_EQ(rows("photos", standin::libraryPhoto("x", "ben", false)),
            (Ids{benHeld_, benAlone_, benShared_}));
  // A pending member's library is their own only.
  EXPECT_EQ(rows("photos", standin::libraryPhoto("x", "cleo", true)), Ids{});
  EXPECT_EQ(rows("memories", standin::libraryMemory("x", "ben")),
            (Ids{"outing", "open", "hidden"}));
  // "outing" is in anna's library as its maker, and in ben's above through his membership.
  EXPECT_EQ(rows("memories", standin::libraryMemory("x", "anna")), (Ids{"personal", "outing"}));
  EXPECT_EQ(rows("memories", standin::libraryMemory("x", "cleo")), Ids{});
}

} // namespace
