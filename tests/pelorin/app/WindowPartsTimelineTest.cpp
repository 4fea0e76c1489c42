// The application's window content (windowParts) with its menus over a real catalog, signed in
// to the stand-in: Ctrl+2 shows the timeline page with the user's memories from the service.
#include "pelorin/app/WindowParts.hpp"

#include "pelorin/app/MenuCommands.hpp"
#include "pelorin/library/LibraryBrowser.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/timeline/MemoryTimelineView.hpp"
#include "pelorin/timeline/TimelineHostView.hpp"
#include "pelorin/timeline/TimelineListView.hpp"
#include "pelorin/timeline/TimelinePager.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "standin/images/DemoPictures.hpp"
#include "support/EventLoopWait.hpp"
#include "support/TimelineRequests.hpp"

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The three pointers are created in the order workspace, window, menus, and each later one is
// built on the earlier ones, so TearDown() has to take them down by hand in reverse.
class WindowPartsTimelineTest : public accounttest::AccountServiceTest {
public:
  // All three memories share one seeded photo. Their number is the row count the test waits for,
  // so a fourth id here needs a new number there.
  void prepareService(support::StandinHarness& harness) override {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 48, 32, 1);
    const std::string photo = standin::seedPhoto(harness->store(), anna_.id, seed).photoId;
    for (const char* id : {"P1", "P2", "P3"}) {
      support::seedTimelineMemory(harness->store(), anna_.id, photo, id, std::nullopt, 2);
    }
  }

  // menus_ was built on the workspace and the window's menu bar, so it goes first. The workspace
  // was started with the account, so it goes before the base class tears down its part.
  void TearDown() override {
    menus_.reset();
    window_.reset();
    workspace_.reset();
    AccountServiceTest::TearDown();
  }

  harness::Harness h_;
  std::unique_ptr<harness::TestWorkspace> workspace_;
  std::unique_ptr<QMainWindow> window_;
  std::unique_ptr<pelorin::MenuCommands> menus_;
};

TEST_F(WindowPartsTimelineTest, CtrlTwoShowsTheTimelineWithTheUsersMemories) {
  signedIn();
  std::filesystem::create_directories(h_.dir / "originals");
  h_.catalog(harness::jpegOriginals(h_.dir / "originals", 2));
  workspace_ = h_.started(&account());
  window_ = std::make_unique<QMainWindow>();
  menus_ = std::make_unique<pelorin::MenuCommands>(*workspace_, *window_->menuBar());
  // The raw new has no matching delete because setCentralWidget() hands the view to the window,
  // which destroys it when window_ is reset.
  auto* view = new pelorin::LibraryView(*workspace_, pelorin::windowParts(nullptr).parts);
  window_->setCentralWidget(view);
  window_->resize(1340, 860);
  window_->show();
  // A key click reaches shortcuts dependably only in an exposed and active window, so both waits
  // are assertions that end the test early.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

  QTest::keyClick(window_->windowHandle(), Qt::Key_2, Qt::ControlModifier);
  ASSERT_EQ(workspace_->page(), pelorin::DeskPage::timeline);
  pelorin::TimelineHostView* host = nullptr;
  // The page is looked up again on each poll, since the host, its timeline and its list may not be
  // there yet. The lambda leaves its last result in host, which the lines below may dereference
  // only because this assertion passed.
  ASSERT_TRUE(support::waitUntil([&] {
    host = qobject_cast<pelorin::TimelineHostView*>(view->browser()->page());
    return host && host->timeline() && host->timeline()->list() &&
           host->timeline()->list()->rowCount() == 3;
  }));
  EXPECT_TRUE(host->timeline()->isVisible());
  EXPECT_TRUE(host->timeline()->list()->isVisible());

  // The library's keys work from the timeline too: G leads back.
  QTest::keyClick(window_->windowHandle(), Qt::Key_G);
  EXPECT_TRUE(support::waitUntil(
      [&] { return workspace_->page() == pelorin::DeskPage::library; }));
}

} // namespace
