#pragma once

// The scrolling body of every cloud browsing view: one scroll area (vertical bar always shown;
// margins of 20 points left and right, 16 top and bottom) over one paged listing. The public
// square (`recent`, `random`) shows its cards on the masonry wall (SquareWallCanvas), the cloud
// memories and photos (`cloud`, `photos`) as a painted grid of tiles (FeedTileLayout); under the
// cards a footer of real widgets: a progress indicator while a page loads, the failure with
// "重试", "加载更多" (memories, photos), the square's invisible paging strip, or the empty state.
//
// The grid never starts over: its inputs are fixed and its owner builds a new one to reload
// (a sheet that changed something makes it call `refresh` once that sheet closes). The first
// page loads when the grid is first shown; hiding it cancels the page in flight, which then
// loads again when it is shown again; destroying it cancels the load and every picture.
//
// In `photos` mode private cards carry a check mark; the picked ones gather in a bar along the
// bottom ("已选 N 张", "取消选择", "检查并发布…", which opens PublishSelectionSheet). A click on a
// card opens it through the viewer hook (the story viewer plugs in there).
//
// GUI thread only.

#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/kit/KeyedTask.hpp"
#include "pelorin/square/FeedTileLayout.hpp"
#include "pelorin/square/SquareMasonry.hpp"
#include "pelorin/widgets/PagingFooter.hpp"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace pelorin {

class Account;
class FeedPreviews;
class PublishSelectionSheet;
class RemoteImageCells;
class SquareWallCanvas;

// The single-photo cards a story viewer steps through and where it starts.
struct GallerySelection {
  std::vector<FeedCard> singles;
  int initialPosition = 0;
  bool operator==(const GallerySelection&) const = default;
};

class FeedGridView : public QAbstractScrollArea {
  Q_OBJECT

public:
  static constexpr int sideMargin = 20;
  static constexpr int edgeMargin = 16;
  // Between the cards and the footer.
  static constexpr int footerSpacing = 8;
  static constexpr int progressHeight = PagingFooter::progressHeight;
  static constexpr int sentinelHeight = 36;
  // The square asks for its next page once the viewport's bottom is this many viewport heights
  // (plus the wall's unfilled height) above the paging strip.
  static constexpr double sentinelReach = 0.55;

  // What the footer shows, first match.
  enum class Footer { progress, failure, loadMore, sentinel, empty, none };

  // A card to show in the story viewer: the card, the single photos to step through, the
  // grid's pictures, `changed` to call when the viewer saved a change and `closed` when it goes.
  struct Viewing {
    FeedCard card;
    GallerySelection gallery;
    FeedPreviews* previews = nullptr;
    std::function<void()> changed;
    std::function<void()> closed;
  };
  using Viewer = std::function<void(const Viewing&)>;

  FeedGridView(Account& account, Feed::Mode mode, std::string query, std::string visibility,
               bool semantic, std::function<void()> refresh, QWidget* parent = nullptr);
  ~FeedGridView() override;

  // Where opened cards go. Without one a card opens nowhere.
  void setViewer(Viewer viewer) { viewer_ = std::move(viewer); }

  // The feed a grid with these inputs starts from (a new square seed each time).
  static Feed freshFeed(Feed::Mode mode, const std::string& query, const std::string& visibility,
                        bool semantic);
  // The viewer's gallery for `opened` among `cards`.
  static GallerySelection galleryFor(std::span<const FeedCard> cards, const FeedCard& opened);
  // Whether the square's paging strip is near: the viewport's rectangle in the strip's
  // coordinates (bottom and height) against the wall's unfilled height.
  static bool sentinelNear(double unfilled, double visibleBottom, double visibleHeight);

  Feed::Mode mode() const { return mode_; }
  bool square() const { return !Feed::authenticated(mode_); }
  const std::optional<Feed>& feed() const { return state_; }
  std::span<const FeedCard> cards() const;
  bool busy() const { return busy_; }
  const std::optional<QString>& failure() const { return failure_; }
  int requests() const { return page_; }
  bool dirty() const { return dirty_; }
  const std::set<std::string>& selected() const { return selected_; }
  Footer footer() const;
  FeedPreviews& previews() const { return *previews_; }
  const SquareMasonry& masonry() const { return masonry_; }
  std::optional<double> reflowAnchor() const { return reflowAnchor_; }
  // How many times the wall was laid out anew for a width.
  int reflows() const { return reflows_; }
  const FeedTileLayout& tiles() const { return tiles_; }

