// The timeline page on a real catalog of generated originals and a real Uploads folder, against
// the stand-in whose journal judges what went over the wire: the header by organizations and
// scope, the retry after a failed read, a scope whose organization went away, the drag chip's
// count and data, a drop that opens the upload sheet and a real upload completing, new memories
// by scope, the wall over a hidden, inert timeline, local developing through the upload links,
// and the semantic search.
#include "pelorin/timeline/MemoryTimelineView.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/memories/LocalMemoryPickerSheet.hpp"
#include "pelorin/memories/MemoryWallView.hpp"
#include "pelorin/memories/NewMemorySheet.hpp"
#include "pelorin/square/SemanticSearchSheet.hpp"
#include "pelorin/timeline/TimelineListView.hpp"
#include "pelorin/timeline/TimelinePager.hpp"
#include "pelorin/upload/UploadQueueFile.hpp"
#include "pelorin/upload/UploadSheet.hpp"
#include "pelorin/upload/UploadState.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/GalleryIconButton.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "standin/images/DemoPictures.hpp"
#include "support/EventLoopWait.hpp"
#include "support/Organizations.hpp"
#include "support/TimelineRequests.hpp"
#include "support/WindowInput.hpp"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::MemoryTimelineView;
using pelorin::TimelineListView;
using Sheet = MemoryTimelineView::Sheet;
using support::waitUntil;
using ::testing::ElementsAre;

// Drives the whole timeline page in a real window, over a workspace of four photos on disk and a
// seeded service, and checks both the widgets and the requests in the journal. show() signs in,
// builds catalog, workspace and page in that order and waits for the first reads, so whatever must
// affect those reads is set up before it. Tests act through select(), choose() and drop(), then
// call settle() before reading a list, since a refresh replaces the list object. Clearing the
// journal first lets pages() tell what one action requested.
const pelorin::TimelineOrganization club{"abc", "晨光摄影社"};

