// The feed grid on screen (1340 × 860) against the stand-in, its journal judging every page asked
// for: the footer in each mode and state, retries and load-more presses that never double a
// request, the square's paging strip filling the viewport and stopping, the wall's reflow that
// keeps the top card in place, picking and publishing private photos, semantic search, and the
// cards handed to the viewer. Answers the stand-in would not give come from its hostile engine.
#include "pelorin/square/FeedGridView.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/PublishSelectionSheet.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/square/SquareWallCanvas.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::Feed;
using pelorin::FeedCard;
using pelorin::FeedGridView;
using pelorin::FeedTileLayout;
using pelorin::SquareMasonry;
using support::waitUntil;
using Footer = FeedGridView::Footer;

// The tests on the whole square expect a tenth more cards than this, 110, which at 20 a page makes
// 6 requests.
constexpr int squarePhotos = 100;

// Cards of no listing, for the geometry: `bylines` marks the cards that have one.
std::vector<FeedCard> cardsOf(const std::vector<bool>& bylines) {
  std::vector<FeedCard> cards;
  int number = 0;
  for (const bool byline : bylines) {
    // The number is raised before use, so ids run p1, p2 and so on. The city is what gives a card
    // its byline; without it the card has a title only.
    const std::string record = R"({"id":"p)" + std::to_string(++number) +
                               R"(","type":"photo","title":"t","url":"/api/files/a.jpg")" +
                               (byline ? R"(,"city":"杭州")" : "") + "}";
    const ostrel::JsonDocument document(record);
    auto card = FeedCard::build(pelorin::CardResponse::read(document.root()), false, false,
                                pelorin::ServiceHosts::of(pelorin::ServiceSettings::fromBuild()));
    cards.push_back(*card);
  }
  return cards;
}

