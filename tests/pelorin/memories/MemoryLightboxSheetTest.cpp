// The memory lightbox on screen with real keys: paging and its ends, the counter, the local
// develop offer following the shown photo, the order of develop, close and the reported
// position, what is reported however the sheet closes, its size from an injected screen, the
// toolbar of the shown photo and its close, a start outside the photos and an empty memory.
#include "pelorin/cloud/CloudToolBar.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/memories/MemoryLightboxSheet.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace {

using pelorin::MemoryContents;
using pelorin::MemoryLightboxSheet;
using accounttest::numbered;
using support::waitUntil;
using ::testing::ElementsAre;

// Sheets opened in one test share the previews and the event list. Both belong to the fixture and
// so outlive the sheets, whose callbacks write to them until they are destroyed.
class MemoryLightboxSheetTest : public accounttest::AccountServiceTest {
public:
  // A managed memory of `count` photos p0, p1, … as the wall reads it.
  MemoryContents memory(int count, const std::string& visibility = "PRIVATE") {
    const auto hosts = pelorin::ServiceHosts::of(settings());
    std::string list;
    for (int i = 0; i < count; ++i) {
      const std::string id = numbered("p", i);
      if (!list.empty()) {
        list += ',';
      }
      list += R"({"id":")";
      list += id;
      list += R"(","url":"/api/files/)";
      list += id;
      list += R"(.jpg","width":3,"height":2})";
    }
    // The same text is read twice, first for the card and then for the contents checked against
    // that card, so the two agree. The flag at the end makes the user the owner, which the toolbar
    // test depends on.
    const std::string reply = R"({"id":"m1","title":"春日","visibility":")" + visibility +
                              R"(","photos":[)" + list + R"(],"canManageShareLinks":true})";
    const auto card = pelorin::FeedCard::fromMemoryData(QByteArray::fromStdString(reply), hosts);
    EXPECT_TRUE(card);
    return MemoryContents::read(QByteArray::fromStdString(reply), *card, hosts);
  }

  // A lightbox on the signed-in account at `initial`, shown and active; what it reports is
  // written to `events` in order.
  std::unique_ptr<MemoryLightboxSheet> open(MemoryContents contents, int initial,
                                            std::set<std::string> developable = {},
                                            MemoryLightboxSheet::ScreenArea screen = {}) {
    MemoryLightboxSheet::Actions actions;
    // No test expects this event, so an unwanted call would show up as an extra entry in the exact
    // lists.
    actions.changed = [this] { events_.push_back("changed"); };
    // The set is captured by value because the callback is used long after open has returned.
    actions.canDevelop = [developable](const std::string& id) { return developable.contains(id); };
    actions.develop = [this](const std::string& id) { events_.push_back("develop " + id); };
    actions.onPosition = [this](int position) {
      events_.push_back("position " + std::to_string(position));
    };
    // A fixed screen keeps the sheet's size independent of the machine running the tests. A
    // function that returns no size is not replaced, which is how the case without a screen is
    // reached.
    if (!screen) {
      screen = [] { return std::optional<QSizeF>(QSizeF(1440, 875)); };
    }
    auto sheet = std::make_unique<MemoryLightboxSheet>(account(), std::move(contents), previews_,
                                                       initial, std::move(actions), nullptr,
                                                       std::move(screen));
    // Listens to the dialog's own signal, so "closed" marks the end whichever way the sheet was
    // closed, and its place in the list shows what was reported before it.
    QObject::connect(sheet.get(), &QDialog::finished, [this] { events_.push_back("closed"); });
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    // Key presses go to the active window, so the sheet is made active and waited for before a
    // test sends them.
    sheet->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    return sheet;
  }

  static QString counter(const MemoryLightboxSheet& sheet) { return sheet.counterLabel()->text(); }
  static std::string shownId(const MemoryLightboxSheet& sheet) {
    // Only valid while the memory has photos, since the position is used as an index.
    return sheet.memory().photos[static_cast<std::size_t>(sheet.position())].id();
  }

  pelorin::FeedPreviews previews_;
  std::vector<std::string> events_;
};