// Anna owns the club; her personal timeline holds the private P1 and the shared P2, the club's
// holds O1. Her catalog: four generated originals.
class MemoryTimelineViewTest : public accounttest::AccountServiceTest {
public:
  // All three memories share one picture; what tells them apart is the organization and the
  // visibility. O1 carries the club's id and so belongs to the club's timeline, and P2 is stored
  // as Shared, which later makes its card refuse a drop that P1 accepts.
  void prepareService(support::StandinHarness& harness) override {
    harness->store().write([&](standin::Database& database) {
      support::addOrganization(database, club.id, club.name);
      support::addMembership(database, "ms1", club.id, anna_.id, "OWNER");
    });
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 48, 32, 1);
    photo_ = standin::seedPhoto(harness->store(), anna_.id, seed).photoId;
    support::seedTimelineMemory(harness->store(), anna_.id, photo_, "P1", std::nullopt, 1);
    support::seedTimelineMemory(harness->store(), anna_.id, photo_, "P2", std::nullopt, 8,
                                standin::Visibility::Shared);
    support::seedTimelineMemory(harness->store(), anna_.id, photo_, "O1", club.id, 3);
  }

  // Goes from user to used: the page works on the workspace, and the workspace on the account that
  // the base class takes down last.
  void TearDown() override {
    page_.reset();
    workspace_.reset();
    AccountServiceTest::TearDown();
  }

  // The page in a 1340 × 860 window, shown, active, its first reads ended.
  MemoryTimelineView& show() {
    signedIn();
    std::filesystem::create_directories(h_.dir / "originals");
    h_.catalog(harness::jpegOriginals(h_.dir / "originals", 4));
    // Needs the catalog written just before and the signed-in account, whose address the workspace
    // receives.
    workspace_ = h_.started(&account());
    page_ = std::make_unique<MemoryTimelineView>(*workspace_, uploads_.path());
    page_->resize(1340, 860);
    page_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    page_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(page_.get()));
    settle();
    return *page_;
  }

  // Until the list's pager and the page's reads are idle.
  void settle() {
    // Asks for the list anew on each try, because a refresh may swap it while this waits. Both
    // halves matter: the pager covers the timeline pages, reading() the page's own reads.
    EXPECT_TRUE(waitUntil([&] {
      const TimelineListView* list = page_->list();
      return list && list->pager() && !list->pager()->busy() && !page_->reading();
    }));
    // What the pager published reaches the list through the event loop.
    for (int round = 0; round < 3; ++round) {
      // One handled event may post another, so a single pass might not bring the rows up to date.
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  // Selects the catalog photos at these positions of the grid.
  void select(std::vector<std::ptrdiff_t> positions) {
    // Positions count from 0. Events are processed afterwards so that the chip has caught up with
    // the selection before a test looks at it.
    workspace_->changeSelection([&](ostrel::Selection& selection) {
      selection.selectMarquee(std::move(positions), std::nullopt, false, false);
      return true;
    });
    QCoreApplication::processEvents();
  }

  // Visible as far as the widget and its parents up to the window are concerned. A widget inside a
  // hidden layer therefore counts as not shown.
  static bool shown(const QWidget* widget) { return widget->isVisibleTo(widget->window()); }

  // The card of memory `id` in the current list.
  pelorin::FeedCard card(const std::string& id) const {
    // Looks only at the items loaded into the current list. If the id is missing, the test fails
    // but goes on with the first card, so the list must have at least one.
    for (const auto& item : page_->list()->canvas().items()) {
      if (item.id() == id) {
        return item.card();
      }
    }
    ADD_FAILURE() << id;
    return page_->list()->canvas().items().front().card();
  }

  // Drops `mime` on the card of row `row` of the current list.
  void drop(int row, const QMimeData& mime) {
    // Sends the enter and drop events straight to the rows widget, with no real drag. Whether the
    // events were accepted is not reported, so tests judge a drop by whether a sheet opened.
    TimelineListView& list = *page_->list();
    const QPoint at = list.cardRect(row).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list.rows(), &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list.rows(), &dropped);
    QCoreApplication::processEvents();
  }

  // Chooses an entry of the scope menu: "个人", or an organization's entry.
  void choose(const QString& entry, const QString& organization = {}) {
    // An organization's entries sit in a submenu named after it. With an organization given, the
    // search moves there; without one, it stays in the top menu. An organization that is not found
    // leaves the top menu in place, and the entry is then looked for there.
    QMenu* menu = page_->scopeButton()->menu();
    if (!organization.isEmpty()) {
      for (QAction* action : menu->actions()) {
        if (action->menu() && action->text() == organization) {
          menu = action->menu();
        }
      }
    }
    for (QAction* action : menu->actions()) {
      if (action->text() == entry) {
        // Runs the entry without opening the menu on screen. The return after it matters, because
        // falling out of the loop counts as a failure.
        action->trigger();
        QCoreApplication::processEvents();
        return;
      }
    }
    ADD_FAILURE() << entry.toStdString();
  }

  // Anna's queue file in the Uploads folder linking cloud photos to local ones.
  void links(const std::vector<std::pair<std::string, ostrel::Uuid>>& pairs) {
    // The map is keyed by the local photo's id with the cloud id inside the value, the reverse of
    // the order in the pairs. Call this before show(), so that the page finds the file when it
    // reads the folder.
    pelorin::UploadLinks::Map map;
    for (const auto& [cloud, local] : pairs) {
      map.emplace(local.text(), pelorin::UploadLink{.photoID = cloud, .revision = std::nullopt,
                                                     .digest = "d"});
    }
    pelorin::UploadState state;
    // The owner has to be the same user the file's path is made for, Anna.
    state.owner = anna_.id;
    state.links = pelorin::UploadLinks(std::move(map));
    const auto file = pelorin::queueFile(uploads_.path(), anna_.id);
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << state.encode();
  }

  // Names each timeline page requested since the journal was last cleared: "p0" is the first
  // personal page, "o0" the first page of an organization.
  std::vector<std::string> pages() const { return support::timelinePages(journal()); }

  // Id of the one seeded picture that all three memories use.
  std::string photo_;
  harness::Harness h_;
  // Stands for the Uploads folder. links() writes into it and the page is given its path, so both
  // must use this same directory.
  fixtures::TempDir uploads_;
  std::unique_ptr<harness::TestWorkspace> workspace_;
  // Declared after the workspace, so it is destroyed first even when TearDown() does not run.
  std::unique_ptr<MemoryTimelineView> page_;
};