TEST(FeedTileLayoutTest, ColumnsFitTheWidthAndRowsTheirTallestTile) {
  struct Case {
    double width;
    int columns;
    double tileWidth;
  };
  // Columns stand 16 apart: 500 gives (500 - 16) / 2 = 242 and 1300 gives (1300 - 64) / 5 = 247.2.
  // A tile alone in its row takes the full width at 200 but stops at 340 when the width is 400. At
  // 2000 a ninth column would leave tiles 208 wide, so there are 8.
  for (const Case& c : std::vector<Case>{{200, 1, 200},
                                         {400, 1, 340},
                                         {500, 2, 242},
                                         {700, 3, 668.0 / 3},
                                         {1300, 5, 247.2},
                                         {2000, 8, 236}}) {
    // No cards are needed, since the columns follow from the width alone. The last two arguments
    // are the heights of the title line and the byline, as the sums further down show.
    const FeedTileLayout layout(c.width, {}, 17, 14);
    EXPECT_EQ(layout.columns(), c.columns) << c.width;
    EXPECT_DOUBLE_EQ(layout.tileWidth(), c.tileWidth) << c.width;
  }
  // Two columns of 242: image 242 / 1.42 high; the first row holds a byline, the second not.
  const auto cards = cardsOf({false, true, false});
  const FeedTileLayout layout(500, cards, 17, 14);
  const double image = 242 / 1.42;
  // A tile is its image, 8 of space and the title, so image + 25. A byline adds 4 + 14, making
  // image + 43. Tile 0 keeps its own height although its neighbour is taller.
  EXPECT_EQ(layout.tile(0), (FeedTileLayout::Rect{0, 0, 242, image + 8 + 17}));
  EXPECT_EQ(layout.tile(1), (FeedTileLayout::Rect{258, 0, 242, image + 8 + 17 + 4 + 14}));
  // The second row starts below the taller tile of the first, plus a gap of 24: 170.4 + 43 + 24,
  // about 237.4.
  EXPECT_EQ(layout.tile(2), (FeedTileLayout::Rect{0, image + 43 + 24, 242, image + 25}));
  EXPECT_DOUBLE_EQ(layout.height(), image + 43 + 24 + image + 25);
  // Bands: a row is found while the band meets it, and not in the gap between rows.
  EXPECT_EQ(layout.tilesIn(0, 10), (std::pair<std::size_t, std::size_t>{0, 2}));
  // The result is a half-open range of indices. This band runs from about 220.4 to 230.4, inside
  // the gap between 213.4 and 237.4, so the range is empty. The next band reaches 250.4 and takes
  // in tile 2.
  EXPECT_EQ(layout.tilesIn(image + 50, image + 60), (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ(layout.tilesIn(image + 50, image + 80), (std::pair<std::size_t, std::size_t>{2, 3}));
  // A band that runs past the end is cut off at the number of cards.
  EXPECT_EQ(layout.tilesIn(0, 5000), (std::pair<std::size_t, std::size_t>{0, 3}));
  // x = 250 falls between the first tile, which ends at 242, and the second, which starts at 258.
  EXPECT_EQ(layout.tileAt(250, 5), std::nullopt);
  EXPECT_EQ(layout.tileAt(260, 5), std::optional<std::size_t>(1));
}

TEST(FeedGridFreshFeedTest, SemanticOnlyForAPhotosSearch) {
  // Three things must hold together: the photos mode, a query that is not empty, and the flag.
  // Each line below takes one of them away.
  EXPECT_TRUE(FeedGridView::freshFeed(Feed::Mode::photos, "雪", "", true).semantic);
  EXPECT_FALSE(FeedGridView::freshFeed(Feed::Mode::photos, "", "", true).semantic);
  EXPECT_FALSE(FeedGridView::freshFeed(Feed::Mode::photos, "雪", "", false).semantic);
  EXPECT_FALSE(FeedGridView::freshFeed(Feed::Mode::cloud, "雪", "", true).semantic);
  // The arguments are the same twice, so only the seed can differ. That is what gives two random
  // grids different orders.
  const Feed one = FeedGridView::freshFeed(Feed::Mode::random, "", "PRIVATE", false);
  const Feed two = FeedGridView::freshFeed(Feed::Mode::random, "", "PRIVATE", false);
  EXPECT_NE(one.squareSeed, two.squareSeed);
  EXPECT_EQ(one.visibility, "PRIVATE");
  EXPECT_EQ(one.page, 1);
  // Before any answer the feed assumes there is more, with page 1 as the next to ask for.
  EXPECT_TRUE(one.more);
  EXPECT_TRUE(one.cards.empty());
}

// Tests and derived fixtures share one grid and the records of what it reported. A derived class
// fills seedSquare_ or ownPhotos_ in its constructor, because prepareService reads them before the
// test body runs. With neither set the listings are empty, and a test scripts what it needs
// through answer, before show.
class FeedGridViewTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    if (seedSquare_) {
      harness->seedSquare(squarePhotos);
    }
    for (const auto& [title, published] : ownPhotos_) {
      standin::PhotoSeed seed;
      seed.title = title;
      seed.jpeg = standin::makeDemoPhoto(1, 300, 200, 1);
      seed.published = published;
      // Visibility follows the published flag, so a photo marked false is private and can be
      // picked for publishing.
      seed.visibility = published ? standin::Visibility::Public : standin::Visibility::Private;
      standin::seedPhoto(harness->store(), anna_.id, seed);
    }
  }

  // A grid of `mode` in a 1340 × 860 window, shown.
  FeedGridView& show(Feed::Mode mode, std::string query = {}, bool semantic = false) {
    grid_ = std::make_unique<FeedGridView>(account(), mode, std::move(query), std::string(),
                                           semantic, [this] { ++refreshes_; });
    // Openings are recorded in order instead of opening a viewer, and the callbacks kept in each
    // record let a test play the viewer's part.
    grid_->setViewer([this](const FeedGridView::Viewing& viewing) { viewed_.push_back(viewing); });
    grid_->resize(1340, 860);
    grid_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(grid_.get()));
    return *grid_;
  }

  bool settle() {
    // Needs a grid from show. A grid that was hidden while loading stays busy, so it settles only
    // after being shown again.
    return waitUntil([&] { return !grid_->busy(); });
  }

  // Answers the `from`-th GET of `path` with 200 and `body`, `times` times.
  std::size_t answer(const std::string& path, int from, const std::string& body, int status = 200,
                     standin::HostileAction action = standin::HostileAction::Status) {
    standin::HostileRule rule;
    rule.method = "GET";
    rule.path = path;
    rule.from = from;
    rule.action = action;
    rule.status = status;
    rule.body = body;
    // The returned number identifies the rule for waitHeld and release. Several rules on one path
    // are told apart by `from`, which is how a test scripts successive pages.
    return standin().hostile().add(rule);
  }

  // Scrolls the grid by `pixels` (wheel steps land on the bar the same way).
  void scrollTo(int value) { grid_->verticalScrollBar()->setValue(value); }

  // Widens or narrows the grid so that its wall (or tile area) is `width` wide.
  void contentWidth(int width) {
    // The content is the viewport less a margin on either side. The grid is resized by the
    // difference, so going from 1000 to 1100 widens it by 100 whatever the frame and scroll bar
    // take.
    const int now = grid_->viewport()->width() - 2 * FeedGridView::sideMargin;
    grid_->resize(grid_->width() + width - now, grid_->height());
    // The viewport may reach its new width only after events have run, so the helper waits until
    // the width is exact.
    EXPECT_TRUE(waitUntil([&] {
      return grid_->viewport()->width() - 2 * FeedGridView::sideMargin == width;
    }));
  }

  // Loads the whole square by scrolling to its end.
  void loadWholeSquare() {
    // Each page makes the content longer, so the maximum is read afresh in every round.
    while (grid_->feed() && grid_->feed()->more) {
      scrollTo(grid_->verticalScrollBar()->maximum());
      // A failure here leaves this helper only; the test that called it carries on.
      ASSERT_TRUE(settle());
    }
  }

  // Off by default, which leaves the square empty for tests that want an empty listing or script
  // their own pages.
  bool seedSquare_ = false;
  std::vector<std::pair<std::string, bool>> ownPhotos_;
  std::unique_ptr<FeedGridView> grid_;
  int refreshes_ = 0;
  std::vector<FeedGridView::Viewing> viewed_;
};

