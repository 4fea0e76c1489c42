// The cloud browsing page in a window against the stand-in, its journal judging which listings
// were asked for: the header of each mode signed in and out, the sort control's new grids, the
// sign-in prompt while the session is read and after a failed read, plain search submitted only
// by Return or an emptied field, the semantic sheet, the visibility filter, Ctrl+R, and what a
// change of user clears and keeps.
#include "pelorin/square/CommunityView.hpp"

#include "pelorin/square/FeedGridView.hpp"
#include "pelorin/square/SemanticSearchSheet.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/GalleryIconButton.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::CommunityView;
using pelorin::Feed;
using pelorin::FeedGridView;
using support::waitUntil;
using ::testing::ElementsAre;

// Holds one page at a time. A test signs in first if it needs a session, then calls show, then
// waits with settled before it reads the grid or the journal, because listings arrive through the
// event loop. References and pointers taken from a page last only until the next show, which
// replaces page_.
class CommunityViewTest : public accounttest::AccountServiceTest {
public:
  // The square gets content for the listing that needs no session, and anna_ gets one photo of her
  // own under the title that the search tests type.
  void prepareService(support::StandinHarness& harness) override {
    harness->seedSquare(6);
    standin::PhotoSeed seed;
    seed.title = "猫";
    seed.jpeg = standin::makeDemoPhoto(1, 96, 64, 1);
    standin::seedPhoto(harness->store(), anna_.id, seed);
  }

  // The page was built on account(), so it is destroyed before the base class takes down its own
  // members.
  void TearDown() override {
    page_.reset();
    AccountServiceTest::TearDown();
  }

  // The page of `mode` in a 1340 × 860 window, shown and active.
  CommunityView& show(Feed::Mode mode) {
    // The new page is constructed before the assignment destroys the previous one. The callback
    // only counts, so a press of the sign-in button shows up in signIns_ and opens nothing.
    page_ = std::make_unique<CommunityView>(account(), mode, [this] { ++signIns_; });
    page_->resize(1340, 860);
    page_->show();
    // EXPECT is used for the waits because the ASSERT macros return void and cannot stand in a
    // function that returns a reference.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    // Typed keys and the Ctrl+R shortcut need an active window, so being exposed is not enough.
    page_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(page_.get()));
    return *page_;
  }

  // The null test comes first because a page that shows progress or a prompt has no grid. Such a
  // page never settles, so tests of the prompt wait for signInButton instead.
  bool settled() {
    return waitUntil([&] { return page_->grid() && !page_->grid()->busy(); });
  }
  // The value of `name` in the query of `target`.
  static std::string item(const std::string& target, const std::string& name) {
    // An absent name gives an empty string, so a target without the item simply fails a comparison
    // with a value.
    const QUrlQuery query(QUrl(QString::fromStdString(target)).query());
    return query.queryItemValue(QString::fromStdString(name)).toStdString();
  }
  // Asks whether the widget would show along with its window, so it reports hiding by the page
  // itself and does not depend on the window being on screen.
  static bool shown(const QWidget* widget) { return widget->isVisibleTo(widget->window()); }
  void ctrlR() { support::key(page_.get(), Qt::Key_R, Qt::ControlModifier); }
  QPushButton* segment(int index) const {
    return page_->sortControl()->findChildren<QPushButton*>().at(index);
  }
  // Nothing is cleared here: the text goes in beside whatever the field already holds.
  void typeSearch(const QString& text) {
    page_->searchField()->setFocus();
    support::type(page_->searchField(), text);
  }

  std::unique_ptr<CommunityView> page_;
  int signIns_ = 0;
};

