// The cloud browsing page: the square, the cloud gallery with a search typed, the sign-in prompt
// of a signed-out gallery, a semantic search sheet over the gallery, and the story viewer of a
// memory with its caption and toolbar.
#include "fixtures/Await.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImage.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/square/CommunityView.hpp"
#include "pelorin/square/FeedGridView.hpp"
#include "pelorin/square/SemanticSearchSheet.hpp"
#include "pelorin/square/StoryViewerSheet.hpp"
#include "shots/Shots.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace shots {

namespace {

using pelorin::Feed;

pelorin::CommunityView& page(std::unique_ptr<pelorin::CommunityView>& held,
                             pelorin::Account& account, Feed::Mode mode) {
  held = std::make_unique<pelorin::CommunityView>(account, mode, [] {});
  held->resize(1340, 860);
  held->show();
  need(QTest::qWaitForWindowExposed(held.get()), "the page is not shown");
  return *held;
}

// The grid is tested for null because a page may not have one. The signed-out gallery shows a
// prompt instead and is waited for separately.
void settle(const pelorin::CommunityView& view) {
  need(QTest::qWaitFor([&] { return view.grid() && gridSettled(*view.grid()); }, 20'000),
       "the page's pictures did not arrive");
  wait(300);
}

void community(Camera& camera) {
  support::StandinHarness host;
  host->seedSquare(80);
  const standin::User owner =
      host->accounts().createUser("gallery@example.com", "林间", "gallery words");
  const std::vector<std::string> titles = {"晨雾中的西湖", "断桥残雪", "龙井茶园", "灵隐古寺",
                                           "九溪烟树",     "西湖日落", "钱塘夜色", "满觉陇桂花",
                                           "云栖竹径",     "苏堤春晓", "西湖荷风", "虎跑泉"};
  const std::vector<std::string> ids = seedGallery(host, owner, titles);
  standin::MemoryRecord memory;
  memory.id = "spring";
  memory.userId = owner.id;
  memory.title = "西湖的春天";
  memory.description = "三月的一个清晨，从断桥走到苏堤，雾还没有散，湖面上只有几条小船。";
  memory.mainCity = "杭州";
  // The memory refers to seeded photos by id, so it is built after the gallery. Several photos are
  // needed because the viewer steps on to the second one.
  memory.photoIds = {ids[0], ids[1], ids[9]};
  standin::seedMemory(host->store(), memory);
  host->start();

  const auto signedIn = accounttest::signedInAccount(host, owner);
  pelorin::Account& account = *signedIn;

  std::unique_ptr<pelorin::CommunityView> view;
  settle(page(view, account, Feed::Mode::recent));
  camera.save(view.get(), QStringLiteral("community-square"));

  pelorin::CommunityView& gallery = page(view, account, Feed::Mode::photos);
  settle(gallery);
  // Three of the twelve titles contain the typed word: those at 0, 5 and 10.
  gallery.searchField()->setText(QStringLiteral("西湖"));
  wait(100);
  camera.save(view.get(), QStringLiteral("community-gallery"));

  gallery.semanticButton()->click();
  pelorin::SemanticSearchSheet* sheet = gallery.semanticSheet();
  need(sheet != nullptr, "the semantic sheet did not open");
  need(QTest::qWaitForWindowExposed(sheet), "the semantic sheet is not shown");
  // The sheet has a grid of its own, so the gallery behind it being settled says nothing about the
  // search results.
  need(QTest::qWaitFor([&] { return sheet->grid() && gridSettled(*sheet->grid()); }, 20'000),
       "the semantic search did not load");
  wait(300);
  camera.save(windowPicture(*view, sheet, true), QStringLiteral("community-semantic"));
  sheet->reject();
  wait(100);

  Feed memories;
  memories.mode = Feed::Mode::cloud;
  const Feed read = fixtures::await(memories.load(account));
  need(!read.cards.empty(), "the memory did not list");
  pelorin::FeedPreviews previews;
  // Owned here, not by the page, which goes first.
  auto held = std::make_unique<pelorin::StoryViewerSheet>(account, read.cards.front(),
                                                          pelorin::GallerySelection{}, previews,
                                                          [] {}, view.get());
  pelorin::StoryViewerSheet& viewer = *held;
  viewer.show();
  need(QTest::qWaitForWindowExposed(&viewer), "the viewer is not shown");
  // Here a bitmap is required, so a failed photo runs into the timeout instead of being accepted
  // as it is in picturesSettled.
  need(QTest::qWaitFor(
           [&] {
             return !viewer.busy() && viewer.picture() &&
                    viewer.picture()->image().bitmap().has_value();
           },
           20'000),
       "the viewer's photo did not arrive");
  viewer.next();
  need(QTest::qWaitFor([&] { return viewer.picture()->image().bitmap().has_value(); }, 20'000),
       "the viewer's second photo did not arrive");
  wait(300);
  camera.save(windowPicture(*view, &viewer, true), QStringLiteral("community-viewer"));
  // The viewer's parent is the current page, which the next call to page destroys along with its
  // children. Releasing the viewer first keeps it from being deleted twice.
  held.reset();

  // Signed out: the gallery's prompt, after a failed read of the saved session.
  pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
  settings.extraAuthorities = {host.authority()};
  auto empty = std::make_shared<accounttest::MemoryStore>();
  // Set before the account and page exist, so that no read of the session can succeed first.
  empty->failReads = true;
  pelorin::Account signedOut(settings, empty);
  pelorin::CommunityView& prompt = page(view, signedOut, Feed::Mode::photos);
  need(QTest::qWaitFor([&] { return prompt.signInButton() && !signedOut.busy(); }, 20'000),
       "the prompt did not appear");
  wait(200);
  camera.save(view.get(), QStringLiteral("community-signed-out"));
  // The page uses signedOut, which is declared after view and would be destroyed before it.
  // Dropping the page here keeps it from outliving its account.
  view.reset();
  host->stop();
}

} // namespace

std::vector<Scene> communityScenes() {
  return {{"community", community}};
}

} // namespace shots