TEST_F(FeedGridViewTest, AnEmptyListingShowsItsEmptyStateInEachMode) {
  signedIn();
  struct Case {
    Feed::Mode mode;
    std::string query;
    QString title;
  };
  for (const Case& c : std::vector<Case>{{Feed::Mode::recent, "", "暂无公开作品"},
                                         {Feed::Mode::random, "", "暂无公开作品"},
                                         {Feed::Mode::cloud, "", "暂无云端回忆"},
                                         {Feed::Mode::photos, "", "没有匹配的云端照片"},
                                         {Feed::Mode::photos, "雪山", "没有匹配的云端照片"}}) {
    FeedGridView& grid = show(c.mode, c.query);
    EXPECT_EQ(grid.footer(), Footer::progress);
    ASSERT_TRUE(settle());
    EXPECT_EQ(grid.footer(), Footer::empty) << c.title.toStdString();
    EXPECT_TRUE(grid.emptyState()->isVisible());
    const auto labels = grid.emptyState()->findChildren<QLabel*>();
    // The empty state may hold several labels, so it is enough that one of them carries the title.
    EXPECT_TRUE(std::ranges::any_of(labels, [&](QLabel* label) { return label->text() == c.title; }))
        << c.title.toStdString();
    EXPECT_FALSE(grid.loadMoreButton()->isVisible());
  }
}

TEST_F(FeedGridViewTest, AFailedFirstPageOffersRetryWhichAsksForPageOneAgain) {
  signedIn();
  answer("/api/photos", 1, R"({"error":"服务暂时不可用"})", 503);
  FeedGridView& grid = show(Feed::Mode::photos);
  ASSERT_TRUE(settle());
  EXPECT_EQ(grid.footer(), Footer::failure);
  EXPECT_TRUE(grid.retryButton()->isVisible());
  // There are no cards here either, but a failure must not be passed off as an empty listing.
  EXPECT_FALSE(grid.emptyState()->isVisible());
  EXPECT_FALSE(grid.failureLabel()->text().isEmpty());
  EXPECT_EQ(grid.failureLabel()->text(), *grid.failure());

  support::click(grid.retryButton(), grid.retryButton()->rect().center());
  ASSERT_TRUE(settle());
  EXPECT_EQ(grid.footer(), Footer::empty);
  // A failed page does not move the feed on, so the retry repeats the same target.
  EXPECT_THAT(asked("/api/photos"), ::testing::ElementsAre("/api/photos?limit=36&page=1",
                                                           "/api/photos?limit=36&page=1"));
}

