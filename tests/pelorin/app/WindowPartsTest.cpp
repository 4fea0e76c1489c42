// The application's own window parts over the demo service, signed in as the demo user, with a
// real catalog and the Uploads folder under a home of the test's own: the menu's page keys and
// the sidebar's cloud rows show the square and the cloud photos with the demo's content (the
// journal judges what was asked for, and with which credentials), the library keys lead back
// from every cloud page, and the library menu's upload opens the upload sheet.
#include "fixtures/TempDir.hpp"
#include "pelorin/app/MenuCommands.hpp"
#include "pelorin/app/WindowParts.hpp"
#include "pelorin/library/LibraryHarness.hpp"
#include "pelorin/library/LibraryBrowser.hpp"
#include "pelorin/library/sidebar/Sidebar.hpp"
#include "pelorin/library/sidebar/SidebarItem.hpp"
#include "pelorin/square/CommunityView.hpp"
#include "pelorin/square/FeedGridView.hpp"
#include "pelorin/upload/UploadSheet.hpp"
#include "standin/store/Users.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QAction>
#include <QMenuBar>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using pelorin::CommunityView;
using pelorin::DeskPage;
using pelorin::Feed;
using support::waitUntil;

class WindowPartsTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    harness->seedDemo("demo words");
    demo_ = harness->store()
                .read([](standin::Database& database) {
                  return standin::findUserByEmail(database, "demo@pelorin.test");
                })
                ->user;
  }

  void SetUp() override {
    AccountServiceTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    // The parts put the Uploads folder (and the shared thumbnail cache) under this home.
    ::setenv("PELORIN_HOME", home_.path().c_str(), 1);
    store_->stored = accounttest::credentialsJson((*harness_)->accounts().issueToken(demo_.id),
                                                  demo_.id, demo_.email, demo_.name);
    fixtures::await(account().restore(false));
    ASSERT_TRUE(account().credentials());
    library_ = std::make_unique<libraryharness::Harness>(3, true, &account());
    library_->show(pelorin::windowParts(nullptr).parts, {1340, 860});
    menus_ = std::make_unique<pelorin::MenuCommands>(*library_->workspace,
                                                     *library_->window->menuBar());
  }

  void TearDown() override {
    menus_.reset();
    library_.reset();
    AccountServiceTest::TearDown();
    ::unsetenv("PELORIN_HOME");
  }

  pelorin::Workspace& workspace() const { return *library_->workspace; }
  QWindow* window() const { return library_->window->windowHandle(); }

  // The community page the window shows once its grid has settled with cards, or null.
  CommunityView* settledPage(Feed::Mode mode) const {
    CommunityView* page = nullptr;
    const bool settled = waitUntil([&] {
      page = qobject_cast<CommunityView*>(library_->view->browser()->page());
      return page != nullptr && page->isVisible() && page->grid() != nullptr &&
             !page->grid()->busy() && !page->grid()->cards().empty();
    });
    if (!settled) {
      return nullptr;
    }
    EXPECT_EQ(page->grid()->mode(), mode);
    return page;
  }

  // The bylines of the page's cards.
  static std::set<std::string> bylines(const CommunityView& page) {
    std::set<std::string> found;
    for (const auto& card : page.grid()->cards()) {
      found.insert(card.byline());
    }
    return found;
  }

  // Whether any request for `prefix` carried credentials.
  bool anyAuthorized(const std::string& prefix) const {
    for (const auto& entry : journal()) {
      if (!entry.target.starts_with(prefix)) {
        continue;
      }
      for (const auto& header : entry.headers) {
        if (QString::fromStdString(header.name).toLower() == "authorization") {
          return true;
        }
      }
    }
    return false;
  }

  // G, as the library keys take it, from whatever has the focus.
  void backToLibrary() {
    QTest::keyClick(window(), Qt::Key_G);
    libraryharness::deliver();
    EXPECT_EQ(workspace().page(), DeskPage::library);
    EXPECT_TRUE(waitUntil([&] { return library_->view->browser()->libraryPage() != nullptr; }));
  }

  fixtures::TempDir home_;
  standin::User demo_;
  std::unique_ptr<libraryharness::Harness> library_;
  std::unique_ptr<pelorin::MenuCommands> menus_;
};

// How a cloud page is reached: its menu key or its sidebar row.
struct Route {
  const char* name;
  DeskPage page;
  std::function<void(WindowPartsTest&)> go;
};

void pageKey(WindowPartsTest& test, Qt::Key key) {
  QTest::keyClick(test.window(), key, Qt::ControlModifier);
  libraryharness::deliver();
}

void sidebarRow(WindowPartsTest& test, DeskPage page) {
  auto* sidebar = test.library_->window->findChild<pelorin::Sidebar*>();
  ASSERT_NE(sidebar, nullptr);
  QWidget* row = sidebar->cloudItem(page);
  support::click(row, row->rect().center());
  libraryharness::deliver();
}

// The timeline page (Ctrl+2 and its sidebar row) is left out here until its view is in the
// window parts; it then joins both tables below.
TEST_F(WindowPartsTest, TheSquareShowsEveryonesPostsWithoutCredentialsAndGLeadsBack) {
  const Route routes[] = {
      {"Ctrl+3", DeskPage::square, [](WindowPartsTest& t) { pageKey(t, Qt::Key_3); }},
      {"sidebar", DeskPage::square,
       [](WindowPartsTest& t) { sidebarRow(t, DeskPage::square); }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    route.go(*this);
    EXPECT_EQ(workspace().page(), route.page);
    CommunityView* page = settledPage(Feed::Mode::recent);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleLabel()->text(), "广场");
    // The demo's other photographers post there too.
    const auto names = bylines(*page);
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const std::string& byline) { return byline.find("苏墨") != std::string::npos; }));
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const std::string& byline) { return byline.find("林晓") != std::string::npos; }));
    backToLibrary();
  }
  EXPECT_EQ(asked("/api/public/photos").size(), 2u);
  EXPECT_FALSE(anyAuthorized("/api/public/"));
}

TEST_F(WindowPartsTest, TheCloudPhotosShowTheDemoUsersLibraryAndGLeadsBack) {
  const Route routes[] = {
      {"Ctrl+4", DeskPage::cloudPhotos, [](WindowPartsTest& t) { pageKey(t, Qt::Key_4); }},
      {"sidebar", DeskPage::cloudPhotos,
       [](WindowPartsTest& t) { sidebarRow(t, DeskPage::cloudPhotos); }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    route.go(*this);
    EXPECT_EQ(workspace().page(), route.page);
    CommunityView* page = settledPage(Feed::Mode::photos);
    ASSERT_NE(page, nullptr);
    // A full first page of the demo user's 300 photos, as the page asks for it.
    EXPECT_GE(page->grid()->cards().size(), 20u);
    backToLibrary();
  }
  const auto pages = asked("/api/photos");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(anyAuthorized("/api/photos"));
}

TEST_F(WindowPartsTest, TheLibraryMenusUploadOpensTheUploadSheetForTheSelection) {
  harness::click(workspace(), 0);
  libraryharness::deliver();
  QAction* item = menus_->item(QStringLiteral("上传成片与管理队列…"));
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  pelorin::UploadSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = library_->window->findChild<pelorin::UploadSheet*>();
    return sheet != nullptr && sheet->isVisible();
  }));
  EXPECT_EQ(sheet->emailLabel()->text(), "demo@pelorin.test");
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  support::key(sheet, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil(
      [&] { return library_->window->findChild<pelorin::UploadSheet*>() == nullptr; }));
}

} // namespace
