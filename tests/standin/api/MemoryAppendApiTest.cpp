// Appending photos to a memory over real TLS: who may (only the maker of a personal PRIVATE
// memory; 404 for what the user does not see, 403 for what they see), which lists are refused
// whole with nothing added, photos already held skipped and not counted, the others appended in
// order with the memory's count and previews following, and a service without appending.
#include "FeedFixture.hpp"

#include <gmock/gmock.h>

namespace {

using feeds::ids;
using feeds::text;
using ::testing::ElementsAre;

class MemoryAppendApiTest : public feeds::FeedTest {
protected:
  static std::string photoIds(const std::vector<std::string>& list) {
    std::string body = R"({"photoIds":[)";
    for (std::size_t i = 0; i < list.size(); ++i) {
      body += (i ? ",\"" : "\"") + list[i] + "\"";
    }
    return body + "]}";
  }

  std::vector<std::string> held(const std::string& memory) {
    return ids(ok("/api/memories/" + memory, &anna_)["photos"]);
  }
};

TEST_F(MemoryAppendApiTest, OnlyTheMakerOfAPersonalPrivateMemoryMayAppend) {
  const struct {
    std::string memory;
    const standin::User* user;
    int status;
    bool canAppend;
  } cases[] = {
      {"priv", &anna_, 200, true},
      {"bens", &ben_, 200, true},
      // Public, or an organization's (managed by anna, seen by ben): not appendable.
      {"pm", &anna_, 200, false},
      {"outing", &anna_, 200, false},
      {"outing", &ben_, 200, false},
      {"pm", &dan_, 200, false},
      // Not seen, or not there.
      {"priv", &ben_, 404, false},
      {"outing", &dan_, 404, false},
      {"nothing", &anna_, 404, false},
      {"priv", nullptr, 401, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.memory);
    const auto path = "/api/memories/" + c.memory + "/photos";
    const auto answer = get(path, c.user);
    EXPECT_EQ(answer.status, c.status) << answer.text;
    if (c.status == 200) {
      EXPECT_EQ(answer.body["canAppend"].GetBool(), c.canAppend);
    }
    // The append answers the same question with its status.
    const auto own = c.user == &ben_ ? benPhoto_.photoId : unpublished_.photoId;
    const int expected = c.status != 200 ? c.status : c.canAppend ? 200 : 403;
    EXPECT_EQ(post(path, c.user, photoIds({own})).status, expected);
  }
}

TEST_F(MemoryAppendApiTest, AListIsRefusedWholeUnlessEveryIdIsAPhotoOfTheUser) {
  const auto before = held("priv");
  std::vector<std::string> tooMany;
  for (int i = 0; i < 1001; ++i) {
    tooMany.push_back(p(1));
  }
  const std::vector<std::string> refused = {
      R"({"photoIds":[]})",
      photoIds(tooMany),
      // Another user's photo, behind one of anna's.
      photoIds({p(1), benPhoto_.photoId}),
      photoIds({p(1), "no-such-photo"}),
      photoIds({p(1), "bad.id"}),
      R"({"photoIds":[")" + p(1) + R"(",7]})",
      R"({"photoIds":")" + p(1) + R"("})",
      R"({"ids":[")" + p(1) + R"("]})",
  };
  for (const auto& body : refused) {
    SCOPED_TRACE(body.substr(0, 80));
    const auto answer = post("/api/memories/priv/photos", &anna_, body);
    EXPECT_EQ(answer.status, 400);
    const auto message = text(answer.body, "error");
    EXPECT_FALSE(message.empty());
    EXPECT_LE(message.size(), 360u);
  }
  EXPECT_EQ(held("priv"), before);
}

TEST_F(MemoryAppendApiTest, HeldPhotosAreSkippedAndTheOthersAppendedInOrder) {
  // priv holds P0 U P4 P5 P6; U and P0 are skipped, the second P1 too.
  const auto answer = post("/api/memories/priv/photos", &anna_,
                           photoIds({unpublished_.photoId, p(1), p(1), p(2), p(0)}));
  ASSERT_EQ(answer.status, 200) << answer.text;
  EXPECT_TRUE(answer.body["success"].GetBool());
  EXPECT_EQ(answer.body["addedCount"].GetInt(), 2);
  EXPECT_THAT(held("priv"), ElementsAre(p(0), unpublished_.photoId, p(4), p(5), p(6), p(1), p(2)));

  const auto again = post("/api/memories/priv/photos", &anna_, photoIds({p(2), p(1)}));
  EXPECT_EQ(again.body["addedCount"].GetInt(), 0);

  // The listing counts the new photos.
  const auto listing = ok("/api/memories?limit=20&offset=0", &anna_);
  for (const auto& card : listing["memories"].GetArray()) {
    if (text(card, "id") == "priv") {
      EXPECT_EQ(card["photoCount"].GetInt(), 7);
      EXPECT_EQ(ids(card["previewPhotos"]).size(), 4u);
    }
  }
}

TEST_F(MemoryAppendApiTest, AServiceWithoutAppendingAnswers405) {
  (*harness_)->stop();
  support::StandinHarness plain(
      [](standin::Config& config) { config.appendingUnsupported = true; });
  const auto user = plain.addUser("eve@example.com", "correct horse");
  standin::MemoryRecord memory;
  memory.id = "mine";
  memory.userId = user.id;
  memory.title = "回忆";
  standin::seedMemory(plain->store(), memory);
  plain->start();
  const auto token = QByteArray::fromStdString(plain->accounts().issueToken(user.id));
  auto probe = plain.probe();
  const auto path = plain.api(QStringLiteral("/api/memories/mine/photos"));
  EXPECT_EQ(probe.get(path, support::jsonHeaders(token)).status, 405);
  EXPECT_EQ(probe.send("POST", path, support::writeHeaders(token), R"({"photoIds":["x"]})").status,
            405);
  // Not for a missing token: that is still the session's end.
  EXPECT_EQ(probe.get(path, support::jsonHeaders()).status, 401);
  plain->stop();
}

} // namespace