TEST_F(FeedGridViewTest, AnUndecodablePageShowsTheFixedTextAndKeepsTheCards) {
  signedIn();
  // totalPages of 2 is what lets the grid ask again after the first page.
  answer("/api/photos", 1,
         R"({"photos":[{"id":"p1","title":"一","url":"/api/files/p1.jpg"}],"totalPages":2})");
  answer("/api/photos", 2, "", 200, standin::HostileAction::NotJson);
  FeedGridView& grid = show(Feed::Mode::photos);
  ASSERT_TRUE(settle());
  // Asks directly, so the test does not depend on which control the footer shows.
  grid.requestNextPage();
  ASSERT_TRUE(settle());
  // The answer had status 200 but was not JSON. The text shown is fixed and not the parser's own
  // words, and the card from page 1 stays.
  EXPECT_EQ(grid.failure(), QStringLiteral("暂时无法读取内容"));
  EXPECT_EQ(grid.cards().size(), 1U);
}

TEST_F(FeedGridViewTest, LoadMorePressedTwiceAsksOnceAndGoesAfterTheLastPage) {
  signedIn();
  answer("/api/photos", 1,
         R"({"photos":[{"id":"p1","title":"一","url":"/api/files/p1.jpg"}],"totalPages":2})");
  answer("/api/photos", 2,
         R"({"photos":[{"id":"p2","title":"二","url":"/api/files/p2.jpg"}],"totalPages":2})");
  FeedGridView& grid = show(Feed::Mode::photos);
  ASSERT_TRUE(settle());
  ASSERT_EQ(grid.footer(), Footer::loadMore);
  ASSERT_TRUE(grid.loadMoreButton()->isVisible());
  const QPoint centre = grid.loadMoreButton()->rect().center();
  // The first press starts the load. The second press and the direct call come before the event
  // loop runs again, find the grid busy and are dropped.
  support::click(grid.loadMoreButton(), centre);
  grid.loadMoreButton()->click();
  grid.requestNextPage();
  ASSERT_TRUE(settle());
  // One request for the first page and one for all three attempts.
  EXPECT_EQ(asked("/api/photos").size(), 2U);
  EXPECT_EQ(grid.cards().size(), 2U);
  EXPECT_EQ(grid.footer(), Footer::none);
  EXPECT_FALSE(grid.loadMoreButton()->isVisible());
  // After the last page a call starts nothing, so the grid is not even briefly busy.
  grid.requestNextPage();
  EXPECT_FALSE(grid.busy());
  EXPECT_EQ(asked("/api/photos").size(), 2U);
}

TEST_F(FeedGridViewTest, AHiddenGridDropsItsPageInFlightAndAsksAgainWhenShown) {
  signedIn();
  const std::size_t held = answer("/api/photos", 1, "", 200, standin::HostileAction::Hold);
  FeedGridView& grid = show(Feed::Mode::photos);
  // A timeout of 0 only polls. A blocking wait would stop the event loop that the grid needs to
  // send its request.
  ASSERT_TRUE(waitUntil([&] { return standin().hostile().waitHeld(held, 1, std::chrono::milliseconds(0)); }));
  // Hiding has to come before the release, so that the answer belongs to a load already given up.
  grid.hide();
  standin().hostile().release(held, 1);
  // The answer arrives for a cancelled load: nothing of it is kept.
  QCoreApplication::processEvents();
  // The page is still owed, so the grid counts as busy although no answer will be accepted.
  EXPECT_TRUE(grid.busy());
  EXPECT_TRUE(grid.cards().empty());
  EXPECT_FALSE(grid.failure());
  grid.show();
  ASSERT_TRUE(settle());
  EXPECT_EQ(asked("/api/photos").size(), 2U);
  EXPECT_EQ(grid.footer(), Footer::empty);
}