TEST_F(CommunityViewTest, TheSquareSignedInOrOutHasItsSortAndRefreshAndSendsNoToken) {
  // The signed-out pass comes first, and both passes share one journal, which is what the count
  // and the header check after the loop rely on.
  for (const bool signedInFirst : {false, true}) {
    if (signedInFirst) {
      signedIn();
    }
    CommunityView& page = show(Feed::Mode::recent);
    ASSERT_TRUE(settled());
    EXPECT_EQ(page.titleLabel()->text(), "广场");
    EXPECT_TRUE(shown(page.sortControl()));
    EXPECT_EQ(page.sortControl()->current(), 0);
    EXPECT_EQ(page.sortControl()->title(0), "最新");
    EXPECT_EQ(page.sortControl()->title(1), "发现");
    EXPECT_EQ(page.sortControl()->accessibleName(), "排序");
    EXPECT_EQ(page.sortControl()->width(), CommunityView::sortWidth);
    EXPECT_TRUE(shown(page.refreshButton()));
    EXPECT_EQ(page.refreshButton()->title(), "刷新");
    EXPECT_FALSE(shown(page.searchField()));
    EXPECT_FALSE(shown(page.semanticButton()));
    EXPECT_FALSE(shown(page.visibilityPicker()));
    EXPECT_EQ(page.grid()->mode(), Feed::Mode::recent);
  }
  const auto pages = asked("/api/public/photos");
  // One listing per pass. The count also proves that the header check below covers a request made
  // with a session as well as one made without.
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& entry : journal()) {
    if (entry.target.starts_with("/api/public/photos")) {
      for (const auto& header : entry.headers) {
        // HTTP header names ignore case, so the name is lowered before it is compared.
        EXPECT_NE(QString::fromStdString(header.name).toLower(), "authorization");
      }
    }
  }
}

TEST_F(CommunityViewTest, DiscoverBuildsARandomGridAndPickingItAgainAnother) {
  CommunityView& page = show(Feed::Mode::recent);
  ASSERT_TRUE(settled());
  // Kept for its address alone. It is not dereferenced after the click, when another grid has
  // taken its place.
  const FeedGridView* recent = page.grid();
  support::click(segment(1), segment(1)->rect().center());
  EXPECT_EQ(page.mode(), Feed::Mode::random);
  EXPECT_EQ(page.sortControl()->current(), 1);
  ASSERT_TRUE(settled());
  const FeedGridView* first = page.grid();
  EXPECT_NE(first, recent);
  EXPECT_EQ(first->mode(), Feed::Mode::random);
  EXPECT_EQ(page.transition()->style().duration, 0.14);
  EXPECT_EQ(page.transition()->style().initialOpacity, 0.56);
  EXPECT_EQ(page.transition()->style().offset, 0);

  support::click(segment(1), segment(1)->rect().center());
  EXPECT_EQ(page.mode(), Feed::Mode::random);
  // Two clicks give a count of 1: the change of mode is not counted, while picking the current
  // segment again is a refresh.
  EXPECT_EQ(page.refreshCount(), 1);
  ASSERT_TRUE(settled());
  EXPECT_NE(page.grid(), first);
  std::vector<std::string> random;
  for (const auto& target : asked("/api/public/photos")) {
    // The first grid's listing is passed over here, which leaves one target for each of the two
    // random grids. Each starts at page 1 with a seed of its own.
    if (item(target, "sort") == "random") {
      EXPECT_EQ(item(target, "page"), "1");
      random.push_back(item(target, "seed"));
    }
  }
  ASSERT_EQ(random.size(), 2u);
  EXPECT_NE(random[0], random[1]);
  // The refresh button and Ctrl+R each build another grid too.
  support::click(page.refreshButton(), page.refreshButton()->rect().center());
  ctrlR();
  // One from the repeated pick, one from the button and one from the shortcut. The count rises
  // with the input itself, so no wait is needed.
  EXPECT_EQ(page.refreshCount(), 3);
}

