// The sidebar column over a real catalog: selection marks on every page, the catalog count, the
// cloud rows, the bottom commands and their gates, the account row, the empty catalog and
// motion.

#include "SidebarHarness.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountStore.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "support/AnimationClock.hpp"

#include <QApplication>
#include <QStyleFactory>
#include <gtest/gtest.h>

namespace {

using namespace sidebarharness;
using ostrel::Scope;
using pelorin::DeskPage;

// A keychain that holds one stored session.
class StoredSession final : public pelorin::AccountStore {
public:
  explicit StoredSession(std::optional<QByteArray> bytes) : bytes_(std::move(bytes)) {}
  QCoro::Task<std::optional<QByteArray>> read() override { co_return bytes_; }
  QCoro::Task<> write(std::optional<QByteArray> bytes) override {
    bytes_ = std::move(bytes);
    co_return;
  }

private:
  // An empty optional stands for a keychain with nothing stored. A write replaces the whole value,
  // so a later read on the same store gives back what was written last.
  std::optional<QByteArray> bytes_;
};

// Token, id and email are fixed and only the name varies, so a test can tell which of name and
// email a row shows. Passing nullopt leaves the name unset, which is a different case from a blank
// name.
QByteArray session(std::optional<std::string> name) {
  pelorin::Account::Credentials credentials;
  credentials.token = "token-1";
  credentials.user = {.id = "u1", .email = "ann@example.test", .name = std::move(name)};
  return QByteArray::fromStdString(credentials.encode());
}

// Every scope row of the column and the list that is marked selected.
std::vector<std::string> marked(const Harness& desk) {
  // Call show() first, because the harness has no sidebar before that. The catalog needs sources
  // too: model() dereferences the source list, which is null for an empty catalog. Rows come out
  // in a fixed order, all photos, then the source list from the top, then the cloud pages, so
  // callers can compare whole vectors, which also proves that the previous mark is gone.
  std::vector<std::string> rows;
  if (desk.sidebar->allPhotos()->selected()) {
    rows.push_back("全部照片");
  }
  for (const pelorin::SourceRow& row : desk.model().rows()) {
    if (desk.model().selected(row)) {
      rows.push_back(row.id);
    }
  }
  for (DeskPage page : {DeskPage::cloudPhotos, DeskPage::timeline, DeskPage::square}) {
    if (desk.sidebar->cloudItem(page)->selected()) {
      rows.push_back(desk.sidebar->cloudItem(page)->title().toStdString());
    }
  }
  return rows;
}

using Rows = std::vector<std::string>;

TEST(SidebarTest, MarksFollowThePageAndTheScopeWhoeverChangesThem) {
  // The collection name goes on the first photo, which gives the source list a collection row to
  // mark.
  Harness desk({"Portfolio"});
  desk.show();
  EXPECT_EQ(marked(desk), Rows{"全部照片"});
  EXPECT_TRUE(desk.sidebar->addPhotos()->isVisible());
  // Another control changes the scope: the marks move.
  desk.workspace->scope(Scope::source(card));
  // The marks are read only after a turn of the event loop, here and after each later change made
  // directly on the workspace. The harness's click helpers turn the loop themselves.
  QCoreApplication::processEvents();
  EXPECT_EQ(marked(desk), Rows{card});
  desk.workspace->scope(Scope::collection("Portfolio"));
  QCoreApplication::processEvents();
  EXPECT_EQ(marked(desk), Rows{"Portfolio"});
  // Another page: its own row alone, no scope row (not even all photos), and no "添加照片".
  desk.workspace->scope(Scope::all());
  desk.workspace->navigate(DeskPage::timeline);
  QCoreApplication::processEvents();
  EXPECT_EQ(marked(desk), Rows{"回忆时间线"});
  EXPECT_FALSE(desk.sidebar->addPhotos()->isVisible());
  desk.click(desk.sidebar->cloudItem(DeskPage::cloudPhotos));
  EXPECT_EQ(desk.workspace->page(), DeskPage::cloudPhotos);
  EXPECT_EQ(marked(desk), Rows{"云端图库"});
  // A scope row leads back to the library with its scope.
  desk.click(desk.sidebar->allPhotos());
  EXPECT_EQ(desk.workspace->page(), DeskPage::library);
  EXPECT_EQ(marked(desk), Rows{"全部照片"});
  EXPECT_TRUE(desk.sidebar->addPhotos()->isVisible());
}

TEST(SidebarTest, RowsDoNothingWhileTheWorkspaceCannotInteract) {
  Harness desk;
  desk.show();
  // Starting on the square page makes a wrongly accepted click visible: all photos would lead to
  // the library and the timeline row to its own page.
  desk.workspace->navigate(DeskPage::square);
  QCoreApplication::processEvents();
  // Each entry switches its state on with true and off with false, so the loop can test one
  // blocker at a time and leave the workspace free for the next.
  const std::vector<std::pair<const char*, std::function<void(pelorin::Workspace&, bool)>>>
      blockers{
          {"settings sheet", [](pelorin::Workspace& w, bool on) { w.setShowPreferences(on); }},
          {"busy",
           [](pelorin::Workspace& w, bool on) {
             w.setBusy(on ? std::optional(QStringLiteral("正在扫描照片…")) : std::nullopt);
           }},
          {"notice",
           [](pelorin::Workspace& w, bool on) {
             w.setNotice(on ? std::optional(pelorin::Notice::make(QStringLiteral("好")))
                            : std::nullopt);
           }},
          {"rubber band", [](pelorin::Workspace& w, bool on) { w.setMarqueeActive(on); }},
      };
  for (const auto& [name, block] : blockers) {
    SCOPED_TRACE(name);
    block(*desk.workspace, true);
    QCoreApplication::processEvents();
    // Rows are not disabled, they refuse: the marks still show where the user is.
    desk.click(desk.sidebar->allPhotos());
    desk.click(desk.sidebar->cloudItem(DeskPage::timeline));
    EXPECT_EQ(desk.workspace->page(), DeskPage::square);
    // The account and settings are disabled.
    EXPECT_FALSE(desk.sidebar->accountItem()->isEnabled());
    EXPECT_FALSE(desk.sidebar->settings()->isEnabled());
    block(*desk.workspace, false);
    QCoreApplication::processEvents();
  }
  // With the last blocker lifted, both commands have to work again.
  EXPECT_TRUE(desk.sidebar->accountItem()->isEnabled());
  desk.click(desk.sidebar->settings());
  EXPECT_TRUE(desk.workspace->showPreferences());
  // The settings sheet just opened is itself one of the blockers above, so it must close before
  // the account row can take a click.
  desk.workspace->setShowPreferences(false);
  QCoreApplication::processEvents();
  desk.click(desk.sidebar->accountItem());
  EXPECT_TRUE(desk.workspace->showAccount());
}

TEST(SidebarTest, AddPhotosOpensThePanelOnlyWhenTheLibraryCanAct) {
  Harness desk;
  desk.show();
  desk.click(desk.sidebar->addPhotos());
  // The chooser records one title for each time it is asked and answers with no paths, so the list
  // of titles counts the openings.
  EXPECT_EQ(desk.chooser->titles, std::vector<QString>{QStringLiteral("添加照片或文件夹")});
  desk.workspace->setShowShortcuts(true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(desk.sidebar->addPhotos()->isEnabled());
  desk.click(desk.sidebar->addPhotos());
  // Still one title: the click on the disabled button asked for no second panel.
  EXPECT_EQ(desk.chooser->titles.size(), 1U);
  EXPECT_TRUE(desk.sidebar->addPhotos()->toolTip().contains(QStringLiteral("添加照片或文件夹")));
}

TEST(SidebarTest, TheCountIsTheWholeCatalogWhateverIsShown) {
  Harness desk;
  desk.show();
  const std::size_t all = desk.workspace->photos().size();
  // Five JPEG files in the folder tree plus four photos on volumes: two on the card, one on the
  // share and one on the old drive.
  EXPECT_EQ(all, 9U);
  EXPECT_EQ(desk.sidebar->allPhotos()->count(), all);
  EXPECT_EQ(desk.sidebar->allPhotos()->accessibleName(), QStringLiteral("全部照片，9 张照片"));
  desk.workspace->scope(Scope::source(card));
  desk.workspace->libraryFilter(&ostrel::Selection::query).set("IMG_7001");
  QCoreApplication::processEvents();
  // The card holds two photos and the query leaves IMG_7001 alone. Without this check the count
  // below could pass merely because no filter had taken effect.
  ASSERT_EQ(desk.workspace->selection().visible().size(), 1U);
  EXPECT_EQ(desk.sidebar->allPhotos()->count(), all);
}

TEST(SidebarTest, TheAccountRowNamesTheSignedInUser) {
  struct Case {
    std::optional<QByteArray> stored;
    QString title;
  };
  // Nothing stored keeps the generic label, a name is shown without its surrounding whitespace,
  // and a blank or unset name gives way to the email.
  for (const Case& expected : {Case{std::nullopt, QStringLiteral("账号")},
                               Case{session("  Ann Lee \n"), QStringLiteral("Ann Lee")},
                               Case{session("   "), QStringLiteral("ann@example.test")},
                               Case{session(std::nullopt), QStringLiteral("ann@example.test")}}) {
    SCOPED_TRACE(expected.title.toStdString());
    // Declared before the harness, so it is destroyed after the workspace that was given its raw
    // pointer.
    pelorin::Account account(std::make_shared<StoredSession>(expected.stored));
    Harness desk({}, &account);
    desk.show();
    // A stored session alone changes nothing; the name appears only once restore has run.
    EXPECT_EQ(desk.sidebar->accountItem()->title(), QStringLiteral("账号"));
    fixtures::await(account.restore(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(desk.sidebar->accountItem()->title(), expected.title);
    // Signing out turns it back at once.
    fixtures::await(account.clearSession(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(desk.sidebar->accountItem()->title(), QStringLiteral("账号"));
  }
}

TEST(SidebarTest, AnEmptyCatalogPushesTheCommandsToTheBottom) {
  Harness desk(Harness::Empty{});
  desk.show();
  EXPECT_EQ(desk.sidebar->sources(), nullptr);
  EXPECT_EQ(desk.sidebar->allPhotos()->count(), 0U);
  // geometry() is relative to the item's parent, so it is shifted by where that parent's origin
  // lies in the sidebar.
  const QRect commands = desk.sidebar->accountItem()->geometry().translated(
      desk.sidebar->accountItem()->parentWidget()->mapTo(desk.sidebar, QPoint()));
  // QRect::bottom() is top + height - 1, hence the + 1 to reach the real edge. In a column 720
  // high the commands end at 710, leaving a margin of 10.
  EXPECT_EQ(commands.bottom() + 1, desk.sidebar->height() - 10);
  // Photos arrive: the list appears between two dividers.
  desk.workspace->setStorage(ostrel::StorageNode::treeOfPaths(
      std::vector<std::string_view>{"/srv/photos/a.jpg"}, "/home/nobody", std::nullopt));
  QCoreApplication::processEvents();
  ASSERT_NE(desk.sidebar->sources(), nullptr);
  // The storage heading and the root "/"; the folders below it stay collapsed.
  EXPECT_EQ(desk.model().rows().size(), 2U);
}

TEST(SidebarTest, TheSelectedBackgroundFadesUnlessMotionIsReduced) {
  AnimationClock clock;
  Harness desk;
  desk.show();
  pelorin::SidebarItem* timeline = desk.sidebar->cloudItem(DeskPage::timeline);
  desk.workspace->navigate(DeskPage::timeline);
  QCoreApplication::processEvents();
  EXPECT_TRUE(timeline->selected());
  // Selection switches at once while the background is still on its way to 1.
  EXPECT_LT(timeline->backgroundLevel(), 1);
  pelorin::ReduceMotion::setEnabled(true);
  desk.workspace->navigate(DeskPage::library);
  QCoreApplication::processEvents();
  // With motion reduced both rows are at their final level after one turn of the loop, the old at
  // 0 and the new at 1.
  EXPECT_EQ(timeline->backgroundLevel(), 0);
  EXPECT_EQ(desk.sidebar->allPhotos()->backgroundLevel(), 1);
  // The source list's rows alike.
  const int cardRow = desk.rowOf(Scope::source(card));
  const int shareRow = desk.rowOf(Scope::source(share));
  desk.workspace->scope(Scope::source(card));
  QCoreApplication::processEvents();
  EXPECT_EQ(desk.list().backgroundLevel(cardRow), 1);
  EXPECT_EQ(desk.sidebar->allPhotos()->backgroundLevel(), 0);
  pelorin::ReduceMotion::setEnabled(false);
  desk.workspace->scope(Scope::source(share));
  QCoreApplication::processEvents();
  // Motion is back on, so the fade has yet to show: the newly chosen share is still at 0 and the
  // card it replaces still at 1.
  EXPECT_EQ(desk.list().backgroundLevel(shareRow), 0);
  EXPECT_EQ(desk.list().backgroundLevel(cardRow), 1);
}

TEST(SidebarTest, NothingInTheColumnTakesTheFocus) {
  Harness desk({"Portfolio"});
  desk.show();
  // findChildren searches recursively, so widgets nested inside the source list are checked as
  // well.
  for (QWidget* widget : desk.sidebar->findChildren<QWidget*>()) {
    EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->metaObject()->className();
  }
  // The policy does not stop code from calling setFocus(), so real clicks on a fixed row and a
  // list row are tried too.
  desk.click(desk.sidebar->allPhotos());
  desk.clickItem(Scope::collection("Portfolio"));
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

} // namespace