TEST_F(FeedGridViewTest, AnEmptySquarePageWithMoreKeepsPagingAndARepeatedPageAddsNothing) {
  // An empty cursor marks the last page, with hasMore false and nextCursor null. Any other, such
  // as c1, gives true and the quoted cursor, so the two fields cannot disagree.
  const auto page = [](const std::string& records, const std::string& cursor) {
    return R"({"photos":[)" + records + R"(],"pagination":{"hasMore":)" +
           (cursor.empty() ? "false" : "true") + R"(,"nextCursor":)" +
           (cursor.empty() ? "null" : "\"" + cursor + "\"") + "}}";
  };
  const std::string two = R"({"id":"p1","type":"photo","title":"一","url":"/api/files/1.jpg"},)"
                          R"({"id":"p2","type":"photo","title":"二","url":"/api/files/2.jpg"})";
  // The first page has no records but a cursor, so it must not be taken for an empty square. The
  // third repeats the ids of the second and ends the feed.
  answer("/api/public/photos", 1, page("", "c1"));
  answer("/api/public/photos", 2, page(two, "c2"));
  answer("/api/public/photos", 3, page(two, ""));
  FeedGridView& grid = show(Feed::Mode::recent);
  // The empty first page leaves the strip in view, which asks for the next pages by itself.
  ASSERT_TRUE(waitUntil([&] { return asked("/api/public/photos").size() == 3 && !grid.busy(); }));
  // Four records arrived but only two ids. The feed, the layout and the wall have to agree on the
  // count, since cards are looked up by index across them.
  EXPECT_EQ(grid.cards().size(), 2U);
  EXPECT_EQ(grid.masonry().count(), 2U);
  EXPECT_EQ(grid.wall()->cards().size(), 2U);
  EXPECT_EQ(grid.footer(), Footer::none);
  EXPECT_FALSE(grid.emptyState()->isVisible());
}

// Whether the paging strip under a wall of `cards` laid out `width` wide is near, the grid at
// the top of a viewport `height` high.
bool nearAtTop(std::span<const FeedCard> cards, double width, double height) {
  // The layout is computed afresh here, so the grid's decision to stop paging can be checked for a
  // number of cards it no longer holds.
  SquareMasonry masonry(width);
  masonry.update(width, cards);
  // Rounded up to a whole height, and at least 1 even when there are no cards.
  const int wall = std::max(1, static_cast<int>(std::ceil(masonry.height())));
  const double stripTop = FeedGridView::edgeMargin + wall + FeedGridView::footerSpacing;
  // The second argument is how far the strip's top lies above the viewport's lower edge. It turns
  // negative once the wall pushes the strip below that edge.
  return FeedGridView::sentinelNear(masonry.unfilledHeight(), height - stripTop, height);
}

// Seeds the square from its constructor, which runs before prepareService, so that paging and
// reflow can be tried on a wall of real pages.
class SquareGridTest : public FeedGridViewTest {
public:
  SquareGridTest() { seedSquare_ = true; }

  // The wall's image top of card `index` in viewport coordinates.
  double topInViewport(int index) const {
    // The wall's origin goes negative as the grid scrolls down, so the sum is where the card
    // appears on screen and not where it lies in the wall.
    return grid_->wall()->mapTo(grid_->viewport(), QPoint(0, 0)).y() +
           grid_->wall()->imageRect(index).top();
  }
};

