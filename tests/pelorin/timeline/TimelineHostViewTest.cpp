// The window's timeline page against the stand-in: the sign-in placeholder while nobody is
// signed in (its button opens the account sheet), the memory timeline once someone is, and a
// fresh page for each user who signs in — never one user's state under another.
#include "pelorin/timeline/TimelineHostView.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/square/CommunityView.hpp"
#include "pelorin/timeline/MemoryTimelineView.hpp"
#include "pelorin/timeline/TimelineListView.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "support/AccountHarness.hpp"
#include "standin/images/DemoPictures.hpp"
#include "support/EventLoopWait.hpp"
#include "support/TimelineRequests.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using pelorin::TimelineHostView;
using support::waitUntil;

// Drives a real host widget through session changes and checks which page it holds: a placeholder
// or one user's timeline. The service is seeded with Bob and with one memory of Anna's; show()
// then builds the workspace and the host on it, and signIn() or the account itself changes the
// session underneath. The host is built once per test and never told of a change directly, so each
// new page has to come from its own reaction to the account.
class TimelineHostViewTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    bob_ = harness->accounts().createUser("bob@example.com", "Bob", "battery staple");
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 48, 32, 1);
    const std::string photo = standin::seedPhoto(harness->store(), anna_.id, seed).photoId;
    // No organization and one day old: a personal memory of Anna's, the single row her list is
    // later awaited to reach. Bob gets none.
    support::seedTimelineMemory(harness->store(), anna_.id, photo, "P1", std::nullopt, 1);
  }

  // The host was built on a reference to the workspace, and the workspace on a pointer to the
  // account, so they go in that order, before the base fixture tears down.
  void TearDown() override {
    host_.reset();
    workspace_.reset();
    AccountServiceTest::TearDown();
  }

  // Call it before signIn(), so that the host starts signed out. The reference holds until
  // TearDown().
  TimelineHostView& show() {
    h_.catalog({});
    workspace_ = h_.started(&account());
    host_ = std::make_unique<TimelineHostView>(*workspace_, uploads_.path());
    host_->resize(1200, 800);
    host_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    return *host_;
  }

  void signIn(const std::string& email, const std::string& password) {
    fixtures::await(account().signIn(QString::fromStdString(email), QString::fromStdString(password)));
    // Lets reactions queued by the sign-in run, since callers read the host's page right after.
    QCoreApplication::processEvents();
  }

  standin::User bob_;
  harness::Harness h_;
  fixtures::TempDir uploads_;
  std::unique_ptr<harness::TestWorkspace> workspace_;
  std::unique_ptr<TimelineHostView> host_;
};

TEST_F(TimelineHostViewTest, SignedOutShowsTheCloudPromptWhoseButtonOpensTheAccount) {
  TimelineHostView& host = show();
  EXPECT_EQ(host.timeline(), nullptr);
  pelorin::CommunityView* placeholder = host.placeholder();
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->mode(), pelorin::Feed::Mode::cloud);
  ASSERT_TRUE(waitUntil([&] { return placeholder->signInButton() != nullptr; }));
  EXPECT_EQ(placeholder->signInButton()->text(), "登录查看云端回忆");
  EXPECT_EQ(placeholder->titleLabel()->text(), "回忆时间线");
  // Checked before the click too, so that the click is what opens the sheet.
  EXPECT_FALSE(workspace_->showAccount());
  support::click(placeholder->signInButton(), placeholder->signInButton()->rect().center());
  EXPECT_TRUE(workspace_->showAccount());
}

TEST_F(TimelineHostViewTest, EachUserWhoSignsInGetsAFreshPage) {
  TimelineHostView& host = show();
  signIn(anna_.email, "correct horse");
  // A QPointer turns null if the page is destroyed, so it can be held across the session changes
  // below.
  const QPointer<pelorin::MemoryTimelineView> anna = host.timeline();
  ASSERT_NE(anna, nullptr);
  EXPECT_EQ(host.user(), anna_.id);
  // Copied now, as the page may be gone when Bob's token is compared with it.
  const QString annaToken = anna->dragToken();
  ASSERT_TRUE(waitUntil([&] { return anna->list() && anna->list()->rowCount() == 1; }));
  // Gives Anna's page state of its own, an opened memory, which a renewal must keep and Bob's page
  // must not show.
  anna->list()->openRow(0);
  ASSERT_TRUE(anna->opened());

  // The same user's renewed session keeps the page.
  fixtures::await(account().refresh());
  QCoreApplication::processEvents();
  EXPECT_EQ(host.timeline(), anna);
  EXPECT_TRUE(anna->opened());

  fixtures::await(account().clearSession(false));
  QCoreApplication::processEvents();
  EXPECT_EQ(host.timeline(), nullptr);
  EXPECT_NE(host.placeholder(), nullptr);

  signIn(bob_.email, "battery staple");
  pelorin::MemoryTimelineView* bob = host.timeline();
  ASSERT_NE(bob, nullptr);
  EXPECT_NE(bob, anna.data());
  EXPECT_EQ(host.user(), bob_.id);
  EXPECT_EQ(bob->scope(), (pelorin::TimelineScope{true, std::nullopt}));
  EXPECT_FALSE(bob->opened());
  EXPECT_NE(bob->dragToken(), annaToken);
  EXPECT_TRUE(bob->isVisible());
}

} // namespace
