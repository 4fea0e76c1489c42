// The new-memory sheet on screen against the stand-in, with real keys and clicks and the
// stand-in's journal as judge: when "创建" may run, the header and photo row of a personal and of
// an organization's memory, the cloud picker's picks, failures in orange that keep the title and
// picks, a creation held in flight that nothing closes, and a sign-out that shows nothing.
#include "fixtures/Await.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/CloudMemoryPickerSheet.hpp"
#include "pelorin/memories/NewMemorySheet.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::NewMemorySheet;
using support::waitUntil;
using ::testing::ElementsAre;

class NewMemorySheetTest : public accounttest::AccountServiceTest {
public:
  // The VIEWER role matters: it is why the service refuses anna's creation in o1 later on.
  void prepareService(support::StandinHarness& harness) override {
    harness->store().write([&](standin::Database& database) {
      database.run("INSERT INTO organizations(id, name, created_at) VALUES('o1', '晨光社', 0)");
      database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, "
                   "created_at) VALUES('m1', 'o1', ?, 'VIEWER', 'ACTIVE', 0)",
                   {anna_.id});
    });
    // Ids are kept in seeding order, so a test that picks photos_[1] before photos_[0] can tell
    // the order of the picks from that of the seeding.
    for (int i = 0; i < 2; ++i) {
      standin::PhotoSeed seed;
      seed.jpeg = standin::makeDemoPhoto(static_cast<std::size_t>(i), 48, 32, 1);
      photos_.push_back(standin::seedPhoto(harness->store(), anna_.id, seed).photoId);
    }
  }

  // Returns the sheet exposed, active and with the title focused, because the tests send keys to
  // the window and need it ready for them. The callback holds `this`, so a sheet must not outlive
  // the fixture; the tests keep it in a local variable.
  std::unique_ptr<NewMemorySheet> open(std::optional<pelorin::TimelineOrganization> organization) {
    auto sheet = std::make_unique<NewMemorySheet>(
        account(), previews_, std::move(organization),
        [this](pelorin::FeedCard card) { created_.push_back(std::move(card)); });
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    sheet->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    // Tests type into the sheet, not into the field, and expect the text to land in the title.
    sheet->titleField()->setFocus();
    return sheet;
  }

  // The creations sent so far.
  std::vector<std::string> sent() const {
    std::vector<std::string> bodies;
    // Journal order is kept, and creations answered by a rule count too: two such replies and one
    // real one give three bodies.
    for (const auto& entry : journal()) {
      if (entry.method == "POST" && entry.target == "/api/memories") {
        bodies.push_back(entry.body);
      }
    }
    return bodies;
  }

  static bool idle(const NewMemorySheet& sheet) {
    // The result says whether the sheet came to rest, so callers assert it before they read the
    // outcome.
    return waitUntil([&] { return !sheet.busy(); });
  }

  // The creation answered from now on with `status` and `body`.
  void answer(int status, const std::string& body) {
    // The rule stays in force until hostile().clear(), so a test clears it before adding another
    // reply or letting the service itself answer.
    standin::HostileRule rule;
    rule.method = "POST";
    rule.path = "/api/memories";
    rule.action = standin::HostileAction::Status;
    rule.status = status;
    rule.body = body;
    standin().hostile().add(rule);
  }

  // Lent to the sheets by open(); as a fixture member it outlives a test's local sheet.
  pelorin::FeedPreviews previews_;
  // Cards in the order they were reported; it must stay empty after a refusal or a cancelled
  // creation.
  std::vector<pelorin::FeedCard> created_;
  std::vector<std::string> photos_;
};

TEST_F(NewMemorySheetTest, ABlankTitleKeepsCreateDisabled) {
  signedIn();
  auto sheet = open(std::nullopt);
  EXPECT_EQ(sheet->heading(), "新建私人回忆");
  EXPECT_EQ(sheet->width(), NewMemorySheet::sheetWidth);
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  support::type(sheet.get(), QStringLiteral("   "));
  // U+3000 is the ideographic space, so the title still holds nothing but whitespace.
  sheet->titleField()->insert(QStringLiteral("\n\u3000"));
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  // Return must not get round the disabled button.
  support::key(sheet.get(), Qt::Key_Return);
  EXPECT_FALSE(sheet->busy());
  // One visible character is enough, even with whitespace before it.
  support::type(sheet.get(), QStringLiteral("a"));
  EXPECT_TRUE(sheet->createButton()->isEnabled());
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(sheet->pickButton()->text(), "选择云端照片…");
  EXPECT_FALSE(sheet->clearButton()->isVisible());
}

