// Editing a memory and its share links over real TLS: who may (the memory's managers; 404 for
// what a user does not see, 403 for what they only see), which bodies are refused with nothing
// changed, the trimmed title and the cover, the links in every state with their order, the
// limit of unrevoked links, revocation, and visits through a link's token, its sign-in and its
// password, which is kept only as its hash.
#include "FeedFixture.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/store/ShareLinks.hpp"

#include <gmock/gmock.h>

namespace {

using feeds::text;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The tests send edits and link requests through the HTTP endpoints, mostly as anna, and check the
// JSON answers against what the store then holds. Visits take another path: they call
// visitShareLink on the store directly, with the token that tokenOf cuts from a link's url. Time
// stands still until a test advances the harness clock, so expiry and order can be checked
// exactly. This body is the accepted starting point, a link of seven days that needs a sign-in,
// and withPassword relies on its last character being the closing brace.
constexpr std::string_view linkBody =
    R"({"showInSquare":false,"allowContribute":false,"expiresInDays":7,"requireAuth":true})";

// The helpers build bodies by joining strings, so one request differs from another only in the
// part a test is about. Most edits and links go to "priv", a private memory that anna manages,
// while "pm" and "outing" serve as the contrasts.
class MemoryShareApiTest : public feeds::FeedTest {
protected:
  // Both arguments go into the JSON as they are, without escaping: a newline in the title has to
  // be passed as a backslash and an n, and extra has to begin with its own comma. The spaces
  // around the description let a test see that only the title is trimmed.
  static std::string edit(const std::string& title, const std::string& extra = "") {
    return R"({"title":")" + title + R"(","description":"  海边  ","visibility":"PRIVATE")" +
           extra + "}";
  }

  // Puts the password in as the last member of linkBody. It is not escaped either, so "a\\n" in a
  // test reaches the service as the letter a and a newline.
  static std::string withPassword(const std::string& password) {
    std::string body(linkBody);
    // Drops the closing brace to reopen the object; the return below adds the new member and a
    // brace of its own.
    body.pop_back();
    return body + R"(,"password":")" + password + "\"}";
  }

  // The memory as stored.
  standin::MemoryRecord stored(const std::string& id) {
    // The result is dereferenced without a check, so the id must be that of a memory in the store.
    return *(*harness_)->store().read(
        [&](standin::Database& database) { return standin::findMemoryRecord(database, id); });
  }

  // Sends the request as anna and leaves the status unchecked, since refusals come through here
  // too. A test that reads the link's id or url needs a 201 first.
  feeds::Answer create(const std::string& memory, const std::string& body = std::string(linkBody)) {
    return send("POST", "/api/memories/" + memory + "/share-links", &anna_, body);
  }

  // The token is what follows the last slash of the url. Without any slash, rfind gives npos,
  // adding one wraps to zero, and the whole url comes back.
  std::string tokenOf(const rapidjson::Value& link) {
    const std::string url = text(link, "url");
    return url.substr(url.rfind('/') + 1);
  }
};

TEST_F(MemoryShareApiTest, OnlyManagersMayEditOrShare) {
  // Each row gives the status that the edit, the listing and the creation of a link share. Ben
  // gets 403 for "outing", which he sees, but 404 for "priv", so the answer does not tell him that
  // "priv" exists.
  const struct {
    std::string memory;
    const standin::User* user;
    int status;
  } cases[] = {
      {"priv", &anna_, 200},
      // Seen but not managed, not seen, not there, nobody signed in.
      {"outing", &ben_, 403},
      {"priv", &ben_, 404},
      {"nothing", &anna_, 404},
      {"priv", nullptr, 401},
  };
  // The first row really renames "priv" and makes a link in it; the rows after it depend on
  // neither.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.memory);
    const std::string path = "/api/memories/" + c.memory;
    EXPECT_EQ(send("PATCH", path, c.user, edit("新")).status, c.status);
    EXPECT_EQ(get(path + "/share-links", c.user).status, c.status);
    // A successful creation answers 201 where the other two requests answer 200; refusals are the
    // same for all three.
    EXPECT_EQ(send("POST", path + "/share-links", c.user, std::string(linkBody)).status,
              c.status == 200 ? 201 : c.status);
  }
}

