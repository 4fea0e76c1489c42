// Creating a memory over real TLS against the stand-in, its journal judging what went out: the
// checks made before anything is sent, the body of a personal memory with or without photos and
// of an organization's, replies that do not confirm the memory asked for, the service's own
// refusal, and a sign-out while the request is held.
#include "fixtures/Await.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/memories/NewMemory.hpp"
#include "standin/base/Json.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using accounttest::failureOf;
using accounttest::numbered;
using pelorin::TimelineOrganization;
using ::testing::ElementsAre;

// The id must match the organization inserted by prepareService, or the service would not know it.
const TimelineOrganization club{"o1", "晨光社"};

// Here anna owns o1 and a second user only views it, so the same creation can be tried with and
// without the right to make it. Tests call create() and then compare its card or failure with the
// bodies in the journal.
class NewMemoryTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    // The user has to exist before the memberships are written, since the second row needs the new
    // id.
    viewer_ = harness->accounts().createUser("ben@example.com", "Ben", "correct horse");
    harness->store().write([&](standin::Database& database) {
      database.run("INSERT INTO organizations(id, name, created_at) VALUES('o1', '晨光社', 0)");
      database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, "
                   "created_at) VALUES('m1', 'o1', ?, 'OWNER', 'ACTIVE', 0), "
                   "('m2', 'o1', ?, 'VIEWER', 'ACTIVE', 0)",
                   {anna_.id, viewer_.id});
    });
    for (int i = 0; i < 2; ++i) {
      standin::PhotoSeed seed;
      seed.jpeg = standin::makeDemoPhoto(static_cast<std::size_t>(i), 48, 32, 1);
      photos_.push_back(standin::seedPhoto(harness->store(), anna_.id, seed).photoId);
    }
  }

  // Hands back the task without awaiting it, so a test can await the card, pass the task to
  // failureOf or leave it in flight.
  QCoro::Task<pelorin::FeedCard> create(QString title,
                                        std::optional<TimelineOrganization> organization,
                                        std::vector<std::string> ids) {
    return pelorin::NewMemory::create(account(), std::move(title), std::move(organization),
                                      std::move(ids));
  }

  // The bodies of the creations sent so far.
  std::vector<std::string> sent() const {
    std::vector<std::string> bodies;
    for (const auto& entry : journal()) {
      if (entry.method == "POST" && entry.target == "/api/memories") {
        bodies.push_back(entry.body);
      }
    }
    return bodies;
  }

  // "key=value" for each member of a sent body, in order (lists of texts joined by ",").
  static std::vector<std::string> members(const std::string& body) {
    // Order and absence both show in the result, so an ElementsAre on it also proves that no other
    // member was sent.
    std::vector<std::string> found;
    const auto document = standin::parseJsonObject(body);
    // A body that does not parse fails the test here and yields an empty list, which keeps the
    // loop below from reading a missing document.
    EXPECT_TRUE(document) << body;
    if (!document) {
      return found;
    }
    for (const auto& member : document->GetObject()) {
      std::string value;
      // Elements are read as strings and joined without quotes, so a list of ids a and b under
      // photoIds becomes photoIds=a,b.
      if (member.value.IsArray()) {
        for (const auto& element : member.value.GetArray()) {
          value += (value.empty() ? "" : ",") + std::string(element.GetString());
        }
      } else {
        // Other values keep their JSON form: a text stays in quotes, as in title="t", while a
        // boolean reads allowEmpty=false.
        value = standin::toJsonText(member.value);
      }
      found.push_back(std::string(member.name.GetString()) + "=" + value);
    }
    return found;
  }

  // Answers the creation from now on with `body` (status 201).
  void answer(const std::string& body) {
    // Rules outlast a single call, so a test that changes the reply clears the earlier rule first.
    standin::HostileRule rule;
    rule.method = "POST";
    rule.path = "/api/memories";
    rule.action = standin::HostileAction::Status;
    rule.status = 201;
    rule.body = body;
    standin().hostile().add(rule);
  }

  // Set by prepareService; the refusal test signs in with a token issued for this user.
  standin::User viewer_;
  std::vector<std::string> photos_;
};