TEST_F(NewMemorySheetTest, PicksFromThePickerAreSentInTheirOrderAndCanBeCleared) {
  signedIn();
  auto sheet = open(std::nullopt);
  support::type(sheet.get(), QStringLiteral("Spring"));
  support::click(sheet->pickButton(), sheet->pickButton()->rect().center());
  ASSERT_TRUE(sheet->picker());
  EXPECT_FALSE(sheet->picker()->picker().addMode());
  ASSERT_TRUE(waitUntil([&] { return !sheet->picker()->picker().loading(); }));
  // The photo seeded second is picked first, so the expected picks are photos_[1], photos_[0].
  sheet->picker()->picker().toggle(photos_[1]);
  sheet->picker()->picker().toggle(photos_[0]);
  sheet->picker()->picker().save();
  // A closed picker may be gone already or merely hidden, so either state ends the wait.
  ASSERT_TRUE(waitUntil([&] { return !sheet->picker() || !sheet->picker()->isVisible(); }));
  EXPECT_THAT(sheet->photos(), ElementsAre(photos_[1], photos_[0]));
  EXPECT_EQ(sheet->pickButton()->text(), "已选 2 张");
  EXPECT_TRUE(sheet->clearButton()->isVisible());

  // Reopened, the picker starts from the picks.
  sheet->openPicker();
  ASSERT_TRUE(sheet->picker());
  EXPECT_THAT(sheet->picker()->picker().selection(), ElementsAre(photos_[1], photos_[0]));
  // Escape abandons the reopened picker, and the earlier picks must survive that.
  support::key(sheet->picker(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !sheet->picker() || !sheet->picker()->isVisible(); }));
  EXPECT_THAT(sheet->photos(), ElementsAre(photos_[1], photos_[0]));

  support::key(sheet.get(), Qt::Key_Return);
  ASSERT_TRUE(idle(*sheet));
  ASSERT_EQ(created_.size(), 1u);
  EXPECT_EQ(created_[0].title(), "Spring");
  ASSERT_EQ(sent().size(), 1u);
  // The first pick doubles as the cover: photos_[1] leads photoIds and appears again as
  // coverPhotoId.
  EXPECT_THAT(sent()[0], ::testing::HasSubstr(R"("photoIds":[")" + photos_[1] + R"(",")" +
                                              photos_[0] + R"("],"coverPhotoId":")" +
                                              photos_[1] + "\""));

  // Clearing brings back the row's first state: no picks, the prompt on the button and no clear
  // button.
  support::click(sheet->clearButton(), sheet->clearButton()->rect().center());
  EXPECT_TRUE(sheet->photos().empty());
  EXPECT_EQ(sheet->pickButton()->text(), "选择云端照片…");
  EXPECT_FALSE(sheet->clearButton()->isVisible());
}