TEST_F(CommunityViewTest, CloudPagesSignedOutShowProgressWhileRestoringThenTheirPrompt) {
  struct Case {
    Feed::Mode mode;
    QString title;
    QString button;
  };
  for (const Case& c : std::vector<Case>{{Feed::Mode::photos, "云端图库", "登录查看云端图库"},
                                         {Feed::Mode::cloud, "回忆时间线", "登录查看云端回忆"}}) {
    // A fresh account each time: the saved session is read once per run.
    account_.reset();
    // The gate stops the read of the saved session and so holds the page in its progress state for
    // as long as the checks need. It lives for one pass only, so store_->gate is reset before the
    // pass ends.
    fixtures::Gate gate;
    store_->gate = &gate;
    CommunityView& page = show(c.mode);
    EXPECT_EQ(page.titleLabel()->text(), c.title);
    // Once one reader waits at the gate, the session is known to be in the middle of being read,
    // and the progress checks cannot run too early or too late.
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    EXPECT_EQ(page.content(), CommunityView::Content::progress);
    EXPECT_EQ(page.signInButton(), nullptr);
    gate.open();
    store_->gate = nullptr;
    ASSERT_TRUE(waitUntil([&] { return page.signInButton() != nullptr; }));
    ASSERT_NE(page.signInButton(), nullptr);
    EXPECT_EQ(page.signInButton()->text(), c.button);
    // The read succeeded and merely found no session, so there is no failure to tell.
    EXPECT_FALSE(shown(page.promptMessage()));
    EXPECT_FALSE(shown(page.sortControl()));
    EXPECT_FALSE(shown(page.searchField()));
    EXPECT_FALSE(shown(page.semanticButton()));
    EXPECT_FALSE(shown(page.visibilityPicker()));
    EXPECT_FALSE(shown(page.refreshButton()));
    // Without a grid there is nothing to refresh, and the shortcut must leave the count at 0.
    ctrlR();
    EXPECT_EQ(page.refreshCount(), 0);
    support::click(page.signInButton(), page.signInButton()->rect().center());
  }
  // One click and one session read for each of the two cases. No request went out, since neither
  // cloud page may ask for a listing without a session.
  EXPECT_EQ(signIns_, 2);
  EXPECT_EQ(store_->reads, 2);
  EXPECT_TRUE(asked("/api/").empty());
}

TEST_F(CommunityViewTest, AFailedRestoreShowsItsMessageAboveTheButton) {
  // Set before the page is shown: the session is read once per run, so a later switch would miss
  // that read.
  store_->failReads = true;
  CommunityView& page = show(Feed::Mode::photos);
  ASSERT_TRUE(waitUntil([&] { return page.signInButton() != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return shown(page.promptMessage()); }));
  EXPECT_EQ(page.promptMessage()->text(), "无法读取钥匙串");
  // As plain text, a message that happens to contain markup is shown letter for letter.
  EXPECT_EQ(page.promptMessage()->textFormat(), Qt::PlainText);
  // Both positions are mapped to the page, because y() on its own is relative to each widget's
  // parent.
  EXPECT_LT(page.promptMessage()->mapTo(&page, QPoint()).y(),
            page.signInButton()->mapTo(&page, QPoint()).y());
}