  // Takes a feed loaded elsewhere as if its page had just arrived: a grid whose owner already
  // holds the listing (and the benchmarks, which give it thousands of cards at once).
  void adopt(Feed feed);
  // Asks for the next page ("重试", "加载更多", the paging strip): ignored while busy or at the
  // end of the feed.
  void requestNextPage();
  // The wall reports its width and visible rectangle (wall coordinates): the layout is rebuilt
  // for the whole-point width when it differs, keeping the card nearest the top in place.
  void wallResized(double width, const QRectF& visible);
  // Opens a card in the viewer.
  void open(const FeedCard& card);
  void toggleSelected(const std::string& id);
  void clearSelection();
  // Opens the publish sheet with the picked cards still in the feed, in feed order.
  void reviewSelection();

  // The widgets, for tests and the window's key handling.
  SquareWallCanvas* wall() const { return wall_; }
  QWidget* footerWidget() const;
  PagingFooter::Part footerPart() const;
  QPushButton* retryButton() const { return paging_->retryButton(); }
  QPushButton* loadMoreButton() const { return paging_->loadMoreButton(); }
  QLabel* failureLabel() const { return paging_->failureLabel(); }
  QWidget* emptyState() const { return paging_->emptyState(); }
  QWidget* selectionBar() const { return bar_; }
  QLabel* selectionLabel() const { return barText_; }
  QPushButton* clearSelectionButton() const { return clear_; }
  QPushButton* publishButton() const { return publish_; }
  // The publish sheet while it is open.
  PublishSelectionSheet* publishSheet() const;
  RemoteImageCells& tileCells() const { return *cells_; }

  // Tiles and their parts in viewport coordinates (empty outside the tile grid).
  QRectF tileRect(std::size_t index) const;
  QRectF tileImageRect(std::size_t index) const;
  QRectF checkRect(std::size_t index) const;
  bool hasCheck(std::size_t index) const;
  // The tiles meeting the viewport: [first, end).
  std::pair<std::size_t, std::size_t> visibleTiles() const;
  // The paging strip's top in viewport coordinates (the square only).
  double sentinelTop() const;

protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  // Loads the page asked for, when one is wanted.
  void load();
  void loaded(Feed feed);
  void failedToLoad(const std::exception_ptr& failure);
  // Scroll range, wall and footer positions, kept pictures and the paging check follow the
  // content.
  void relayout();
  void placeFooter();
  void checkSentinel();
  void rebuildTiles();
  void updateBar();
  int contentWidth() const;
  int cardsHeight() const;
  int footerHeight() const;
  void paintTile(QPainter& painter, std::size_t index, qreal ratio);
  void viewerClosed();

  Account& account_;
  const Feed::Mode mode_;
  const std::string query_;
  const std::string visibility_;
  const bool semantic_;
  const std::function<void()> refresh_;
  Viewer viewer_;

  bool dirty_ = false;
  std::set<std::string> selected_;
  std::optional<Feed> state_;
  int page_ = 0;
  bool busy_ = true;
  std::optional<QString> failure_;
  std::unique_ptr<FeedPreviews> previews_;
  SquareMasonry masonry_;
  std::optional<double> reflowAnchor_;
  std::optional<std::pair<double, QRectF>> lastReport_;
  int reflows_ = 0;
  // The wall's unfilled height when the footer was last placed.
  double unfilled_ = 0;
  bool wasNear_ = false;
  FeedTileLayout tiles_;
  // The content width the tiles were laid out for.
  int tilesWidth_ = -1;
  std::optional<std::size_t> pressed_;
  bool pressedCheck_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  KeyedTask<int, Feed> load_;
  std::unique_ptr<RemoteImageCells> cells_;
  SquareWallCanvas* wall_ = nullptr;
  std::unique_ptr<PagingFooter> paging_;
  QWidget* bar_ = nullptr;
  QLabel* barText_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* publish_ = nullptr;
  QPointer<PublishSelectionSheet> sheet_;
};

} // namespace pelorin
