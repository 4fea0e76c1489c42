// Creating a memory over real TLS: the bodies refused whole with nothing made, who may make an
// organization's memory (ACTIVE OWNER, ADMIN, EDITOR; a VIEWER sees it refused, anyone else
// finds no organization), the reply's event, and the new memory at once in the timeline, its
// range and the memories listing. The two callers' bodies: the sheet's with "allowEmpty", the
// upload's without it and up to 10,000 photos.
#include "FeedFixture.hpp"

#include "standin/store/Library.hpp"

#include <gmock/gmock.h>

namespace {

using feeds::ids;
using feeds::text;
using ::testing::ElementsAre;

class CreateMemoryApiTest : public feeds::FeedTest {
protected:
  // Builds a JSON array of strings: two ids a and b give ["a","b"], none gives []. The ids aren't
  // escaped, so they must not hold quotes or backslashes. The parameter hides feeds::ids inside
  // this function.
  static std::string list(const std::vector<std::string>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += (i ? ",\"" : "\"") + ids[i] + "\"";
    }
    return out + "]";
  }

  // The ids of every memory of the user's listing.
  std::vector<std::string> listed(const standin::User& user) {
    // One page of 100 is read, so the result is complete only while the user has no more memories
    // than that.
    return ids(ok("/api/memories?limit=100&offset=0", &user)["memories"]);
  }

  // Adds `count` private photos of anna straight into the store (no pictures: only their
  // records are read here), taken a day apart from `firstTaken` back.
  std::vector<std::string> manyPhotos(std::size_t count, standin::Millis firstTaken) {
    // The ids come from the index alone, so a second call in the same test would repeat them. They
    // are returned in the order of insertion, with "bulk-0" first.
    std::vector<std::string> made;
    (*harness_)->store().write([&](standin::Database& database) {
      for (std::size_t i = 0; i < count; ++i) {
        standin::PhotoRecord photo;
        photo.id = "bulk-" + std::to_string(i);
        photo.userId = anna_.id;
        photo.filename = "IMG.jpg";
        // The capture times repeat every five photos: indexes 0 to 4 give `firstTaken` down to
        // four days before it, and index 5 starts again. The earliest is thus `firstTaken` less
        // four days once there are at least five photos.
        photo.takenAt = firstTaken - static_cast<standin::Millis>(i % 5) * feeds::day;
        photo.currentRevisionId = "bulk-r" + std::to_string(i);
        standin::RevisionRecord revision;
        // The photo and its revision name each other, so both ids must agree before the pair is
        // inserted.
        revision.id = photo.currentRevisionId;
        revision.photoId = photo.id;
        revision.width = 40;
        revision.height = 30;
        revision.objectKey = "revisions/" + revision.id + "/original.jpg";
        standin::insertPhoto(database, photo, revision);
        made.push_back(photo.id);
      }
    });
    return made;
  }
};