TEST_F(MemoryShareApiTest, AnEditStoresTheTrimmedTitleAndTheCoverOfTheMemory) {
  // The title arrives as a space, an ideographic space (U+3000), the two characters, a newline and
  // a space. Only the two characters may remain, so trimming has to know more than ASCII blanks.
  const auto answer = send("PATCH", "/api/memories/priv", &anna_,
                           edit(" \u3000春游\\n ", R"(,"coverPhotoId":")" + p(4) + "\""));
  ASSERT_EQ(answer.status, 200) << answer.text;
  EXPECT_TRUE(answer.body["success"].GetBool());
  const auto& memory = answer.body["memory"];
  EXPECT_EQ(text(memory, "id"), "priv");
  EXPECT_EQ(text(memory, "title"), "春游");
  EXPECT_EQ(text(memory, "description"), "  海边  ");
  EXPECT_EQ(text(memory, "visibility"), "PRIVATE");
  EXPECT_EQ(text(memory, "coverPhotoId"), p(4));
  // Reads the memory back from the store, since an answer could repeat the request without
  // anything having been saved.
  const auto after = stored("priv");
  EXPECT_EQ(after.title, "春游");
  EXPECT_EQ(after.description, "  海边  ");
  EXPECT_EQ(after.coverPhotoId, p(4));

  // Without a cover the cover stays.
  ASSERT_EQ(send("PATCH", "/api/memories/priv", &anna_, edit("夏")).status, 200);
  // The second edit did change the title, so this shows that a missing coverPhotoId means "leave
  // it", not "clear it".
  EXPECT_EQ(stored("priv").coverPhotoId, p(4));
}

TEST_F(MemoryShareApiTest, RefusedEditsChangeNothing) {
  const auto before = stored("priv");
  // These two are refused for their length alone; the other members of their bodies are valid.
  const std::string longTitle(101, 'a');
  const std::string longDescription(2001, 'a');
  // An empty message means that any error text will do. The misspelled "descripton" is an unknown
  // member and also leaves the description missing. p(1) is a photo outside "priv", so it cannot
  // be its cover. The last row has a valid body, and its 409 comes from the state of "pm", not
  // from the input.
  const struct {
    std::string memory;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"priv", edit(" \u3000\\n"), 400, ""},
      {"priv", edit(longTitle), 400, ""},
      {"priv",
       R"({"title":"题","description":")" + longDescription + R"(","visibility":"PRIVATE"})", 400,
       ""},
      {"priv", R"({"title":"题","description":"","visibility":"PUBLIC"})", 400, ""},
      {"priv", R"({"title":"题","descripton":"","visibility":"PRIVATE"})", 400, ""},
      {"priv", R"({"title":7,"description":"","visibility":"PRIVATE"})", 400, ""},
      {"priv", edit("题", R"(,"coverPhotoId":")" + p(1) + "\""), 400, "封面照片不在回忆中"},
      {"priv", "[]", 400, ""},
      {"pm", edit("题"), 409, "只能编辑私密回忆"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    const auto answer = send("PATCH", "/api/memories/" + c.memory, &anna_, c.body);
    EXPECT_EQ(answer.status, c.status) << answer.text;
    const std::string message = text(answer.body, "error");
    EXPECT_FALSE(message.empty());
    EXPECT_LE(standin::characterCount(message), 120u);
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message);
    }
  }
  // One look after the loop covers all the refusals for "priv": a row that had stored its title or
  // cover before failing would show here.
  const auto after = stored("priv");
  EXPECT_EQ(after.title, before.title);
  EXPECT_EQ(after.coverPhotoId, before.coverPhotoId);
}