TEST_F(MemoryTimelineViewTest, StartsPersonalWithTheHeaderInOrder) {
  MemoryTimelineView& page = show();
  EXPECT_EQ(page.scope(), (pelorin::TimelineScope{true, std::nullopt}));
  EXPECT_FALSE(page.opened());
  EXPECT_EQ(page.titleLabel()->text(), "回忆时间线");
  EXPECT_TRUE(ostrel::Uuid::parse(page.dragToken().toStdString()));
  EXPECT_THAT(page.organizations(), ElementsAre(club));
  EXPECT_TRUE(shown(page.scopeButton()));
  EXPECT_EQ(page.scopeButton()->text(), "个人");
  EXPECT_LE(page.scopeButton()->width(), 128);
  EXPECT_FALSE(shown(page.retryButton()));
  EXPECT_EQ(page.searchField()->placeholderText(), "搜索个人云照片");
  EXPECT_GE(page.searchField()->width(), 90);
  EXPECT_LE(page.searchField()->width(), 196);
  EXPECT_EQ(page.semanticButton()->title(), "语义搜索");
  // Disabled because the search field is still empty; only text other than blanks enables it.
  EXPECT_FALSE(page.semanticButton()->isEnabled());
  EXPECT_EQ(page.refreshButton()->title(), "刷新时间线");
  EXPECT_EQ(page.createButton()->text(), "创建回忆");
  // Left to right: title, scope, (stretch), chip, search, semantic, refresh, create.
  const std::vector<QWidget*> order{page.titleLabel(),     page.scopeButton(),
                                    page.chip(),           page.searchField(),
                                    page.semanticButton(), page.refreshButton(),
                                    page.createButton()};
  // Compares direct neighbours, and only when both are shown. With the chip hidden, for example,
  // the pairs scope–chip and chip–search are both skipped.
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (shown(order[k - 1]) && shown(order[k])) {
      EXPECT_LT(order[k - 1]->geometry().right(), order[k]->geometry().left()) << k;
    }
  }
  // right() is the last pixel inside the widget, so a margin of 20 in a page 1340 wide puts it at
  // 1340 - 1 - 20 = 1319.
  EXPECT_EQ(page.createButton()->geometry().right(), page.width() - 1 - 20);
  // The personal timeline: P1 and the shared P2, not the club's.
  EXPECT_EQ(page.list()->rowCount(), 2);

  // "刷新时间线" and Ctrl+R: a new list over an empty picture cache, the organizations reread.
  for (int round = 1; round <= 2; ++round) {
    // Both old addresses are kept only to be compared. After the refresh they may belong to
    // destroyed objects and must not be dereferenced.
    const pelorin::FeedPreviews* previews = &page.previews();
    const TimelineListView* list = page.list();
    // Cleared in each round, so the expected single page and single organizations request belong
    // to this refresh alone.
    standin().journal().clear();
    if (round == 1) {
      support::click(page.refreshButton(), page.refreshButton()->rect().center());
    } else {
      support::key(page.window(), Qt::Key_R, Qt::ControlModifier);
    }
    // Checked before settle(): the counter, the empty picture cache and the new list are in place
    // as soon as the click or key returns, before any answer.
    EXPECT_EQ(page.refreshCount(), round);
    EXPECT_NE(&page.previews(), previews);
    EXPECT_EQ(page.previews().totalCost(), 0u);
    EXPECT_NE(page.list(), list);
    settle();
    EXPECT_THAT(pages(), ElementsAre("p0"));
    EXPECT_EQ(asked("/api/organizations").size(), 1u);
  }
}

TEST_F(MemoryTimelineViewTest, WithoutOrganizationsThereIsNoScopeControl) {
  // Done before show(), so the very first read already finds Anna in no organization.
  standin().store().write(
      [](standin::Database& database) { database.run("DELETE FROM memberships", {}); });
  MemoryTimelineView& page = show();
  EXPECT_TRUE(page.organizations().empty());
  // An empty answer is not a failure, so neither the scope menu nor the retry button appears.
  EXPECT_FALSE(page.organizationError());
  EXPECT_FALSE(shown(page.scopeButton()));
  EXPECT_FALSE(shown(page.retryButton()));
  EXPECT_EQ(page.scope(), (pelorin::TimelineScope{true, std::nullopt}));
}