TEST_F(CreateMemoryApiTest, BadBodiesAreRefusedWithNothingMade) {
  // Taken before any request and compared once at the end, so a memory made by any of the refused
  // bodies would show up.
  const auto before = listed(anna_);
  std::vector<std::string> repeated = {p(1), p(2), p(1)};
  std::string hundredAndOne;
  for (int i = 0; i < 101; ++i) {
    // Each character takes three bytes in UTF-8, so this title is 101 characters long but 303
    // bytes.
    hundredAndOne += "字";
  }
  const std::vector<std::string> refused = {
      "[]",
      R"({"visibility":"PRIVATE","allowEmpty":true})",
      R"({"title":7,"allowEmpty":true})",
      R"({"title":" \n\u3000 ","allowEmpty":true})",
      R"({"title":")" + hundredAndOne + R"(","allowEmpty":true})",
      R"({"title":"t","visibility":"SHARED","allowEmpty":true})",
      R"({"title":"t","visibility":"PUBLIC","photoIds":)" + list({p(1)}) + "}",
      R"({"title":"t","allowEmpty":"yes"})",
      R"({"title":"t","allowEmpty":true,"photoIds":)" + list({p(1)}) + "}",
      // Neither photos nor an empty memory asked for.
      R"({"title":"t"})",
      R"({"title":"t","allowEmpty":false})",
      R"({"title":"t","photoIds":[]})",
      R"({"title":"t","photoIds":)" + list(repeated) + "}",
      R"({"title":"t","photoIds":)" + list({p(1), "a/b"}) + "}",
      R"({"title":"t","photoIds":[")" + p(1) + R"(",3]})",
      R"({"title":"t","photoIds":)" + list({p(1), benPhoto_.photoId}) + "}",
      R"({"title":"t","photoIds":)" + list({p(1), "no-such"}) + "}",
      R"({"title":"t","photoIds":)" + list({p(1)}) + R"(,"coverPhotoId":")" + p(2) + "\"}",
      R"({"title":"t","photoIds":)" + list({p(1)}) + R"(,"organizationId":"o1"})",
      R"({"title":"t","allowEmpty":true,"organizationId":"a/b"})",
  };
  for (const auto& body : refused) {
    SCOPED_TRACE(body.substr(0, 100));
    const auto answer = post("/api/memories", &anna_, body);
    EXPECT_EQ(answer.status, 400) << answer.text;
    const auto message = text(answer.body, "error");
    EXPECT_NE(message, "(none)");
    // size() counts bytes, so the limit of 360 allows 120 Chinese characters at three bytes each.
    EXPECT_LE(message.size(), 360u);
  }
  EXPECT_EQ(listed(anna_), before);
  EXPECT_EQ(post("/api/memories", nullptr, R"({"title":"t","allowEmpty":true})").status, 401);
}

TEST_F(CreateMemoryApiTest, PhotosInTheOrderGivenWithTheCoverAndTheEarliestCaptureAsStart) {
  // The title has spaces before it and an escaped line break after it, both of which must be
  // trimmed. An explicit "allowEmpty" of false is accepted as long as there are photos.
  const auto answer = post("/api/memories", &anna_,
                           R"({"title":"  春游\n","visibility":"PRIVATE","allowEmpty":false,)"
                           R"("photoIds":)" + list({p(2), unpublished_.photoId, p(1)}) +
                               R"(,"coverPhotoId":")" + p(2) + "\"}");
  ASSERT_EQ(answer.status, 201) << answer.text;
  EXPECT_TRUE(answer.body["success"].GetBool());
  const auto& memory = answer.body["memory"];
  const auto id = text(memory, "id");
  EXPECT_EQ(text(memory, "title"), "春游");
  EXPECT_EQ(text(memory, "visibility"), "PRIVATE");
  EXPECT_EQ(text(memory, "coverPhotoId"), p(2));
  EXPECT_EQ(memory["photoCount"].GetInt(), 3);
  // p(2) stands before p(1) in the request, so an answer sorted by the photos' numbers would fail
  // here and in the detail check below.
  EXPECT_THAT(ids(memory["previewPhotos"]), ElementsAre(p(2), unpublished_.photoId, p(1)));
  EXPECT_FALSE(memory.HasMember("organizationId"));
  // The seeded photos carry no capture time: the memory starts now.
  EXPECT_EQ(text(memory, "timeStart"), standin::formatTimestamp((*harness_)->store().now()));

  // At once in the memories listing, the timeline and its range.
  EXPECT_THAT(listed(anna_), ::testing::Contains(id));
  EXPECT_THAT(ids(ok("/api/timeline?limit=100&offset=0", &anna_)["events"]),
              ::testing::Contains(id));
  // The new memory starts at the present moment, which makes it the latest one and so the upper
  // end of the range.
  EXPECT_EQ(text(ok("/api/timeline/range", &anna_), "maxTimeStart"), text(memory, "timeStart"));
  EXPECT_THAT(ids(ok("/api/memories/" + id, &anna_)["photos"]),
              ElementsAre(p(2), unpublished_.photoId, p(1)));
}

