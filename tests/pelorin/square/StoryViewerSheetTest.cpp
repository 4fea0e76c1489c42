// The story viewer on screen against the stand-in, its journal judging what was read: memories
// of one, three and no photos, a failed load and its retry, a close or a sign-out while the load
// is held, a gallery of single photos stepping through its cards without a request, the toolbar
// following the signed-in user, an edit refused by the service, and its size.
#include "pelorin/square/StoryViewerSheet.hpp"

#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/cloud/CloudToolBar.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/MemoryEditorSheet.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/Organizations.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using pelorin::Feed;
using pelorin::FeedCard;
using pelorin::StoryViewerSheet;
using accounttest::numbered;
using support::waitUntil;
using Stage = StoryViewerSheet::Stage;

class StoryViewerSheetTest : public accounttest::AccountServiceTest {
public:
  // Anna's three memories cover one, three and no photos. Each memory's id is also its title, so a
  // test can compare the title label with the id it asked for. The photos inside memories get no
  // title here, while the five single photos do, which lets a test pick the singles out of a
  // listing.
  void prepareService(support::StandinHarness& harness) override {
    auto& store = harness->store();
    // Created before the store is written, because the id is needed as the owner of the "club"
    // memory and its photo.
    cleo_ = harness->accounts().createUser("cleo@example.com", "Cleo", "cleo words");
    store.write([&](standin::Database& database) {
      support::addOrganization(database, "o1", "晨光");
      // Anna is only a VIEWER of the organization: the "club" memory reaches her listing, but
      // saving an edit of it is answered with 403.
      support::addMembership(database, "m1", "o1", anna_.id, "VIEWER");
    });
    const auto photos = [&](const std::string& owner, int count) {
      std::vector<std::string> ids;
      // A count of 0 skips the loop and returns no ids, which is how the memory "none" ends up
      // empty.
      for (int i = 0; i < count; ++i) {
        standin::PhotoSeed seed;
        seed.jpeg = standin::makeDemoPhoto(i, 96, 64, 1);
        ids.push_back(standin::seedPhoto(store, owner, seed).photoId);
      }
      return ids;
    };
    const auto memory = [&](const std::string& id, const std::string& owner, int count) {
      standin::MemoryRecord record;
      record.id = id;
      record.userId = owner;
      record.title = id;
      record.photoIds = photos(owner, count);
      // Applies to "club" alone, the one memory Anna does not own; hers are stored without an
      // organization.
      if (owner != anna_.id) {
        record.organizationId = "o1";
      }
      standin::seedMemory(store, record);
    };
    memory("one", anna_.id, 1);
    memory("three", anna_.id, 3);
    memory("none", anna_.id, 0);
    memory("club", cleo_.id, 1);
    for (int i = 1; i <= 5; ++i) {
      standin::PhotoSeed seed;
      seed.jpeg = standin::makeDemoPhoto(i, 96, 64, 1);
      seed.title = numbered("单张", i);
      seed.description = numbered("说明", i);
      seed.city = numbered("城市", i);
      // Gives each single its own creation time, 1000 apart: i = 1 ends in 001'000 and i = 5 in
      // 005'000.
      seed.createdAt = 1'700'000'000'000 + i * 1000;
      standin::seedPhoto(store, anna_.id, seed);
    }
  }

  // The viewer was built on account(), so it has to go before the base class tears its part down.
  // Left to the fixture's destructor, it would outlive that step.
  void TearDown() override {
    sheet_.reset();
    AccountServiceTest::TearDown();
  }

  // The cards of the first page of a listing, read as the grid reads them.
  std::vector<FeedCard> listing(Feed::Mode mode) {
    Feed feed;
    feed.mode = mode;
    return fixtures::await(feed.load(account())).cards;
  }
  // Sends a fresh listing request on each call, so tests fetch the card before they end the
  // session or set rules for the load. An unknown id fails the test but still returns the first
  // card, because a value must be returned; the listing must therefore not be empty.
  FeedCard memory(const std::string& id) {
    for (FeedCard& card : listing(Feed::Mode::cloud)) {
      if (card.id() == id) {
        return card;
      }
    }
    ADD_FAILURE() << "no memory " << id;
    return listing(Feed::Mode::cloud).front();
  }