TEST_F(NewMemorySheetTest, AnOrganizationsMemoryHasNoPhotoRowAndShowsTheRefusalInOrange) {
  signedIn();
  auto sheet = open(pelorin::TimelineOrganization{"o1", "晨光社"});
  EXPECT_EQ(sheet->heading(), "新建回忆 · 晨光社");
  // The button is null here, not hidden, so code that uses it must first know the memory is
  // personal.
  EXPECT_EQ(sheet->pickButton(), nullptr);
  support::type(sheet.get(), QStringLiteral("Club"));
  support::key(sheet.get(), Qt::Key_Return);
  ASSERT_TRUE(idle(*sheet));
  // anna is a VIEWER of o1.
  EXPECT_TRUE(created_.empty());
  EXPECT_TRUE(sheet->errorLabel()->isVisible());
  EXPECT_EQ(sheet->errorLabel()->text(), "无权在该组织新建回忆");
  EXPECT_EQ(sheet->errorLabel()->palette().color(QPalette::WindowText),
            pelorin::Palette::orange());
  // The wording is the service's own, and plain text keeps any markup in it from being rendered.
  EXPECT_EQ(sheet->errorLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(sheet->titleField()->text(), "Club");
  EXPECT_TRUE(sheet->isVisible());
  // One request in the journal shows that the refusal came from the service and not from a check
  // in the sheet.
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_THAT(sent()[0], ::testing::HasSubstr(R"("organizationId":"o1")"));
}

TEST_F(NewMemorySheetTest, AfterAFailureTheTitleAndPicksStayAndCreateWorksAgain) {
  signedIn();
  // The status reports success but the body holds no memory, so the sheet must treat the reply as
  // unreadable.
  answer(201, "{}");
  auto sheet = open(std::nullopt);
  support::type(sheet.get(), QStringLiteral("Trip"));
  sheet->setPhotos({photos_[0]});
  support::key(sheet.get(), Qt::Key_Return);
  ASSERT_TRUE(idle(*sheet));
  EXPECT_EQ(sheet->errorLabel()->text(), "暂时无法读取内容");
  EXPECT_THAT(sheet->photos(), ElementsAre(photos_[0]));
  EXPECT_EQ(sheet->titleField()->text(), "Trip");

  standin().hostile().clear();
  // This reply has a memory but says success is false. Both failures arrive with status 201, so
  // the status alone never counts as a created memory.
  answer(201, R"({"success":false,"memory":{"id":"m","type":"memory","title":"t"}})");
  support::click(sheet->createButton(), sheet->createButton()->rect().center());
  // The earlier text stays while the next creation runs.
  EXPECT_TRUE(sheet->busy());
  EXPECT_EQ(sheet->errorLabel()->text(), "暂时无法读取内容");
  ASSERT_TRUE(idle(*sheet));
  EXPECT_EQ(sheet->errorLabel()->text(), "未能确认新回忆");

  // With no rule left, the service itself answers the third attempt.
  standin().hostile().clear();
  support::key(sheet.get(), Qt::Key_Return);
  ASSERT_TRUE(idle(*sheet));
  ASSERT_EQ(created_.size(), 1u);
  // The one photo set before the first attempt went through both failures and into the created
  // memory.
  EXPECT_EQ(created_[0].count(), 1);
  EXPECT_EQ(sent().size(), 3u);
}

TEST_F(NewMemorySheetTest, AHeldCreationLocksTheSheetAndASignOutShowsNothing) {
  auto& account = signedIn();
  // The returned id names this rule, so the wait below can ask about requests held by it alone.
  const std::size_t held =
      standin().hostile().add(standin::parseHostileRule("method=POST path=/api/memories hold"));
  auto sheet = open(std::nullopt);
  support::type(sheet.get(), QStringLiteral("Held"));
  support::key(sheet.get(), Qt::Key_Return);
  // A zero timeout makes waitHeld a mere poll. The waiting is left to waitUntil, which keeps the
  // event loop turning so that the request can go out.
  ASSERT_TRUE(waitUntil([&] { return standin().hostile().waitHeld(held, 1, std::chrono::milliseconds(0)); }));
  EXPECT_TRUE(sheet->busy());
  EXPECT_TRUE(sheet->spinner()->isVisible());
  EXPECT_FALSE(sheet->titleField()->isEnabled());
  EXPECT_FALSE(sheet->cancelButton()->isEnabled());
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  // Escape, close() and reject() are separate ways to dismiss a dialog, and each has to be ignored
  // while the creation runs.
  support::key(sheet.get(), Qt::Key_Escape);
  sheet->close();
  sheet->reject();
  EXPECT_TRUE(sheet->isVisible());

  fixtures::await(account.clearSession(false));
  // Clearing the rules lets the held request go, but only after the session has ended, so its
  // outcome belongs to nobody signed in.
  standin().hostile().clear();
  ASSERT_TRUE(idle(*sheet));
  // The ended creation reports neither a card nor an error; the sheet just unlocks with its title
  // kept.
  EXPECT_TRUE(created_.empty());
  EXPECT_FALSE(sheet->error());
  EXPECT_FALSE(sheet->errorLabel()->isVisible());
  EXPECT_TRUE(sheet->titleField()->isEnabled());
  EXPECT_EQ(sheet->titleField()->text(), "Held");
  // The key that was ignored during the creation closes the sheet now.
  support::key(sheet.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
}

} // namespace