TEST_F(MemoryLightboxSheetTest, OnePhotoHasBothArrowsDisabledAndTheirKeysInert) {
  signedIn();
  auto sheet = open(memory(1), 0);
  EXPECT_EQ(counter(*sheet), "1 / 1");
  EXPECT_FALSE(sheet->previousButton()->isEnabled());
  EXPECT_FALSE(sheet->nextButton()->isEnabled());
  support::key(sheet.get(), Qt::Key_Right);
  support::key(sheet.get(), Qt::Key_Left);
  EXPECT_EQ(counter(*sheet), "1 / 1");
  // Keys pressed at an end do not count as moving, which decides whether a position is reported on
  // closing.
  EXPECT_FALSE(sheet->moved());
  EXPECT_EQ(sheet->titleLabel()->text(), "春日");
  EXPECT_EQ(sheet->previousButton()->accessibleName(), "上一张");
  EXPECT_EQ(sheet->nextButton()->accessibleName(), "下一张");
  EXPECT_EQ(sheet->closeButton()->accessibleName(), "关闭");
}

TEST_F(MemoryLightboxSheetTest, TheArrowsPageUpToBothEndsAndNoFurther) {
  signedIn();
  auto sheet = open(memory(3), 1);
  // A focused toolbar button does not take the arrows.
  QPushButton* focused = sheet->toolBar()->button(QStringLiteral("评分与评论"));
  ASSERT_NE(focused, nullptr);
  // Focus is put on a child on purpose: the arrows have to page the sheet even when a button
  // inside it would receive them first.
  focused->setFocus(Qt::TabFocusReason);
  // The counter is the position plus one. From position 1 the keys lead to 0, stay at 0, go to 1
  // and 2, and stay at 2; the click then returns to 1, shown as 2 / 3.
  support::key(sheet.get(), Qt::Key_Left);
  EXPECT_EQ(counter(*sheet), "1 / 3");
  EXPECT_FALSE(sheet->previousButton()->isEnabled());
  support::key(sheet.get(), Qt::Key_Left);
  EXPECT_EQ(sheet->position(), 0);
  support::key(sheet.get(), Qt::Key_Right);
  support::key(sheet.get(), Qt::Key_Right);
  EXPECT_EQ(counter(*sheet), "3 / 3");
  EXPECT_FALSE(sheet->nextButton()->isEnabled());
  EXPECT_TRUE(sheet->previousButton()->isEnabled());
  support::key(sheet.get(), Qt::Key_Right);
  EXPECT_EQ(sheet->position(), 2);
  support::click(sheet->previousButton(), sheet->previousButton()->rect().center());
  EXPECT_EQ(counter(*sheet), "2 / 3");
}

TEST_F(MemoryLightboxSheetTest, TheDevelopOfferFollowsTheShownPhoto) {
  signedIn();
  // Only the middle photo can be developed, so paging through all three shows the offer appear and
  // go again.
  auto sheet = open(memory(3), 0, {"p1"});
  EXPECT_FALSE(sheet->developButton()->isVisible());
  // Without an offer the key must neither develop nor close the sheet.
  support::key(sheet.get(), Qt::Key_D);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(events_.empty());
  support::key(sheet.get(), Qt::Key_Right);
  EXPECT_TRUE(sheet->developButton()->isVisible());
  support::key(sheet.get(), Qt::Key_Right);
  EXPECT_FALSE(sheet->developButton()->isVisible());
  support::key(sheet.get(), Qt::Key_Left);
  support::key(sheet.get(), Qt::Key_D);
  EXPECT_FALSE(sheet->isVisible());
  // Develop first, then the sheet goes, reporting where the user ended.
  EXPECT_THAT(events_, ElementsAre("develop p1", "position 1", "closed"));
}

TEST_F(MemoryLightboxSheetTest, APositionIsReportedOnlyWhenTheUserMoved) {
  signedIn();
  auto still = open(memory(8), 4);
  support::key(still.get(), Qt::Key_Escape);
  EXPECT_FALSE(still->isVisible());
  EXPECT_THAT(events_, ElementsAre("closed"));

  // The first sheet is hidden but still alive and writes to the same list, so its entry is removed
  // before the second one is tried.
  events_.clear();
  auto moving = open(memory(8), 4);
  support::key(moving.get(), Qt::Key_Right);
  EXPECT_EQ(shownId(*moving), "p5");
  support::key(moving.get(), Qt::Key_Left);
  support::click(moving->closeButton(), moving->closeButton()->rect().center());
  EXPECT_FALSE(moving->isVisible());
  // The user went from 4 to 5 and back. The position is reported although it equals the start,
  // because having paged counts, not the difference.
  EXPECT_THAT(events_, ElementsAre("position 4", "closed"));
  // Shown again and closed again: reported once only.
  moving->show();
  moving->reject();
  EXPECT_THAT(events_, ElementsAre("position 4", "closed", "closed"));
}