TEST_F(SquareGridTest, PagesUntilTheWallReachesBelowTheViewportThenStopsAndResumesOnScrolling) {
  FeedGridView& grid = show(Feed::Mode::recent);
  ASSERT_TRUE(settle());
  const double width = grid.masonry().width();
  ASSERT_GT(width, 0);
  // Nothing has scrolled yet, so these are the pages the grid asked for by itself.
  const int pages = static_cast<int>(asked("/api/public/photos").size());
  // A view of the grid's own cards, used only before the scrolling below, since further pages may
  // move them.
  const std::span<const FeedCard> cards = grid.cards();
  // Every page so far was full, which is what allows one page to be taken off as exactly 20 cards.
  ASSERT_EQ(cards.size(), static_cast<std::size_t>(pages) * Feed::pageSize(Feed::Mode::recent));
  // One page fewer still left the strip near; these pages do not.
  const double height = grid.viewport()->height();
  EXPECT_TRUE(nearAtTop(cards.first(cards.size() - 20), width, height));
  EXPECT_FALSE(nearAtTop(cards, width, height));
  EXPECT_EQ(grid.footer(), Footer::sentinel);
  EXPECT_EQ(grid.verticalScrollBar()->value(), 0);

  // Scrolling down asks for more, page by page, until the feed ends.
  scrollTo(grid.verticalScrollBar()->maximum());
  // The scroll starts the load at once, before any event has been processed.
  EXPECT_TRUE(grid.busy());
  ASSERT_TRUE(settle());
  EXPECT_GT(asked("/api/public/photos").size(), static_cast<std::size_t>(pages));
  loadWholeSquare();
  // The seeded square lists a tenth more cards than its photos: 100 + 10 = 110.
  const std::size_t all = squarePhotos + squarePhotos / 10;
  EXPECT_EQ(grid.cards().size(), all);
  EXPECT_EQ(grid.footer(), Footer::none);
  const std::size_t asks = asked("/api/public/photos").size();
  // Going to the top first makes the second scroll a real move, so the paging strip is truly
  // reached again. The feed has ended, and no request may follow.
  scrollTo(0);
  scrollTo(grid.verticalScrollBar()->maximum());
  EXPECT_FALSE(grid.busy());
  EXPECT_EQ(asked("/api/public/photos").size(), asks);
  // Rounds up: (110 + 19) / 20 = 6, which is five full pages and one of 10.
  EXPECT_EQ(asks, (all + 19) / 20);
}

TEST_F(SquareGridTest, AWiderWallKeepsTheTopCardInPlaceAndOnlyWholePointWidthsRebuild) {
  FeedGridView& grid = show(Feed::Mode::recent);
  ASSERT_TRUE(settle());
  // With the whole square loaded, scrolling cannot bring in cards, so any change in the wall comes
  // from its width.
  loadWholeSquare();
  contentWidth(1000);
  ASSERT_EQ(grid.masonry().width(), 1000);
  // nextY has one entry per column, so 4 columns here and 5 at 1366 show that the cards really are
  // dealt out anew.
  ASSERT_EQ(grid.masonry().nextY().size(), 4U);

  // At the very top a rebuild does not scroll.
  scrollTo(0);
  contentWidth(1100);
  EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
  EXPECT_FALSE(grid.reflowAnchor());
  contentWidth(1000);

  // 1000 points into the wall: the card nearest the viewport's top stays where it was.
  scrollTo(FeedGridView::edgeMargin + 1000);
  // The band is in the wall's own coordinates. With edgeMargin scrolled away, the viewport starts
  // at 1000 there.
  const auto hits = grid.masonry().itemsIn(1000, 1000 + grid.viewport()->height());
  ASSERT_FALSE(hits.empty());
  // The distance counts in both directions, so a card that begins just above the edge can be
  // nearer than one that begins below it.
  const auto nearest = std::ranges::min_element(hits, {}, [](const SquareMasonry::Item& item) {
    return std::abs(item.image.y - 1000);
  });
  // Taken before the resize. The card's place in the wall will change, and the scroll position has
  // to make up for it.
  const double before = topInViewport(nearest->id);
  const int reflows = grid.reflows();
  contentWidth(1366);
  EXPECT_EQ(grid.reflows(), reflows + 1);
  EXPECT_EQ(grid.masonry().nextY().size(), 5U);
  ASSERT_TRUE(grid.reflowAnchor());
  // Scroll positions are whole numbers while the layout is fractional, so up to 1 of difference is
  // allowed.
  EXPECT_NEAR(topInViewport(nearest->id), before, 1.0);

  // Fractions of a point and heights alone rebuild nothing.
  grid.wallResized(1366.2, QRectF(0, 0, 1366, 800));
  // The fraction is dropped and not rounded: 1366.8 still counts as 1366, the width already laid
  // out.
  grid.wallResized(1366.8, QRectF(0, 0, 1366, 800));
  grid.resize(grid.width(), grid.height() - 100);
  // Delivers what the change of height may have queued, so a needless rebuild would be counted by
  // now.
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.reflows(), reflows + 1);
  EXPECT_EQ(grid.masonry().width(), 1366);
}