TEST_F(CreateMemoryApiTest, OnlyActiveOwnersAdminsAndEditorsMakeAnOrganizationsMemory) {
  // Rewrites the row of ben's membership before each case. The role and status in the table are
  // therefore his, and have no bearing on the cases of anna and dan.
  const auto membership = [&](std::string_view role, std::string_view status) {
    (*harness_)->store().write([&](standin::Database& database) {
      database.run("UPDATE memberships SET role = ?, status = ? WHERE id = 'm2'",
                   {role, status});
    });
  };
  const std::string body = R"({"title":"社团","visibility":"PRIVATE","allowEmpty":true,)"
                           R"("organizationId":"o1"})";
  // A VIEWER belongs to the organization and is told 403. A pending or suspended member gets the
  // same 404 as dan, whatever the role, even OWNER.
  const struct {
    const standin::User* user;
    std::string_view role;
    std::string_view status;
    int expected;
  } cases[] = {
      {&anna_, "VIEWER", "ACTIVE", 201}, // anna is o1's OWNER
      {&ben_, "VIEWER", "ACTIVE", 403},
      {&ben_, "EDITOR", "ACTIVE", 201},
      {&ben_, "ADMIN", "ACTIVE", 201},
      {&ben_, "EDITOR", "PENDING", 404},
      {&ben_, "OWNER", "SUSPENDED", 404},
      {&dan_, "EDITOR", "ACTIVE", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + std::string(c.status));
    membership(c.role, c.status);
    const auto answer = post("/api/memories", c.user, body);
    ASSERT_EQ(answer.status, c.expected) << answer.text;
    if (c.expected == 201) {
      const auto& memory = answer.body["memory"];
      EXPECT_EQ(text(memory, "organizationId"), "o1");
      EXPECT_EQ(text(memory, "visibility"), "PRIVATE");
      EXPECT_EQ(memory["photoCount"].GetInt(), 0);
      // The memories of earlier cases stay in the store, so the check is that the timeline
      // contains the new one and not that it holds nothing else.
      EXPECT_THAT(ids(ok("/api/timeline?limit=100&offset=0&organizationId=o1", c.user)["events"]),
                  ::testing::Contains(text(memory, "id")));
    } else if (c.expected == 403) {
      EXPECT_EQ(text(answer.body, "error"), "无权在该组织新建回忆");
    }
  }
  EXPECT_EQ(post("/api/memories", &anna_,
                 R"({"title":"t","allowEmpty":true,"organizationId":"o2"})")
                .status,
            404);
}

TEST_F(CreateMemoryApiTest, TheUploadsBodyWithoutAllowEmptyTakesUpToTenThousandPhotos) {
  const standin::Millis taken = support::harnessStart - 40 * feeds::day;
  // One photo over the limit. After the refusal the last one is dropped and the rest sent again,
  // so the limit is checked from both sides with the same photos.
  auto photos = manyPhotos(10001, taken);
  const auto over = post("/api/memories", &anna_,
                         R"({"title":"全部","photoIds":)" + list(photos) + "}");
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(text(over.body, "error"), "照片数量过多");

  // Drops "bulk-10000". Its index is a multiple of five, so it carries the latest capture time and
  // the earliest one stays among the rest.
  photos.pop_back();
  const auto answer = post("/api/memories", &anna_,
                           R"({"title":"全部","visibility":"PRIVATE","photoIds":)" + list(photos) +
                               "}");
  ASSERT_EQ(answer.status, 201) << answer.text.substr(0, 200);
  const auto& memory = answer.body["memory"];
  EXPECT_EQ(memory["photoCount"].GetInt(), 10000);
  // The preview is cut to 25 photos while photoCount still counts them all.
  EXPECT_EQ(memory["previewPhotos"].Size(), 25u);
  // The first photo is the cover; the start is the earliest capture among them.
  EXPECT_EQ(text(memory, "coverPhotoId"), photos.front());
  // The earliest capture belongs to "bulk-4" and every fifth photo after it, not to the cover
  // "bulk-0", which was taken at `taken`. A start copied from the first photo would be four days
  // late.
  EXPECT_EQ(text(memory, "timeStart"), standin::formatTimestamp(taken - 4 * feeds::day));
}

} // namespace