TEST_F(MemoryLightboxSheetTest, ItsSizeFollowsTheScreenOfTheWindow) {
  // 960 is 0.8 of 1200 and 665 is 0.76 of 875. The same shares of 1440 and 1100 would be 1152 and
  // 836, but the results are 1060 and 760, so each example has one side in proportion and the
  // other held lower.
  EXPECT_EQ(MemoryLightboxSheet::sizeFor(QSizeF(1440, 875)), QSize(1060, 665));
  EXPECT_EQ(MemoryLightboxSheet::sizeFor(QSizeF(1200, 1100)), QSize(960, 760));
  EXPECT_EQ(MemoryLightboxSheet::sizeFor(std::nullopt), QSize(864, 578));
  signedIn();
  auto sized = open(memory(2), 0, {}, [] { return std::optional<QSizeF>(QSizeF(1200, 1100)); });
  EXPECT_EQ(sized->size(), QSize(960, 760));
  // Equal limits mean the user cannot resize the sheet.
  EXPECT_EQ(sized->minimumSize(), sized->maximumSize());
  auto unscreened = open(memory(2), 0, {}, [] { return std::optional<QSizeF>(); });
  EXPECT_EQ(unscreened->size(), QSize(864, 578));
}

TEST_F(MemoryLightboxSheetTest, PictureAndToolbarAreMadeAfreshForEachPhoto) {
  signedIn();
  auto sheet = open(memory(2), 0);
  const pelorin::CloudToolBar* first = sheet->toolBar();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(sheet->picture(), nullptr);
  // The sheet shows the detail rendition of the photo, so the expected address comes from detail()
  // of the same position.
  EXPECT_EQ(sheet->picture()->image().setup().source->url(),
            sheet->memory().photos[0].detail().url());
  EXPECT_TRUE(sheet->picture()->image().setup().large);
  EXPECT_FALSE(sheet->picture()->fills());
  // The owner's memory offers the photo's actions and the memory's.
  EXPECT_THAT(first->buttonTitles(), ::testing::Contains("下载原图"));
  EXPECT_THAT(first->buttonTitles(), ::testing::Contains("分享链接"));
  // A guarded pointer becomes null when the toolbar is destroyed. Comparing addresses would prove
  // less, as a new toolbar could be placed where the old one was.
  QPointer<const pelorin::CloudToolBar> gone(first);
  support::key(sheet.get(), Qt::Key_Right);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(sheet->picture()->image().setup().source->url(),
            sheet->memory().photos[1].detail().url());
}

TEST_F(MemoryLightboxSheetTest, TheToolbarsCloseClosesTheSheet) {
  signedIn();
  auto sheet = open(memory(3), 0);
  support::key(sheet.get(), Qt::Key_Right);
  // What the toolbar does after a saved memory edit: its close, queued.
  QMetaObject::invokeMethod(sheet->toolBar(), [&] { sheet->reject(); }, Qt::QueuedConnection);
  ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
  EXPECT_THAT(events_, ElementsAre("position 1", "closed"));
}

TEST_F(MemoryLightboxSheetTest, AStartOutsideThePhotosIsClampedAndAnEmptyMemoryShowsNothing) {
  signedIn();
  // With three photos the positions run from 0 to 2, so 7 becomes 2 and -2 becomes 0.
  auto past = open(memory(3), 7);
  EXPECT_EQ(counter(*past), "3 / 3");
  auto before = open(memory(3), -2);
  EXPECT_EQ(counter(*before), "1 / 3");
  // The id is offered for developing although the memory holds no photo, so the hidden button
  // shows that the offer depends on a shown photo.
  auto empty = open(memory(0), 0, {"p0"});
  EXPECT_EQ(counter(*empty), "0 / 0");
  EXPECT_FALSE(empty->previousButton()->isEnabled());
  EXPECT_FALSE(empty->nextButton()->isEnabled());
  EXPECT_FALSE(empty->developButton()->isVisible());
  EXPECT_EQ(empty->picture(), nullptr);
  EXPECT_EQ(empty->toolBar(), nullptr);
  EXPECT_TRUE(empty->closeButton()->isVisible());
  // Neither key may do anything here; only Escape closes the sheet. The two other sheets are still
  // open, so the list holds a single "closed" and no position.
  support::key(empty.get(), Qt::Key_D);
  support::key(empty.get(), Qt::Key_Right);
  support::key(empty.get(), Qt::Key_Escape);
  EXPECT_FALSE(empty->isVisible());
  EXPECT_THAT(events_, ElementsAre("closed"));
}

} // namespace