TEST_F(FeedGridViewTest, OpeningAPhotoHandsTheViewerTheSinglesAndAMemoryNone) {
  // Six records, with the memory in second place, so that a card's index and its position among
  // the single photos differ from there on.
  const std::string body =
      R"({"photos":[{"id":"p1","type":"photo","title":"一","url":"/api/files/1.jpg"},)"
      R"({"id":"memory-m1","type":"memory","title":"回忆","photoCount":3},)"
      R"({"id":"p2","type":"photo","title":"二","url":"/api/files/2.jpg"},)"
      R"({"id":"p3","type":"photo","title":"三","url":"/api/files/3.jpg"},)"
      R"({"id":"p4","type":"photo","title":"四","url":"/api/files/4.jpg"},)"
      R"({"id":"p5","type":"photo","title":"五","url":"/api/files/5.jpg"}],)"
      R"("pagination":{"hasMore":false,"nextCursor":null}})";
  answer("/api/public/photos", 1, body);
  FeedGridView& grid = show(Feed::Mode::recent);
  ASSERT_TRUE(settle());
  ASSERT_EQ(grid.cards().size(), 6U);
  // Pictures load on their own; the viewer's photos must not.
  const auto calls = [&] {
    // Image downloads may come in at any time, so they are left out; the remaining count moves
    // only for requests about photos.
    return std::ranges::count_if(journal(), [](const auto& entry) {
      return !entry.target.starts_with("/api/files/");
    });
  };
  const auto requests = calls();
  // The third single is the fourth card.
  const QPointF spot = grid.wall()->postRect(3).center();
  support::click(grid.wall(), spot.toPoint());
  ASSERT_EQ(viewed_.size(), 1U);
  EXPECT_EQ(viewed_[0].card.id(), "p3");
  ASSERT_EQ(viewed_[0].gallery.singles.size(), 5U);
  // Positions count single photos only: p1, p2, p3 gives 2, although p3 is the card at index 3.
  EXPECT_EQ(viewed_[0].gallery.initialPosition, 2);
  EXPECT_EQ(viewed_[0].gallery.singles[2].id(), "p3");
  // The viewer is handed the address of the grid's own previews, not a copy.
  EXPECT_EQ(viewed_[0].previews, &grid.previews());
  EXPECT_EQ(calls(), requests);

  grid.open(grid.cards()[1]);
  ASSERT_EQ(viewed_.size(), 2U);
  // A memory is no single photo, so the selection equals a default one, with nothing to page
  // through.
  EXPECT_EQ(viewed_[1].gallery, pelorin::GallerySelection{});

  // Closing without a change keeps the grid; after a change it asks for a rebuild.
  viewed_[1].closed();
  // Gives a refresh queued by closing the chance to run before its absence is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(refreshes_, 0);
  // The change is reported before the close. The order matters because closing is the moment when
  // a rebuild is asked for.
  viewed_[0].changed();
  viewed_[0].closed();
  EXPECT_TRUE(waitUntil([&] { return refreshes_ == 1; }));
}

// Three private photos around a published one, so both kinds of tile are in one listing and picks
// need not be neighbours.
class PhotosGridTest : public FeedGridViewTest {
public:
  PhotosGridTest() {
    ownPhotos_ = {{"私密一", false}, {"公开", true}, {"私密二", false}, {"私密三", false}};
  }

  // Tiles are found by title, so the tests do not depend on the order in which the listing returns
  // the photos.
  std::optional<std::size_t> indexOf(const std::string& title) const {
    for (std::size_t at = 0; at < grid_->cards().size(); ++at) {
      if (grid_->cards()[at].title() == title) {
        return at;
      }
    }
    return std::nullopt;
  }

  void check(const std::string& title) {
    const auto at = indexOf(title);
    // Stops before an absent index is used. The click then goes to the check's own rectangle, in
    // viewport coordinates, since the middle of the tile would open the photo.
    ASSERT_TRUE(at) << title;
    support::click(grid_->viewport(), grid_->checkRect(*at).center().toPoint());
  }
};