TEST_F(NewMemoryTest, ABlankTitleOrNobodySignedInIsRefusedBeforeAnythingIsSent) {
  // The title is good here and only the sign-in is missing, yet the failure has the same text as
  // for a blank title.
  EXPECT_EQ(failureOf(create(QStringLiteral("春游"), std::nullopt, {})), "请填写回忆标题");
  signedIn();
  // Spaces, line breaks, a tab and the ideographic space U+3000 together still count as blank.
  EXPECT_EQ(failureOf(create(QStringLiteral(" \n\t\u3000 \r\n"), std::nullopt, {})),
            "请填写回忆标题");
  EXPECT_TRUE(sent().empty());
}

TEST_F(NewMemoryTest, PicksGoInTheirOrderWithTheFirstAsCover) {
  signedIn();
  // The title goes in with whitespace at both ends and must come out trimmed, in the request as
  // well as on the card.
  const auto card = fixtures::await(
      create(QStringLiteral("  春游 \n"), std::nullopt, {photos_[1], photos_[0]}));
  EXPECT_EQ(card.title(), "春游");
  EXPECT_EQ(card.visibility(), "PRIVATE");
  EXPECT_TRUE(card.privateFeed());
  EXPECT_EQ(card.organizationID(), std::nullopt);
  ASSERT_EQ(sent().size(), 1u);
  // With photos present allowEmpty is false, and a personal memory sends no organizationId at all.
  EXPECT_THAT(members(sent()[0]),
              ElementsAre("title=\"春游\"", "visibility=\"PRIVATE\"", "allowEmpty=false",
                          "photoIds=" + photos_[1] + "," + photos_[0],
                          "coverPhotoId=\"" + photos_[1] + "\""));
}

TEST_F(NewMemoryTest, AnEmptyPersonalMemoryAndAnOrganizationsMemory) {
  signedIn();
  // Without photos allowEmpty turns true, and photoIds and coverPhotoId are left out instead of
  // being sent empty.
  fixtures::await(create(QStringLiteral("空"), std::nullopt, {}));
  // An organization's memory is still sent as PRIVATE; only organizationId sets it apart from the
  // personal one.
  const auto card = fixtures::await(create(QStringLiteral("社团"), club, {}));
  EXPECT_EQ(card.organizationID(), "o1");
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_THAT(members(sent()[0]),
              ElementsAre("title=\"空\"", "visibility=\"PRIVATE\"", "allowEmpty=true"));
  EXPECT_THAT(members(sent()[1]), ElementsAre("title=\"社团\"", "visibility=\"PRIVATE\"",
                                              "allowEmpty=true", "organizationId=\"o1\""));
}

