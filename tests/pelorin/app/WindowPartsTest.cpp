// The application's own window parts over the demo service, signed in as the demo user, with a
// real catalog and the Uploads folder under a home of the test's own: the menu's page keys and
// the sidebar's cloud rows show the square and the cloud photos with the demo's content (the
// journal judges what was asked for, and with which credentials), the library keys lead back
// from every cloud page, and the library menu's upload opens the upload sheet.
#include "pelorin/app/WindowParts.hpp"

#include "fixtures/TempDir.hpp"
#include "pelorin/app/MenuCommands.hpp"
#include "pelorin/library/LibraryBrowser.hpp"
#include "pelorin/library/LibraryHarness.hpp"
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
    menus_ =
        std::make_unique<pelorin::MenuCommands>(*library_->workspace, *library_->window->menuBar());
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

  // Whether a card of the page carries `name` in its byline.
  static bool byline(const CommunityView& page, const std::string& name) {
    const auto cards = page.grid()->cards();
    return std::any_of(cards.begin(), cards.end(), [&](const pelorin::FeedCard& card) {
      return card.byline().find(name) != std::string::npos;
    });
  }

  // For each request for `prefix`, in order, whether it carried credentials.
  std::vector<bool> credentialsOf(const std::string& prefix) const {
    std::vector<bool> found;
    for (const auto& entry : journal()) {
      if (entry.target.starts_with(prefix)) {
        found.push_back(std::any_of(entry.headers.begin(), entry.headers.end(), [](const auto& h) {
          return QString::fromStdString(h.name).toLower() == "authorization";
        }));
      }
    }
    return found;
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
  Feed::Mode mode;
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

// The timeline page (Ctrl+2) is shown by WindowPartsTimelineTest.
TEST_F(WindowPartsTest, EveryCloudPageShowsTheDemosContentAndGLeadsBack) {
  const Route routes[] = {
      {"Ctrl+3", DeskPage::square, Feed::Mode::recent,
       [](WindowPartsTest& t) { pageKey(t, Qt::Key_3); }},
      {"square row", DeskPage::square, Feed::Mode::recent,
       [](WindowPartsTest& t) { sidebarRow(t, DeskPage::square); }},
      {"Ctrl+4", DeskPage::cloudPhotos, Feed::Mode::photos,
       [](WindowPartsTest& t) { pageKey(t, Qt::Key_4); }},
      {"cloud photos row", DeskPage::cloudPhotos, Feed::Mode::photos,
       [](WindowPartsTest& t) { sidebarRow(t, DeskPage::cloudPhotos); }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    route.go(*this);
    EXPECT_EQ(workspace().page(), route.page);
    CommunityView* page = settledPage(route.mode);
    ASSERT_NE(page, nullptr);
    if (route.mode == Feed::Mode::recent) {
      EXPECT_EQ(page->titleLabel()->text(), "广场");
      // The demo's other photographers post there too.
      EXPECT_TRUE(byline(*page, "苏墨"));
      EXPECT_TRUE(byline(*page, "林晓"));
    } else {
      EXPECT_EQ(page->titleLabel()->text(), "云端图库");
      // A full first page of the demo user's 300 photos.
      EXPECT_GE(page->grid()->cards().size(), 20u);
    }
    backToLibrary();
  }
  // The square is asked for without credentials, the user's photos with them.
  EXPECT_EQ(credentialsOf("/api/public/"), (std::vector<bool>{false, false}));
  EXPECT_EQ(credentialsOf("/api/photos"), (std::vector<bool>{true, true}));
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
  EXPECT_TRUE(
      waitUntil([&] { return library_->window->findChild<pelorin::UploadSheet*>() == nullptr; }));
}

} // namespace