TEST_F(PhotosGridTest, PickedPrivatePhotosGatherInTheBarAndPublishThenRefresh) {
  signedIn();
  FeedGridView& grid = show(Feed::Mode::photos);
  ASSERT_TRUE(settle());
  ASSERT_EQ(grid.cards().size(), 4U);
  // A published photo has nothing left to publish and so offers no check.
  EXPECT_FALSE(grid.hasCheck(*indexOf("公开")));
  EXPECT_TRUE(grid.hasCheck(*indexOf("私密一")));
  EXPECT_FALSE(grid.selectionBar()->isVisible());

  check("私密一");
  check("私密三");
  EXPECT_TRUE(grid.selectionBar()->isVisible());
  EXPECT_EQ(grid.selectionLabel()->text(), QStringLiteral("已选 2 张"));
  support::click(grid.clearSelectionButton(), grid.clearSelectionButton()->rect().center());
  EXPECT_TRUE(grid.selected().empty());
  EXPECT_FALSE(grid.selectionBar()->isVisible());

  // A click elsewhere on a tile opens it instead.
  const std::size_t publicTile = *indexOf("公开");
  // The centre of the image lies outside any check, and this tile has none, so the click opens the
  // photo and leaves the selection empty.
  support::click(grid.viewport(), grid.tileImageRect(publicTile).center().toPoint());
  ASSERT_EQ(viewed_.size(), 1U);
  EXPECT_EQ(viewed_[0].card.title(), "公开");
  EXPECT_TRUE(grid.selected().empty());

  // Reviewing and closing without publishing keeps pages, scroll position and selection.
  check("私密二");
  // Remembered so that closing the sheet can be shown to send no request.
  const int requests = grid.requests();
  support::click(grid.publishButton(), grid.publishButton()->rect().center());
  // The sheet may appear only after events have run. The pointer is tested first because it is
  // null until then.
  ASSERT_TRUE(waitUntil([&] { return grid.publishSheet() && grid.publishSheet()->isVisible(); }));
  EXPECT_EQ(grid.publishSheet()->cards().size(), 1U);
  grid.publishSheet()->reject();
  ASSERT_TRUE(waitUntil([&] { return grid.publishSheet() == nullptr; }));
  EXPECT_EQ(refreshes_, 0);
  EXPECT_EQ(grid.selected().size(), 1U);
  // The same count as before the sheet opened, so the pages on screen were kept and not fetched
  // again.
  EXPECT_EQ(grid.requests(), requests);
  EXPECT_EQ(grid.cards().size(), 4U);

  // Publishing: the sheet closes itself once done, and the grid asks for a rebuild.
  check("私密三");
  support::click(grid.publishButton(), grid.publishButton()->rect().center());
  ASSERT_TRUE(waitUntil([&] { return grid.publishSheet() && grid.publishSheet()->isVisible(); }));
  // 私密二 is still selected from the cancelled attempt, so picking 私密三 makes two.
  ASSERT_EQ(grid.publishSheet()->cards().size(), 2U);
  // The sheet lists photos in the grid's order, not in the order of picking, so its first is the
  // one with the smaller index.
  EXPECT_EQ(grid.publishSheet()->cards()[0].title(), grid.cards()[std::min(
      *indexOf("私密二"), *indexOf("私密三"))].title());
  grid.publishSheet()->publishButton()->click();
  ASSERT_TRUE(waitUntil([&] { return refreshes_ == 1; }));
  EXPECT_TRUE(grid.dirty());
}

TEST_F(FeedGridViewTest, SemanticSearchAsksTheSemanticListingAndAnEmptyQueryThePlainOne) {
  signedIn();
  show(Feed::Mode::photos, "雪山", true);
  ASSERT_TRUE(settle());
  // The flag stays true and only the query is empty, so the plain listing below follows from the
  // query alone. The grid is replaced, but the journal keeps both requests.
  show(Feed::Mode::photos, "", true);
  ASSERT_TRUE(settle());
  const auto pages = asked("/api/photos");
  ASSERT_EQ(pages.size(), 2U);
  // Only the start is compared, which leaves the encoding of the query out of this check.
  EXPECT_TRUE(pages[0].starts_with("/api/photos/semantic-search?limit=36&page=1&q=")) << pages[0];
  EXPECT_EQ(pages[1], "/api/photos?limit=36&page=1");
}

} // namespace