TEST_F(MemoryTimelineViewTest, AFailedFirstReadOffersARetryThatReloadsTheList) {
  // Must be set before show() to hit the first read; times=1 leaves the retry free to succeed.
  hostile("method=GET path=/api/organizations times=1 status=500");
  MemoryTimelineView& page = show();
  EXPECT_TRUE(page.organizationError());
  EXPECT_FALSE(shown(page.scopeButton()));
  ASSERT_TRUE(shown(page.retryButton()));
  EXPECT_EQ(page.retryButton()->title(), "无法读取组织，点按重试");
  const TimelineListView* before = page.list();
  standin().journal().clear();
  support::click(page.retryButton(), page.retryButton()->rect().center());
  settle();
  EXPECT_EQ(page.refreshCount(), 1);
  EXPECT_NE(page.list(), before);
  // The retry does a full refresh, so the timeline page is requested again along with the
  // organizations.
  EXPECT_THAT(pages(), ElementsAre("p0"));
  EXPECT_FALSE(page.organizationError());
  EXPECT_TRUE(shown(page.scopeButton()));
  EXPECT_FALSE(shown(page.retryButton()));

  // A later failure keeps the menu and the chosen scope.
  choose(QStringLiteral("个人与此组织"), QString::fromStdString(club.name));
  hostile("method=GET path=/api/organizations times=1 status=500");
  page.raiseRefresh();
  settle();
  EXPECT_TRUE(page.organizationError());
  EXPECT_TRUE(shown(page.scopeButton()));
  // After the first failure there was no list of organizations to show, so the retry took the
  // menu's place. Now the earlier list is still known, the menu stays, and the error is only
  // recorded.
  EXPECT_FALSE(shown(page.retryButton()));
  EXPECT_EQ(page.scope(), (pelorin::TimelineScope{true, club}));
}