TEST_F(CommunityViewTest, SearchIsSentByReturnAndClearedByEmptyingTheField) {
  signedIn();
  CommunityView& page = show(Feed::Mode::photos);
  ASSERT_TRUE(settled());
  EXPECT_EQ(page.titleLabel()->text(), "云端图库");
  EXPECT_TRUE(shown(page.searchField()));
  EXPECT_EQ(page.searchField()->placeholderText(), "搜索云端照片");
  // searchWidth is an upper limit that a narrower layout may undercut, whereas the picker's width
  // below is exact.
  EXPECT_LE(page.searchField()->width(), CommunityView::searchWidth);
  EXPECT_EQ(page.semanticButton()->toolTip(), "搜索已建立索引的云端照片");
  EXPECT_EQ(page.visibilityPicker()->width(), CommunityView::visibilityWidth);
  EXPECT_EQ(page.visibilityPicker()->accessibleName(), "可见性");
  const FeedGridView* first = page.grid();

  typeSearch(QStringLiteral("猫"));
  // search() follows the text as it is typed, while query() is what was last submitted. Typing
  // alone therefore keeps the same grid.
  EXPECT_EQ(page.search(), "猫");
  EXPECT_TRUE(page.semanticButton()->isEnabled());
  EXPECT_EQ(page.grid(), first);
  support::key(page.searchField(), Qt::Key_Return);
  EXPECT_EQ(page.query(), "猫");
  ASSERT_TRUE(settled());
  const FeedGridView* searched = page.grid();
  EXPECT_NE(searched, first);
  // The field holds one character, so a single Backspace empties it, and that submits the empty
  // query without Return.
  support::key(page.searchField(), Qt::Key_Backspace);
  EXPECT_EQ(page.query(), "");
  ASSERT_TRUE(settled());
  EXPECT_NE(page.grid(), searched);
  // %E7%8C%AB is 猫 in UTF-8. Three requests match the first load, Return and the emptied field; a
  // request made while typing would add a fourth.
  EXPECT_THAT(asked("/api/photos"), ElementsAre("/api/photos?limit=36&page=1",
                                                "/api/photos?limit=36&page=1&q=%E7%8C%AB",
                                                "/api/photos?limit=36&page=1"));

  // Spaces only: no semantic search, and Return submits the empty query it already has.
  const FeedGridView* emptied = page.grid();
  typeSearch(QStringLiteral("   "));
  EXPECT_FALSE(page.semanticButton()->isEnabled());
  support::key(page.searchField(), Qt::Key_Return);
  EXPECT_EQ(page.query(), "");
  // The submitted query has not changed, so the grid is not rebuilt and keeps its address.
  EXPECT_EQ(page.grid(), emptied);
}

TEST_F(CommunityViewTest, SemanticSearchOpensAFreshSheetEachTimeAndLeavesThePageAlone) {
  signedIn();
  CommunityView& page = show(Feed::Mode::photos);
  ASSERT_TRUE(settled());
  const FeedGridView* grid = page.grid();
  typeSearch(QStringLiteral("  猫  "));
  support::click(page.semanticButton(), page.semanticButton()->rect().center());
  ASSERT_TRUE(page.semantic());
  // The spaces around the text are trimmed before the search is handed to the sheet.
  EXPECT_EQ(page.semantic()->text, "猫");
  EXPECT_EQ(page.semantic()->owner, anna_.id);
  const ostrel::Uuid firstId = page.semantic()->id;
  pelorin::SemanticSearchSheet* sheet = page.semanticSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
  EXPECT_EQ(sheet->titleLabel()->text(), "语义搜索 · 猫");
  EXPECT_EQ(sheet->doneButton()->text(), "完成");
  // The sheet has a grid of its own, so settled, which watches the page's grid, would not do here.
  ASSERT_TRUE(waitUntil([&] { return !sheet->grid()->busy(); }));
  EXPECT_EQ(sheet->grid()->mode(), Feed::Mode::photos);
  EXPECT_THAT(asked("/api/photos/semantic-search"),
              ElementsAre("/api/photos/semantic-search?limit=36&page=1&q=%E7%8C%AB"));
  EXPECT_EQ(page.grid(), grid);
  // The field still holds its text, but opening the sheet does not submit it as a plain search.
  EXPECT_EQ(page.query(), "");
  // Ctrl+R under the sheet does nothing to the page.
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  support::key(sheet, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(page.refreshCount(), 0);

  support::key(sheet, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !page.semanticSheet(); }));
  EXPECT_FALSE(page.semantic());
  // The text survived the sheet, so the button still works. The same search opens again under a
  // new id.
  support::click(page.semanticButton(), page.semanticButton()->rect().center());
  ASSERT_TRUE(page.semantic());
  EXPECT_NE(page.semantic()->id, firstId);
  EXPECT_NE(page.semanticSheet(), nullptr);
  // The question mark keeps the semantic listing out of the count, leaving the page's one first
  // load.
  EXPECT_EQ(asked("/api/photos?").size(), 1u);
}