  // A viewer of `card`, shown and active.
  StoryViewerSheet& open(FeedCard card, pelorin::GallerySelection gallery = {}) {
    // The new viewer is constructed before the assignment destroys the old one, so both exist for
    // a moment. The last callback reports a fixed 1440 × 875 screen, which keeps the size
    // independent of the machine the test runs on.
    sheet_ = std::make_unique<StoryViewerSheet>(
        account(), std::move(card), std::move(gallery), previews_, [this] { ++changes_; },
        nullptr, [] { return std::optional<QSizeF>(QSizeF(1440, 875)); });
    sheet_->show();
    // EXPECT and not ASSERT, since ASSERT can only be used in functions returning void. The window
    // must be active as well as exposed before tests send it keys.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet_.get()));
    sheet_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet_.get()));
    return *sheet_;
  }
  // Says only that the load has ended, whether well or badly; callers check stage() or failed()
  // afterwards. A viewer closed during its load stays busy, so this would time out there.
  bool loaded() {
    return waitUntil([&] { return !sheet_->busy(); });
  }

  // Returns the rule's number, which held() and release() need. The rule must be in place before
  // the request it is meant to stop.
  std::size_t hold(const std::string& rule) {
    return standin().hostile().add(standin::parseHostileRule(rule + " hold"));
  }
  // Asks with a zero timeout and leaves the waiting to waitUntil. Blocking inside waitHeld would
  // stall the thread the viewer itself runs on, and its request might never go out.
  bool held(std::size_t rule) {
    return waitUntil(
        [&] { return standin().hostile().waitHeld(rule, 1, std::chrono::milliseconds(0)); });
  }
  // True when all three controls are visible, so a false result means that at least one of them is
  // hidden.
  static bool positionShown(const StoryViewerSheet& sheet) {
    return sheet.counterLabel()->isVisible() && sheet.previousButton()->isVisible() &&
           sheet.nextButton()->isVisible();
  }

  standin::User cleo_;
  // Passed to each viewer a test opens. It is declared before sheet_, so it is destroyed after it.
  pelorin::FeedPreviews previews_;
  std::unique_ptr<StoryViewerSheet> sheet_;
  // Counts calls of the change callback that open() gives the viewer; a refused edit must leave it
  // at 0.
  int changes_ = 0;
};

TEST_F(StoryViewerSheetTest, MemoriesOfOneThreeAndNoPhotos) {
  signedIn();
  struct Case {
    std::string memory;
    std::size_t photos;
    Stage stage;
    bool position;
  };
  for (const Case& c : std::vector<Case>{{"one", 1, Stage::photo, false},
                                         {"three", 3, Stage::photo, true},
                                         {"none", 0, Stage::empty, false}}) {
    StoryViewerSheet& sheet = open(memory(c.memory));
    EXPECT_EQ(sheet.stage(), Stage::loading) << c.memory;
    EXPECT_TRUE(sheet.spinner()->isVisible());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(sheet.photos().size(), c.photos) << c.memory;
    EXPECT_EQ(sheet.stage(), c.stage) << c.memory;
    // A single photo has nowhere to step to, so only the memory of three shows the counter and
    // both arrows.
    EXPECT_EQ(positionShown(sheet), c.position) << c.memory;
    EXPECT_EQ(sheet.picture() != nullptr, c.photos > 0) << c.memory;
    EXPECT_EQ(sheet.emptyLabel()->isVisible(), c.photos == 0) << c.memory;
    EXPECT_FALSE(sheet.spinner()->isVisible());
    EXPECT_FALSE(sheet.failureLabel()->isVisible());
    EXPECT_EQ(sheet.titleLabel()->text(), QString::fromStdString(c.memory));
    EXPECT_EQ(sheet.closeButton()->accessibleName(), "关闭");
  }
  // The loop's reference is gone, but sheet_ still holds the last viewer opened, the one for
  // "none".
  EXPECT_EQ(sheet_->emptyLabel()->text(), "暂无照片");
  // One detail request per case makes 3. The listing that memory() reads in each pass must not add
  // to this count.
  EXPECT_EQ(asked("/api/memories/").size(), 3u);
}