TEST_F(MemoryShareApiTest, LinksAreListedNewestFirstInEveryState) {
  EXPECT_EQ(feeds::ids(ok("/api/memories/priv/share-links", &anna_)["shareLinks"]).size(), 0u);
  auto& clock = harness_->clock();
  // The only link here with a life of one day, so it alone will have expired when the list is
  // read.
  const auto day = create("priv", R"({"showInSquare":false,"allowContribute":false,)"
                                  R"("expiresInDays":1,"requireAuth":false})");
  ASSERT_EQ(day.status, 201) << day.text;
  // Moves the clock between creations so that the three links have different creation times and
  // the expected order does not hang on a tie.
  clock.advance(std::chrono::minutes(1));
  const auto week = create("priv");
  clock.advance(std::chrono::minutes(1));
  // Also built from linkBody, so it lasts seven days like week. The space inside the password is
  // allowed; blanks are refused only at its ends.
  const auto month = create("priv", withPassword("秘 密"));
  ASSERT_EQ(month.status, 201) << month.text;
  // The answer must not repeat the password; its "password" member is just a boolean saying that
  // there is one.
  EXPECT_THAT(month.text, Not(HasSubstr("秘")));
  EXPECT_TRUE(month.body["password"].GetBool());
  // Equality to the millisecond works because the clock has not moved since this link was made.
  EXPECT_EQ(text(month.body, "expiresAt"), standin::formatTimestamp(clock.now() + 7 * feeds::day));
  EXPECT_THAT(text(week.body, "url"), HasSubstr("/s/"));
  EXPECT_EQ(tokenOf(week.body).size(), 43u);

  const std::string weekId = text(week.body, "id");
  ASSERT_EQ(send("DELETE", "/api/memories/priv/share-links/" + weekId, &anna_, "{}").status, 200);
  // Revoking a revoked link succeeds again, so a client may repeat the request.
  EXPECT_EQ(send("DELETE", "/api/memories/priv/share-links/" + weekId, &anna_, "{}").status, 200);
  // A limit of 0 is reached at once, since the link's count of 0 visits already equals it. That
  // marks the link as used up without a visit.
  standin::setShareLinkAccessLimit((*harness_)->store(), text(month.body, "id"), 0);
  // 25 hours is past the one day of the first link and well within the seven days of the others.
  clock.advance(std::chrono::hours(25));

  const auto list = ok("/api/memories/priv/share-links", &anna_);
  const auto& links = list["shareLinks"];
  ASSERT_EQ(links.Size(), 3u);
  // Revoked, expired and used-up links stay in the list; none of these states removes or moves an
  // entry.
  EXPECT_THAT(feeds::ids(links), ElementsAre(text(month.body, "id"), weekId, text(day.body, "id")));
  // Month: used up; week: revoked; day: expired.
  EXPECT_TRUE(links[0]["isQuotaExceeded"].GetBool());
  // The states are separate flags: being used up does not make a link count as expired.
  EXPECT_FALSE(links[0]["isExpired"].GetBool());
  EXPECT_TRUE(links[1]["isRevoked"].GetBool());
  EXPECT_TRUE(links[1]["requireAuth"].GetBool());
  EXPECT_TRUE(links[2]["isExpired"].GetBool());
  EXPECT_FALSE(links[2]["requireAuth"].GetBool());
  EXPECT_TRUE(links[2]["photoId"].IsNull());
  EXPECT_EQ(links[2]["accessCount"].GetInt(), 0);

  // Another memory's link is not this one's.
  EXPECT_EQ(send("DELETE", "/api/memories/pm/share-links/" + weekId, &anna_, "{}").status, 404);
}

TEST_F(MemoryShareApiTest, RefusedLinksAreNotMade) {
  const std::string tooLong(65, 'x');
  // The first four bodies fail on one member each: a number of days that is not offered, a number
  // sent as a string, an unknown member, and a missing requireAuth. The rest are bad passwords:
  // empty, with a blank at either end (a newline and U+3000 count as blanks), or too long.
  const std::vector<std::string> refused = {
      R"({"showInSquare":false,"allowContribute":false,"expiresInDays":3,"requireAuth":true})",
      R"({"showInSquare":false,"allowContribute":false,"expiresInDays":"7","requireAuth":true})",
      R"({"showInSquare":false,"allowContribute":false,"expiresInDays":7,"requireAuth":true,"pasword":"a"})",
      R"({"showInSquare":false,"allowContribute":false,"expiresInDays":7})",
      withPassword(""),
      withPassword(" a"),
      withPassword("a\\n"),
      withPassword("a\u3000"),
      withPassword(tooLong),
  };
  for (const auto& body : refused) {
    SCOPED_TRACE(body);
    const auto answer = create("priv", body);
    EXPECT_EQ(answer.status, 400) << answer.text;
  }
  // 64 characters pass where 65 were refused, which fixes the limit from both sides.
  EXPECT_EQ(create("priv", withPassword(std::string(64, 'x'))).status, 201);
  // The one link listed is the one just made, so none of the refused requests left a link behind.
  EXPECT_EQ(ok("/api/memories/priv/share-links", &anna_)["shareLinks"].Size(), 1u);
}

TEST_F(MemoryShareApiTest, FiftyUnrevokedLinksAreTheMost) {
  std::string first;
  for (int i = 0; i < 50; ++i) {
    const auto made = create("priv");
    ASSERT_EQ(made.status, 201);
    if (i == 0) {
      // Kept so that this link can be revoked once the limit is reached.
      first = text(made.body, "id");
    }
  }
  // The 51st request is valid in itself, so it gets 409 for the state of the memory rather than
  // 400.
  const auto refused = create("priv");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(text(refused.body, "error"), "分享链接数量已达上限");
  // A revoked link stays listed but no longer counts towards the fifty, so revoking one makes room
  // for exactly one more.
  ASSERT_EQ(send("DELETE", "/api/memories/priv/share-links/" + first, &anna_, "{}").status, 200);
  EXPECT_EQ(create("priv").status, 201);
}