TEST_F(MemoryTimelineViewTest, TheScopeDecidesListChipSearchAndNewMemories) {
  MemoryTimelineView& page = show();
  // Gives the chip two photos to count; without a selection it would be hidden in every scope and
  // prove nothing about them.
  select({0, 1});
  // One menu choice and what must follow from it. personalControls covers chip, search field and
  // semantic button together, pages is in sorted order, and organizationMemory says whose memory
  // the create button starts.
  struct Case {
    QString entry;
    bool personal;
    bool withClub;
    QString label;
    bool personalControls;
    std::vector<std::string> pages;
    bool organizationMemory;
  };
  const QString name = QString::fromStdString(club.name);
  const std::vector<Case> cases{
      Case{"仅此组织", false, true, name, false, {"o0"}, true},
      Case{"个人与此组织", true, true, "个人 + " + name, true, {"o0", "p0"}, false},
      Case{"个人", true, false, "个人", true, {"p0"}, false},
  };
  for (const Case& c : cases) {
    pelorin::TimelineScope scope;
    scope.personal = c.personal;
    if (c.withClub) {
      scope.organization = club;
    }
    // Cleared before the choice, because choosing a scope already starts the requests being
    // judged.
    standin().journal().clear();
    choose(c.entry, c.withClub ? name : QString());
    settle();
    EXPECT_EQ(page.scope(), scope) << c.entry.toStdString();
    EXPECT_EQ(MemoryTimelineView::scopeTitle(page.scope()), c.label);
    // The button is limited to a width of 128, so the full title is checked in the tooltip.
    EXPECT_EQ(page.scopeButton()->toolTip(), c.label);
    EXPECT_LE(page.scopeButton()->width(), 128);
    EXPECT_EQ(shown(page.chip()), c.personalControls);
    EXPECT_EQ(shown(page.searchField()), c.personalControls);
    EXPECT_EQ(shown(page.semanticButton()), c.personalControls);
    auto sent = pages();
    // The combined scope requests two timelines and the order of arrival is not fixed; sorting
    // makes it "o0", "p0" either way.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, c.pages);

    support::click(page.createButton(), page.createButton()->rect().center());
    ASSERT_EQ(page.sheet(), Sheet::creating);
    auto* sheet = qobject_cast<pelorin::NewMemorySheet*>(page.openSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The pick button is missing just when the memory will belong to the organization. In the
    // combined scope a new memory is personal, so the button is there.
    EXPECT_EQ(sheet->pickButton() == nullptr, c.organizationMemory);
    sheet->reject();
    // The next case opens a sheet of its own, so this one has to be gone first.
    ASSERT_TRUE(waitUntil([&] { return !page.sheet(); }));
  }
}

TEST_F(MemoryTimelineViewTest, AScopeWhoseOrganizationWentAwayFallsBackToPersonal) {
  MemoryTimelineView& page = show();
  choose(QStringLiteral("仅此组织"), QString::fromStdString(club.name));
  settle();
  ASSERT_EQ(page.scope(), (pelorin::TimelineScope{false, club}));
  // The membership goes while the club is the chosen scope. The page learns of it only through the
  // refresh that follows.
  standin().store().write(
      [](standin::Database& database) { database.run("DELETE FROM memberships", {}); });
  page.raiseRefresh();
  settle();
  // A successful read without the club drops it from the scope. A failed read, in contrast, keeps
  // the chosen scope, because it says nothing about the organizations.
  EXPECT_EQ(page.scope(), (pelorin::TimelineScope{true, std::nullopt}));
  EXPECT_FALSE(shown(page.scopeButton()));
  EXPECT_EQ(page.scopeButton()->text(), "个人");
  EXPECT_TRUE(shown(page.searchField()));
}

TEST_F(MemoryTimelineViewTest, TheChipCountsWhatTheUploadWillTakeAndCarriesOnlyTheToken) {
  MemoryTimelineView& page = show();
  select({0, 1, 2});
  ASSERT_TRUE(shown(page.chip()));
  EXPECT_EQ(page.chipLabel()->text(), "本机 3 张");
  EXPECT_EQ(page.chip()->toolTip(), "把本机选片拖到私人回忆");
  // A filter hiding the selected photos: the upload would take none, so the chip goes.
  workspace_->libraryFilter(&ostrel::Selection::minimum).set(5);
  QCoreApplication::processEvents();
  // The filter alone empties what an upload would take, although the selection itself was not
  // changed.
  EXPECT_TRUE(workspace_->selectedPhotos().empty());
  EXPECT_FALSE(shown(page.chip()));
  // The filter goes before the new selection, so the count of 1 comes from that selection alone.
  workspace_->clearFilters();
  select({3});
  EXPECT_EQ(page.chipLabel()->text(), "本机 1 张");
  EXPECT_TRUE(shown(page.chip()));

  const std::unique_ptr<QMimeData> data(page.chipData());
  // Plain text is the only format carried: no file paths and no photo ids. The page recognizes its
  // own drag by comparing the text with dragToken().
  EXPECT_EQ(data->formats(), QStringList{"text/plain"});
  EXPECT_EQ(data->text(), page.dragToken());
}

TEST_F(MemoryTimelineViewTest, ADropOpensTheUploadAndItsCompletionReloadsTheList) {
  MemoryTimelineView& page = show();
  select({1, 2});
  const int target = 0; // P1, private.
  ASSERT_EQ(page.list()->canvas().items()[target].id(), "P1");
  QMimeData other;
  // The same format as the chip's data but with different text, so the refusal has to come from
  // the token, not from the format.
  other.setText(QStringLiteral("something else"));
  drop(target, other);
  EXPECT_FALSE(page.sheet());

  // The caller owns the returned data. It is kept for both drops below, since the token stays the
  // same for this page.
  const std::unique_ptr<QMimeData> data(page.chipData());
  // The token on the shared P2: refused.
  ASSERT_EQ(page.list()->canvas().items()[1].id(), "P2");
  drop(1, *data);
  EXPECT_FALSE(page.sheet());
  drop(target, *data);
  ASSERT_EQ(page.sheet(), Sheet::adding);
  auto* sheet = qobject_cast<pelorin::UploadSheet*>(page.openSheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  // The sheet prepares its photos first; the count and begin() are meaningful only once it is
  // ready.
  ASSERT_TRUE(waitUntil([&] { return sheet->ready(); }));
  EXPECT_TRUE(sheet->destinationLabel()->isVisible());
  EXPECT_THAT(sheet->destinationLabel()->text().toStdString(), ::testing::HasSubstr("添加到「P1」"));
  EXPECT_EQ(sheet->countLabel()->text(), "2 张 JPEG 成片");

  // Cleared just before the upload starts, so the one page seen later is the reload after it.
  standin().journal().clear();
  sheet->begin();
  ASSERT_TRUE(waitUntil([&] { return page.wallVersion() == 1; }));
  EXPECT_EQ(page.refreshCount(), 1);
  // With no wall open the list is reloaded at once, so nothing is left to do later and the page is
  // not dirty.
  EXPECT_FALSE(page.dirty());
  settle();
  EXPECT_THAT(pages(), ElementsAre("p0"));
  // The two new cloud photos are linked to their originals at once.
  ASSERT_TRUE(waitUntil([&] { return page.links().size() == 2; }));
  // The entries go from cloud id to local id. The selection was positions 1 and 2, so only those
  // two originals may turn up.
  for (const auto& [cloud, local] : page.links()) {
    EXPECT_TRUE(page.canDevelop(cloud));
    EXPECT_TRUE(local == workspace_->photos()[1].id || local == workspace_->photos()[2].id);
  }
}

TEST_F(MemoryTimelineViewTest, TheWallCoversAnInertTimelineThatKeepsItsPages) {
  MemoryTimelineView& page = show();
  // Kept to show that opening and closing the wall leaves the same list object in place, with its
  // loaded pages.
  const TimelineListView* list = page.list();
  page.list()->openRow(0);
  ASSERT_TRUE(page.opened());
  EXPECT_EQ(page.opened()->id(), "P1");
  ASSERT_NE(page.wall(), nullptr);
  EXPECT_TRUE(page.wall()->isVisible());
  EXPECT_FALSE(page.timelineLayer()->isVisible());
  // Hidden and also disabled, which keeps both the shortcut and the clicks tried below from
  // reaching it.
  EXPECT_FALSE(page.timelineLayer()->isEnabled());
  EXPECT_EQ(page.list(), list);
  // Opening slides the page in from the right as it fades in; going back, from the left.
  EXPECT_EQ(page.pageTransition()->style(), (pelorin::Motion::Page{0.2, 0.36, 12}));
  // The third value is the sideways shift. The list gets 0, so it does not slide while the wall
  // above it does.
  EXPECT_EQ(page.listTransition()->style(), (pelorin::Motion::Page{0.14, 0.56, 0}));

  // Under the wall: Ctrl+R reaches no timeline, clicks where its buttons were do nothing.
  standin().journal().clear();
  support::key(page.window(), Qt::Key_R, Qt::ControlModifier);
  // Clicks the window at the spot the refresh button held, as a user would, and not the hidden
  // button itself.
  support::click(page.window(), page.refreshButton()->mapTo(page.window(), QPoint(12, 12)));
  QCoreApplication::processEvents();
  EXPECT_EQ(page.refreshCount(), 0);
  EXPECT_TRUE(pages().empty());
  EXPECT_TRUE(asked("/api/organizations").empty());

  // Back from an untouched wall: no reload.
  page.back();
  EXPECT_EQ(page.pageTransition()->style(), (pelorin::Motion::Page{0.2, 0.36, -12}));
  EXPECT_FALSE(page.wall());
  EXPECT_TRUE(page.timelineLayer()->isVisible());
  EXPECT_EQ(page.refreshCount(), 0);
  EXPECT_EQ(page.list(), list);

  // A changed wall reloads once when it closes.
  page.list()->openRow(0);
  // Marks the wall as changed without a real edit; this is what makes the page dirty.
  page.wall()->recordChange();
  EXPECT_TRUE(page.dirty());
  page.back();
  // Closing uses the dirty mark up: the count goes from 0 to 1, and the untouched visit that
  // follows leaves it at 1.
  EXPECT_EQ(page.refreshCount(), 1);
  EXPECT_FALSE(page.dirty());
  settle();
  page.list()->openRow(0);
  page.back();
  EXPECT_EQ(page.refreshCount(), 1);
}

TEST_F(MemoryTimelineViewTest, AHeldPageUnderTheWallIsNotAborted) {
  MemoryTimelineView& page = show();
  // Taken before the refresh, since the new list has no rows as long as its page is held.
  const pelorin::FeedCard memory = card("P1");
  // Added after show(), so the first page has already loaded and only the refreshed one is
  // stopped.
  const std::size_t rule = support::holdTimelinePages(standin().hostile());
  standin().journal().clear();
  page.raiseRefresh();
  ASSERT_TRUE(waitUntil([&] { return standin().hostile().waitHeld(rule, 1, std::chrono::milliseconds(0)); }));
  ASSERT_TRUE(page.list()->pager()->busy());
  // Opens the memory by its card, because the held list has no row to open.
  page.open(memory);
  support::key(page.window(), Qt::Key_R, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page.list()->pager()->busy());
  // Dropping the rules lets the held page through; the rows then arrive in the list under the
  // wall.
  standin().hostile().clear();
  EXPECT_TRUE(waitUntil([&] { return page.list()->rowCount() == 2; }));
  // Exactly one request: the held one finished by itself and was neither aborted nor sent again by
  // Ctrl+R.
  EXPECT_THAT(pages(), ElementsAre("p0"));
}

TEST_F(MemoryTimelineViewTest, AnUploadWithTheWallOpenReloadsTheWallNowAndTheListLater) {
  MemoryTimelineView& page = show();
  page.list()->openRow(0);
  const pelorin::MemoryWallView* wall = page.wall();
  standin().journal().clear();
  // Calls the completion step directly, without a real upload, since only the page's reaction
  // matters here.
  page.uploadCompleted();
  EXPECT_TRUE(page.dirty());
  EXPECT_EQ(page.wallVersion(), 1);
  EXPECT_EQ(page.refreshCount(), 0);
  // The wall is replaced by a new one that reads the memory again, which the request for P1 below
  // confirms.
  EXPECT_NE(page.wall(), wall);
  ASSERT_TRUE(waitUntil([&] { return !asked("/api/memories/P1").empty(); }));
  // Nobody sees the timeline now, so its reload waits; the dirty mark carries it over to back().
  EXPECT_TRUE(pages().empty());
  page.back();
  EXPECT_EQ(page.refreshCount(), 1);
}

TEST_F(MemoryTimelineViewTest, DevelopingFollowsLinksToPhotosStillInTheCatalog) {
  // IMG_3.jpg of the catalog show() writes.
  const ostrel::Uuid kept = fixtures::samplePhoto(3).id;
  // "c-gone" is linked to a random id that no photo in the catalog has, as if the original had
  // been removed after its upload.
  links({{"c-kept", kept}, {"c-gone", ostrel::Uuid::random()}});
  MemoryTimelineView& page = show();
  ASSERT_TRUE(waitUntil([&] { return !page.links().empty(); }));
  // Three cases: linked with the photo present, linked with the photo missing, and never linked.
  // Only the first can be developed.
  EXPECT_TRUE(page.canDevelop("c-kept"));
  EXPECT_FALSE(page.canDevelop("c-gone"));
  EXPECT_FALSE(page.canDevelop("c-never"));
  // Asking for a photo that cannot be developed must do nothing, so the workspace stays out of
  // developing.
  page.develop("c-gone");
  QCoreApplication::processEvents();
  EXPECT_FALSE(workspace_->developing());
  page.develop("c-kept");
  QCoreApplication::processEvents();
  EXPECT_TRUE(workspace_->developing());
  ASSERT_NE(workspace_->current(), nullptr);
  EXPECT_EQ(workspace_->current()->id, kept);
}

TEST_F(MemoryTimelineViewTest, TheSemanticSearchTakesTheTrimmedText) {
  MemoryTimelineView& page = show();
  // The page starts with the keyboard on itself; a click puts it in the field.
  EXPECT_FALSE(page.searchField()->hasFocus());
  support::click(page.searchField(), page.searchField()->rect().center());
  ASSERT_TRUE(page.searchField()->hasFocus());
  // Blanks alone count as no text: the button stays disabled and Return opens nothing.
  support::type(page.searchField(), QStringLiteral("   "));
  EXPECT_FALSE(page.semanticButton()->isEnabled());
  support::key(page.searchField(), Qt::Key_Return);
  EXPECT_FALSE(page.sheet());

  // Removes the three blanks left from before, so that the field holds exactly what is typed next.
  page.searchField()->clear();
  support::type(page.searchField(), QStringLiteral("  湖  "));
  EXPECT_TRUE(page.semanticButton()->isEnabled());
  support::key(page.searchField(), Qt::Key_Return);
  ASSERT_EQ(page.sheet(), Sheet::search);
  EXPECT_EQ(page.submitted(), "湖");
  // Trimming applies only to what is submitted; the field keeps the user's text with its blanks.
  EXPECT_EQ(page.searchField()->text(), "  湖  ");
  auto* sheet = qobject_cast<pelorin::SemanticSearchSheet*>(page.openSheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->titleLabel()->text(), "语义搜索 · 湖");
  ASSERT_TRUE(waitUntil([&] { return !asked("/api/photos/semantic-search").empty(); }));
  // %E6%B9%96 is the UTF-8 form of 湖, three bytes. Blanks that had not been trimmed would show up
  // in q as well.
  EXPECT_THAT(asked("/api/photos/semantic-search"),
              ElementsAre("/api/photos/semantic-search?limit=36&page=1&q=%E6%B9%96"));
  support::click(sheet->doneButton(), sheet->doneButton()->rect().center());
  ASSERT_TRUE(waitUntil([&] { return !page.sheet(); }));
  // The submitted text lives only as long as the sheet, so closing it clears the value.
  EXPECT_FALSE(page.submitted());
}

TEST_F(MemoryTimelineViewTest, CreatingAMemoryOpensItsWallAndBackReloadsOnce) {
  MemoryTimelineView& page = show();
  page.createMemory();
  auto* sheet = qobject_cast<pelorin::NewMemorySheet*>(page.openSheet());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  sheet->titleField()->setText(QStringLiteral("湖边"));
  support::click(sheet->createButton(), sheet->createButton()->rect().center());
  // A successful creation leads straight to the new memory's wall, so an opened memory is the sign
  // that the service has answered.
  ASSERT_TRUE(waitUntil([&] { return page.opened().has_value(); }));
  EXPECT_EQ(page.opened()->title(), "湖边");
  // The list below was loaded before this memory existed, so it has to be reloaded when the wall
  // closes.
  EXPECT_TRUE(page.dirty());
  ASSERT_TRUE(waitUntil([&] { return !page.sheet(); }));
  ASSERT_NE(page.wall(), nullptr);
  page.back();
  EXPECT_EQ(page.refreshCount(), 1);
  settle();
  // P1, P2 and the new memory make 3.
  EXPECT_EQ(page.list()->rowCount(), 3);
}

} // namespace

namespace {

TEST_F(MemoryTimelineViewTest, TheWallsLocalPickerHandsItsPhotosToAFreshUploadSheet) {
  MemoryTimelineView& page = show();
  // Selected before the wall opens; the upload at the end must count these two photos.
  select({0, 3});
  page.list()->openRow(0);
  ASSERT_NE(page.wall(), nullptr);
  page.addLocal();
  ASSERT_EQ(page.sheet(), Sheet::picking);
  auto* picker = qobject_cast<pelorin::LocalMemoryPickerSheet*>(page.openSheet());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
  picker->confirm();
  // Checked without waiting: confirm() replaces the picker with the upload sheet within the same
  // call.
  ASSERT_EQ(page.sheet(), Sheet::upload);
  auto* upload = qobject_cast<pelorin::UploadSheet*>(page.openSheet());
  ASSERT_NE(upload, nullptr);
  ASSERT_TRUE(waitUntil([&] { return upload->ready(); }));
  // The destination is the memory whose wall is open, so nobody has to choose it again.
  EXPECT_THAT(upload->destinationLabel()->text().toStdString(), ::testing::HasSubstr("添加到「P1」"));
  EXPECT_EQ(upload->countLabel()->text(), "2 张 JPEG 成片");
  // The picker may still be closing when the upload sheet is already the current one, hence the
  // wait.
  EXPECT_TRUE(waitUntil([&] { return !picker->isVisible(); }));
  upload->reject();
  ASSERT_TRUE(waitUntil([&] { return !page.sheet(); }));
  // Cancelling the upload closes only the sheet; the wall beneath it stays open.
  EXPECT_TRUE(page.opened());
}

} // namespace