// Walks the zero-based position 0, 0, 1, 2, 2 with Left, Right, Right, Right, so both ends are
// tried with a key that would leave the range.
TEST_F(StoryViewerSheetTest, ThreePhotosStepWithTheArrowsUpToTheEnd) {
  signedIn();
  StoryViewerSheet& sheet = open(memory("three"));
  ASSERT_TRUE(loaded());
  EXPECT_EQ(sheet.counterLabel()->text(), "1 / 3");
  EXPECT_FALSE(sheet.previousButton()->isEnabled());
  EXPECT_EQ(sheet.previousButton()->toolTip(), "上一张");
  EXPECT_EQ(sheet.nextButton()->toolTip(), "下一张");
  // Watched, not compared by address: a new picture may take the freed one's address.
  const QPointer<pelorin::WebImageView> first = sheet.picture();
  // Left on the first photo must do nothing at all: the position stays 0 and the picture widget is
  // not even rebuilt.
  support::key(&sheet, Qt::Key_Left);
  EXPECT_EQ(sheet.position(), 0);
  EXPECT_FALSE(first.isNull());
  support::key(&sheet, Qt::Key_Right);
  EXPECT_EQ(sheet.counterLabel()->text(), "2 / 3");
  // Each photo gets a picture of its own.
  EXPECT_TRUE(first.isNull());
  EXPECT_NE(sheet.picture(), nullptr);
  // Stepping through a memory's photos leaves the toolbar on the memory itself, unlike a gallery
  // of singles, where it follows the card.
  EXPECT_EQ(sheet.toolBar()->card().id(), "three");
  support::key(&sheet, Qt::Key_Right);
  EXPECT_EQ(sheet.counterLabel()->text(), "3 / 3");
  EXPECT_FALSE(sheet.nextButton()->isEnabled());
  // There is no wrapping round: Right on the last photo stays at position 2, which the counter
  // shows as "3 / 3".
  support::key(&sheet, Qt::Key_Right);
  EXPECT_EQ(sheet.counterLabel()->text(), "3 / 3");
  EXPECT_EQ(sheet.position(), 2);
  // Escape closes.
  support::key(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(StoryViewerSheetTest, AFailedLoadOffersRetryWhichShowsProgressThenThePhotos) {
  signedIn();
  const FeedCard card = memory("three");
  // times=1 uses the rule up on the first load, so the retry further down reaches the real answer.
  hostile("method=GET path=/api/memories/three times=1 status=503 body=" +
          accounttest::encoded(R"({"error":"服务暂时不可用"})"));
  StoryViewerSheet& sheet = open(card);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(sheet.stage(), Stage::failed);
  EXPECT_TRUE(sheet.failureLabel()->isVisible());
  EXPECT_EQ(sheet.failureLabel()->text(), "回忆无法载入");
  EXPECT_EQ(sheet.retryButton()->text(), "重试");
  // The service's text is not shown anywhere.
  for (const QLabel* label : sheet.findChildren<QLabel*>()) {
    // findChildren searches the whole tree and returns hidden labels too, so the service's text
    // may not even sit in a label that is out of sight.
    EXPECT_FALSE(label->text().contains("服务暂时不可用"));
  }

  // Added only after the first load has failed, so it stops the retry and lets the loading stage
  // be inspected at leisure.
  const std::size_t rule = hold("method=GET path=/api/memories/three");
  support::click(sheet.retryButton(), sheet.retryButton()->rect().center());
  ASSERT_TRUE(held(rule));
  EXPECT_EQ(sheet.stage(), Stage::loading);
  EXPECT_TRUE(sheet.spinner()->isVisible());
  EXPECT_FALSE(sheet.failureLabel()->isVisible());
  standin().hostile().release(rule, 1);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(sheet.stage(), Stage::photo);
  EXPECT_FALSE(sheet.failed());
  // Two loads have run, but only the retry raises the revision, so it stands at 1.
  EXPECT_EQ(sheet.revision(), 1);
  EXPECT_EQ(sheet.counterLabel()->text(), "1 / 3");
}

// A load the viewer ended itself writes nothing; one a sign-out ended marks it failed.
TEST_F(StoryViewerSheetTest, AHeldLoadEndedByClosingWritesNothingByASignOutFails) {
  signedIn();
  const FeedCard card = memory("three");
  const std::size_t rule = hold("method=GET path=/api/memories/three");
  {
    StoryViewerSheet& sheet = open(card);
    ASSERT_TRUE(held(rule));
    // Closes the viewer but does not destroy it; sheet_ keeps the object, so its state can still
    // be read after the answer has gone out.
    sheet.reject();
    standin().hostile().release(rule, 1);
    // The journal records a request once it is answered.
    ASSERT_TRUE(waitUntil([&] { return asked("/api/memories/three").size() == 1; }));
    // Gives an answer that was wrongly let through the chance to arrive before the state is
    // checked.
    QCoreApplication::processEvents();
    // The ended load does not even clear the busy mark, so busy() stays true with no failure and
    // no photos.
    EXPECT_TRUE(sheet.busy());
    EXPECT_FALSE(sheet.failed());
    EXPECT_TRUE(sheet.photos().empty());
  }
  {
    // Destroyed while its load is held: the answer reaches nothing.
    const std::size_t again = hold("method=GET path=/api/memories/three");
    open(card);
    ASSERT_TRUE(held(again));
    sheet_.reset();
    standin().hostile().release(again, 1);
    // The journal covers the whole test, so the count is 2: the closed viewer's request and this
    // one. What is tested here is that nothing touches the destroyed viewer.
    ASSERT_TRUE(waitUntil([&] { return asked("/api/memories/three").size() == 2; }));
    QCoreApplication::processEvents();
  }
  const std::size_t last = hold("method=GET path=/api/memories/three");
  StoryViewerSheet& sheet = open(card);
  ASSERT_TRUE(held(last));
  // Has to finish while the request is still held; released earlier, the load would simply
  // succeed.
  fixtures::await(account().clearSession(false));
  // The answer arrives for a session that has ended: the call ends as a cancellation.
  standin().hostile().release(last, 1);
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(sheet.failed());
  EXPECT_EQ(sheet.stage(), Stage::failed);
  EXPECT_EQ(sheet.toolBar(), nullptr);
}

TEST_F(StoryViewerSheetTest, TheThirdOfFiveSinglesStepsThroughTheCardsWithoutARequest) {
  signedIn();
  std::vector<FeedCard> singles;
  // The photos listing may also contain the untitled photos that belong to memories, so the title
  // prefix picks out the five singles.
  for (const FeedCard& card : listing(Feed::Mode::photos)) {
    if (!card.isMemory() && card.title().starts_with("单张")) {
      singles.push_back(card);
    }
  }
  ASSERT_EQ(singles.size(), 5u);
  // Taken after the listing was read, so the check at the end looks only at requests the viewer
  // causes.
  const std::size_t before = journal().size();
  StoryViewerSheet& sheet = open(singles[2], {.singles = singles, .initialPosition = 2});
  EXPECT_FALSE(sheet.busy() && sheet.stage() == Stage::loading);
  EXPECT_EQ(sheet.stage(), Stage::photo);
  EXPECT_EQ(sheet.counterLabel()->text(), "3 / 5");
  // Checks everything that must change together when the viewer moves to another card. It
  // dereferences the caption, so it may only be given cards that have one; the singles get theirs
  // from the seeded description.
  const auto shows = [&](const FeedCard& card) {
    EXPECT_EQ(sheet.card().id(), card.id());
    EXPECT_EQ(sheet.titleLabel()->text(), QString::fromStdString(card.title()));
    EXPECT_EQ(sheet.bylineLabel()->text(), QString::fromStdString(card.byline()));
    EXPECT_EQ(sheet.captionLabel()->text(), QString::fromStdString(*card.caption()));
    EXPECT_TRUE(sheet.captionLabel()->isVisible());
    EXPECT_EQ(sheet.toolBar()->card().id(), card.id());
  };
  shows(singles[2]);
  EXPECT_FALSE(sheet.bylineLabel()->text().isEmpty());
  support::key(&sheet, Qt::Key_Right);
  EXPECT_EQ(sheet.counterLabel()->text(), "4 / 5");
  shows(singles[3]);
  // Two clicks from the fourth card: 4 to 3 to 2.
  support::click(sheet.previousButton(), sheet.previousButton()->rect().center());
  support::click(sheet.previousButton(), sheet.previousButton()->rect().center());
  EXPECT_EQ(sheet.counterLabel()->text(), "2 / 5");
  shows(singles[1]);
  // Starts at the first entry after the listing. Other targets are allowed; only reads of memories
  // and photos are ruled out.
  for (std::size_t at = before; at < journal().size(); ++at) {
    EXPECT_FALSE(journal()[at].target.starts_with("/api/memories")) << journal()[at].target;
    EXPECT_FALSE(journal()[at].target.starts_with("/api/photos")) << journal()[at].target;
  }
  // One single alone has no position controls; a memory without caption no caption row.
  StoryViewerSheet& alone = open(singles[0], {.singles = {singles[0]}, .initialPosition = 0});
  EXPECT_FALSE(positionShown(alone));
  EXPECT_EQ(alone.stage(), Stage::photo);
  StoryViewerSheet& plain = open(memory("one"));
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(plain.captionLabel()->isVisible());
}

// The grid's viewer hook: the sheet opens over the grid at the card's place and goes with it.
TEST_F(StoryViewerSheetTest, AGridOpensItsCardsInTheViewerWhichGoesWithTheGrid) {
  signedIn();
  auto grid = std::make_unique<pelorin::FeedGridView>(account(), Feed::Mode::photos, "", "",
                                                      false, [] {});
  // Has to come before grid->open(), which reaches the viewer through this hook.
  StoryViewerSheet::attach(*grid, account());
  grid->resize(1000, 700);
  grid->show();
  ASSERT_TRUE(waitUntil([&] { return !grid->busy(); }));
  const auto cards = grid->cards();
  ASSERT_GE(cards.size(), 5u);
  grid->open(cards[2]);
  auto* sheet = grid->findChild<StoryViewerSheet*>();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  // The total is taken from the grid, since its listing may hold more than the five singles; index
  // 2 reads as 3.
  EXPECT_EQ(sheet->counterLabel()->text(), "3 / " + QString::number(cards.size()));
  EXPECT_EQ(sheet->card().id(), cards[2].id());
  const QPointer<StoryViewerSheet> watched(sheet);
  // The sheet is the grid's child, so Qt deletes it along with the grid and the QPointer turns
  // null.
  grid.reset();
  EXPECT_FALSE(watched);
}

TEST_F(StoryViewerSheetTest, TheToolbarFollowsTheSignedInUser) {
  signedIn();
  // Read while Anna is still signed in, because the next line ends her session and the viewer has
  // to open without one.
  const FeedCard card = memory("one");
  fixtures::await(account().clearSession(false));
  StoryViewerSheet& sheet = open(card, {});
  ASSERT_TRUE(loaded());
  EXPECT_EQ(sheet.toolBar(), nullptr);
  fixtures::await(account().signIn(QStringLiteral("anna@example.com"),
                                   QStringLiteral("correct horse")));
  ASSERT_TRUE(account().credentials());
  // The viewer stays open across the sign-in and adds the toolbar itself, some time after the
  // credentials exist, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return sheet.toolBar() != nullptr; }));
  EXPECT_TRUE(sheet.toolBar()->isVisible());
  EXPECT_EQ(sheet.toolBar()->card().id(), "one");
}

TEST_F(StoryViewerSheetTest, EditingAnotherUsersMemoryShowsTheServicesRefusal) {
  signedIn();
  StoryViewerSheet& sheet = open(memory("club"));
  ASSERT_TRUE(loaded());
  ASSERT_NE(sheet.toolBar(), nullptr);
  // The button is offered although Anna may not edit this memory; the refusal comes from the
  // service when she saves.
  QPushButton* edit = sheet.toolBar()->button(QStringLiteral("编辑回忆"));
  ASSERT_NE(edit, nullptr);
  support::click(edit, edit->rect().center());
  auto* editor = qobject_cast<pelorin::MemoryEditorSheet*>(sheet.toolBar()->openSheet());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  support::click(editor->saveButton(), editor->saveButton()->rect().center());
  ASSERT_TRUE(waitUntil([&] { return editor->operation().message().has_value(); }));
  EXPECT_EQ(*editor->operation().message(), "只有回忆的管理者可以修改");
  EXPECT_EQ(journal().back().status, 403);
  EXPECT_EQ(changes_, 0);
}

TEST_F(StoryViewerSheetTest, TheSizeFollowsTheScreenOrIsFixedWithoutOne) {
  // The expected sizes fit 0.8 of the width and 0.76 of the height: 1000 × 700 gives 800 × 532,
  // and 0.76 × 875 = 665. The width stops at 1060 on the larger screen, where 0.8 × 1440 would be
  // 1152.
  EXPECT_EQ(StoryViewerSheet::sizeFor(std::nullopt), QSize(864, 578));
  EXPECT_EQ(StoryViewerSheet::sizeFor(QSizeF(1440, 875)), QSize(1060, 665));
  EXPECT_EQ(StoryViewerSheet::sizeFor(QSizeF(1000, 700)), QSize(800, 532));
  signedIn();
  // Built directly, because open() always reports a screen, and this case needs the callback to
  // return none. The size is already set by the constructor, so the sheet is never shown.
  auto sheet = std::make_unique<StoryViewerSheet>(
      account(), memory("one"), pelorin::GallerySelection{}, previews_, [] {}, nullptr,
      [] { return std::optional<QSizeF>(); });
  EXPECT_EQ(sheet->size(), QSize(864, 578));
}

} // namespace