TEST_F(MemoryShareApiTest, AVisitOpensOnlyWhatTheLinkAllows) {
  using standin::VisitOutcome;
  auto& store = (*harness_)->store();
  const auto open = create("priv", R"({"showInSquare":false,"allowContribute":false,)"
                                   R"("expiresInDays":1,"requireAuth":false})");
  const auto guarded = create("priv", withPassword("秘密"));
  const std::string openToken = tokenOf(open.body);
  const std::string guardedToken = tokenOf(guarded.body);
  // A view into ben_, which as a member of the fixture outlives each use of it here.
  const std::string_view someone = ben_.id;

  // Neither a user nor a password is needed for this link. This is its only visit that opens, and
  // so the only one counted at the end.
  EXPECT_EQ(standin::visitShareLink(store, openToken, std::nullopt, std::nullopt),
            VisitOutcome::Opened);
  EXPECT_EQ(standin::visitShareLink(store, "unknown", std::nullopt, someone),
            VisitOutcome::NotFound);
  // The password is right but nobody is signed in, and the missing sign-in is what gets reported.
  EXPECT_EQ(standin::visitShareLink(store, guardedToken, "秘密", std::nullopt),
            VisitOutcome::SignInNeeded);
  // A signed-in visitor who gives no password is answered like one who gives a wrong one.
  EXPECT_EQ(standin::visitShareLink(store, guardedToken, std::nullopt, someone),
            VisitOutcome::WrongPassword);
  // The space inside makes it a different password; nothing is removed before comparing.
  EXPECT_EQ(standin::visitShareLink(store, guardedToken, "秘 密", someone),
            VisitOutcome::WrongPassword);
  // Two visits that open bring the count to 2, the number the limit below is set to.
  EXPECT_EQ(standin::visitShareLink(store, guardedToken, "秘密", someone), VisitOutcome::Opened);
  EXPECT_EQ(standin::visitShareLink(store, guardedToken, "秘密", someone), VisitOutcome::Opened);

  // With 2 visits counted and a limit of 2 the next one is refused: the limit is the number of
  // visits allowed, not the last one before it.
  standin::setShareLinkAccessLimit(store, text(guarded.body, "id"), 2);
  EXPECT_EQ(standin::visitShareLink(store, guardedToken, "秘密", someone), VisitOutcome::QuotaUsed);
  // Exactly one day after the link was made, with no margin: the moment of expiry already counts
  // as expired.
  harness_->clock().advance(std::chrono::hours(24));
  EXPECT_EQ(standin::visitShareLink(store, openToken, std::nullopt, someone),
            VisitOutcome::Expired);
  ASSERT_EQ(
      send("DELETE", "/api/memories/priv/share-links/" + text(guarded.body, "id"), &anna_, "{}")
          .status,
      200);
  // This link is used up as well as revoked, and revocation is reported first.
  EXPECT_EQ(standin::visitShareLink(store, guardedToken, "秘密", someone), VisitOutcome::Revoked);

  const auto links = ok("/api/memories/priv/share-links", &anna_);
  // Index 0 is the guarded link, made last, though the clock stood still between the two. Its 2
  // are the visits that opened; the attempts without sign-in, with wrong passwords, over the limit
  // and after revocation added nothing.
  EXPECT_EQ(links["shareLinks"][0]["accessCount"].GetInt(), 2);
  EXPECT_EQ(links["shareLinks"][1]["accessCount"].GetInt(), 1);
  // Only the hash is kept.
  const auto hashes = store.read([](standin::Database& database) {
    std::vector<std::string> found;
    // The open link has no password and so a null hash, which leaves one row to find.
    database.run("SELECT password_hash FROM share_links WHERE password_hash IS NOT NULL", {},
                 [&](const standin::SqlRow& row) { found.push_back(row.text(0)); });
    return found;
  });
  ASSERT_EQ(hashes.size(), 1u);
  // The prefix names the scheme, so the stored text says how it was derived.
  EXPECT_THAT(hashes[0], ::testing::StartsWith("scrypt$"));
  EXPECT_THAT(hashes[0], Not(HasSubstr("秘密")));
}

} // namespace