TEST_F(NewMemoryTest, PhotosThatCannotStartAMemoryAreRefusedBeforeAnythingIsSent) {
  signedIn();
  std::vector<std::string> tooMany;
  // 1001 ids are one more than allowed; the first 1000 of them serve below as the largest accepted
  // list.
  for (int i = 0; i < 1001; ++i) {
    tooMany.push_back(numbered("p", i));
  }
  std::vector<std::string> thousand(tooMany.begin(), tooMany.begin() + 1000);
  // In order: a photo for an organization's memory, one id too many, a repeated id, an id with a
  // slash and an empty id.
  const struct {
    std::optional<TimelineOrganization> organization;
    std::vector<std::string> ids;
  } cases[] = {
      {club, {photos_[0]}},
      {std::nullopt, tooMany},
      {std::nullopt, {photos_[0], photos_[1], photos_[0]}},
      {std::nullopt, {photos_[0], "a/b"}},
      {std::nullopt, {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf(create(QStringLiteral("t"), c.organization, c.ids)), "请重新选择个人照片");
  }
  EXPECT_TRUE(sent().empty());
  // A thousand distinct valid ids pass the checks (the service then refuses unknown photos).
  EXPECT_THAT(failureOf(create(QStringLiteral("t"), std::nullopt, thousand)),
              ::testing::StartsWith("400 "));
  // The one request is the thousand-photo creation, so the limit itself is allowed and the refused
  // cases sent nothing.
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(NewMemoryTest, ARepliedMemoryMustBeThePrivateOneAskedFor) {
  signedIn();
  // The extra text is spliced in after the title, inside the memory object, so it must be empty or
  // begin with a comma.
  const auto event = [](const std::string& extra) {
    return R"({"success":true,"memory":{"id":"m9","type":"memory","title":"t")" + extra + "}}";
  };
  // A reply counts only if its visibility is PRIVATE and its organization equals the one asked
  // for: none for a personal memory, o1 for the club. A missing visibility fails just like SHARED,
  // and o2 just like no organization. The last case matches in full and gives "(none)", which
  // shows that the replies before it fail for their own differences.
  const struct {
    std::optional<TimelineOrganization> organization;
    std::string reply;
    std::string failure;
  } cases[] = {
      {std::nullopt, event(R"(,"visibility":"SHARED")"), "请刷新时间线核对回忆"},
      {std::nullopt, event(""), "请刷新时间线核对回忆"},
      {std::nullopt, event(R"(,"visibility":"PRIVATE","organizationId":"o1")"),
       "请刷新时间线核对回忆"},
      {club, event(R"(,"visibility":"PRIVATE")"), "请刷新时间线核对回忆"},
      {club, event(R"(,"visibility":"PRIVATE","organizationId":"o2")"), "请刷新时间线核对回忆"},
      {std::nullopt,
       R"({"success":false,"memory":{"id":"m9","type":"memory","title":"t","visibility":"PRIVATE"}})",
       "未能确认新回忆"},
      {std::nullopt, R"({"success":true})", "(undecodable)"},
      {club, event(R"(,"visibility":"PRIVATE","organizationId":"o1")"), "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Without this the rule of the previous case would still be there beside the new one.
    standin().hostile().clear();
    answer(c.reply);
    EXPECT_EQ(failureOf(create(QStringLiteral("t"), c.organization, {})), c.failure);
  }
}

TEST_F(NewMemoryTest, TheServicesRefusalComesThroughUnchanged) {
  // Signs in as the viewer instead of anna, who as OWNER may create in o1.
  signedIn((*harness_)->accounts().issueToken(viewer_.id));
  // failureOf puts the status before the text, so this checks both the 403 and the service's own
  // wording.
  EXPECT_EQ(failureOf(create(QStringLiteral("社团"), club, {})), "403 无权在该组织新建回忆");
}

TEST_F(NewMemoryTest, ASignOutWhileTheRequestIsHeldEndsItAsACancellation) {
  auto& account = signedIn();
  const std::size_t held =
      standin().hostile().add(standin::parseHostileRule("method=POST path=/api/memories hold"));
  // The task is kept unawaited, yet its request already goes out while waitUntil turns the event
  // loop.
  auto call = create(QStringLiteral("春游"), std::nullopt, {photos_[0]});
  ASSERT_TRUE(support::waitUntil(
      [&] { return standin().hostile().waitHeld(held, 1, std::chrono::milliseconds(0)); }));
  // The session must end while the request is still held; released earlier, the creation could
  // simply succeed.
  fixtures::await(account.clearSession(false));
  // The service answers after all, the memory made: the reply no longer counts.
  standin().hostile().clear();
  // The late reply gives neither a card nor an error text: the caller sees a cancellation.
  EXPECT_EQ(failureOf(std::move(call)), "(cancelled)");
}

} // namespace