TEST_F(CommunityViewTest, SigningOutClosesTheSheetAndClearsTheSearchAndFilter) {
  signedIn();
  CommunityView& page = show(Feed::Mode::photos);
  ASSERT_TRUE(settled());
  page.visibilityPicker()->setCurrentIndex(1);
  // QComboBox emits activated only for a choice made by the user, so the test sends it by hand.
  // The index is set first so that the picker and the signal agree.
  Q_EMIT page.visibilityPicker()->activated(1);
  ASSERT_TRUE(settled());
  EXPECT_EQ(page.visibility(), "PRIVATE");
  page.visibilityPicker()->setCurrentIndex(0);
  Q_EMIT page.visibilityPicker()->activated(0);
  ASSERT_TRUE(settled());
  // Index 0 stands for no filter: the value is empty and the request carries no visibility item.
  EXPECT_EQ(page.visibility(), "");
  EXPECT_THAT(asked("/api/photos"), ElementsAre("/api/photos?limit=36&page=1",
                                                "/api/photos?limit=36&page=1&visibility=PRIVATE",
                                                "/api/photos?limit=36&page=1"));
  page.visibilityPicker()->setCurrentIndex(2);
  Q_EMIT page.visibilityPicker()->activated(2);
  typeSearch(QStringLiteral("猫"));
  support::key(page.searchField(), Qt::Key_Return);
  support::click(page.semanticButton(), page.semanticButton()->rect().center());
  // A QPointer turns null when the sheet is destroyed, so the wait below can accept a sheet that
  // is either deleted or merely hidden.
  const QPointer<pelorin::SemanticSearchSheet> sheet = page.semanticSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(page.visibility(), "PUBLIC");
  EXPECT_EQ(page.query(), "猫");

  fixtures::await(account().clearSession(false));
  ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
  EXPECT_FALSE(page.semantic());
  EXPECT_EQ(page.search(), "");
  EXPECT_TRUE(page.searchField()->text().isEmpty());
  EXPECT_EQ(page.query(), "");
  EXPECT_EQ(page.visibility(), "");
  // The picker has to follow the cleared value, or it would go on showing a filter that no longer
  // applies.
  EXPECT_EQ(page.visibilityPicker()->currentIndex(), 0);
  EXPECT_EQ(page.content(), CommunityView::Content::prompt);
  EXPECT_EQ(page.grid(), nullptr);
  EXPECT_FALSE(shown(page.refreshButton()));
}

TEST_F(CommunityViewTest, SigningInKeepsTheSquaresGridAndReplacesTheCloudPrompt) {
  CommunityView& square = show(Feed::Mode::recent);
  ASSERT_TRUE(settled());
  const FeedGridView* grid = square.grid();
  signedIn();
  // Lets reactions queued by the change of user run first; without it the unchanged grid would
  // prove little.
  QCoreApplication::processEvents();
  EXPECT_EQ(square.grid(), grid);
  EXPECT_EQ(asked("/api/public/photos").size(), 1u);

  fixtures::await(account().clearSession(false));
  // This replaces the square page, so square and grid must not be used from here on.
  CommunityView& photos = show(Feed::Mode::photos);
  ASSERT_TRUE(waitUntil([&] { return photos.signInButton() != nullptr; }));
  fixtures::await(account().signIn(QStringLiteral("anna@example.com"),
                                   QStringLiteral("correct horse")));
  // The same page object turns from prompt to grid; show is not called again.
  ASSERT_TRUE(waitUntil([&] { return photos.grid() != nullptr; }));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(shown(photos.searchField()));
  EXPECT_EQ(asked("/api/photos").size(), 1u);
}

} // namespace
