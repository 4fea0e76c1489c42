#pragma once

// The public square's masonry wall: one widget as tall as the layout (at least 1 point), meant
// to sit inside the feed grid's scroll area, that paints its posts itself: no widget per post.
//
// Only the posts of the layout's items meeting the wall's window (WallWindow, from the visible
// rectangle of the enclosing scroll area in the wall's coordinates, 0 to 1350 without one) are
// built: a built post has its picture controller (small, from the page's cache, through
// RemoteImageCells), its hover and copied state and its fade. A post leaving the window is
// dropped with all of that; it comes back unhovered. Only built posts meeting the exposed area
// are painted.
//
// A post: the image area in a grey of white level 0.075 with the cover fitted and centred,
// clipped to corner radius 6; a memory's count badge at the bottom right; while hovered the open
// hint at the top right (8 in, or 42 with a public link) and the copy button in the corner,
// fading in and out over 0.12 s (at once under reduced motion); under the image the title (25
// points) and the byline (18 points), each on one line, elided, with the whole text as tooltip.
//
// Input: the post under the pointer is hovered; leaving it clears hovered and copied. A click
// opens the card (open); on the copy button of the hovered post it copies the public link
// instead: the clipboard is cleared and given the link as "text/plain" only, and the post shows
// the check mark and "已复制" until the hover ends. The link is never opened. The context menu
// offers "查看大图" (a photo) or "打开回忆" (a memory), then "复制公开链接" with a link.
// Assistive technology sees the built posts as buttons named by their titles whose press opens
// the card, each with its copy button "复制公开链接" when it has a link.
//
// An item whose index is not valid for the card list is never built. GUI thread only.

#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/square/SquareMasonry.hpp"
#include "pelorin/square/WallWindow.hpp"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QAbstractScrollArea;
class QMenu;
class QPainter;

namespace pelorin {

class Account;
class FeedPreviews;
class HoverHighlight;
class RemoteImageCells;

class SquareWallCanvas : public QWidget {
  Q_OBJECT

public:
  static constexpr double cornerRadius = 6;
  static constexpr double controlSide = 28;
  static constexpr double controlInset = 8;
  static constexpr double hintInsetWithLink = 42;
  static constexpr double badgeInset = 8;

  SquareWallCanvas(Account& account, FeedPreviews& previews, QWidget* parent = nullptr);
  ~SquareWallCanvas() override;

  // The layout and the card list it was placed from. Cards already held are not copied again
  // when the list extends the one shown (or is the same), and they keep their pictures; when
  // the layout also extends the one shown (the same width, more cards at the end), the built
  // posts keep their state too.
  void setContent(SquareMasonry layout, std::span<const FeedCard> cards);
  const SquareMasonry& layout() const { return layout_; }
  const std::vector<FeedCard>& cards() const { return cards_; }

  // The visible rectangle of the enclosing scroll area in wall coordinates; none outside one.
  std::optional<QRectF> visibleRect() const;
  WallWindow window() const { return window_; }
  // The built posts' card indices, in layout order.
  std::vector<int> builtPosts() const;
  // How many posts have been built since the wall was made.
  std::size_t postsMade() const { return postsMade_; }

  // Where a post and its parts are, in wall coordinates (empty for an unknown index).
  QRectF postRect(int index) const;
  QRectF imageRect(int index) const;
  QRectF openHintRect(int index) const;
  QRectF copyButtonRect(int index) const;
  QRectF badgeRect(int index) const;
  // A memory's count badge: where it sits in an image area, and drawing it there. The tile grid
  // of the cloud gallery shows the same badge.
  static QRectF badgeIn(const QRectF& image, std::int64_t count);
  static void paintBadge(QPainter& painter, const QRectF& badge, std::int64_t count);
  // The built post under a wall point.
  std::optional<int> postAt(QPointF point) const;

  std::optional<int> hovered() const { return hovered_; }
  bool copied(int index) const;
  // How visible a post's hover controls are, 0 to 1.
  double controlsLevel(int index) const;
  // The copy button's tooltip: "已复制" while copied, else "复制公开链接".
  QString copyTip(int index) const;

  // Copies a card's public link to the clipboard (see the header comment).
  void copyLink(int index);
  // The context menu of a card; the caller owns it.
  QMenu* contextMenu(int index);

  RemoteImageCells& cells() const { return *cells_; }

  QSize sizeHint() const override;

Q_SIGNALS:
  // A post was opened.
  void open(const pelorin::FeedCard& card);
  // The wall's whole-point width differs from the layout's: the feed grid rebuilds the layout
  // for `width`, keeping `visible` (wall coordinates; empty without a scroll area) in place.
  void widthChanged(double width, const QRectF& visible);

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  struct Post;

  // Finds the enclosing scroll area and follows its scrolling.
  void attach();
  // Recomputes the window from the visible rectangle; builds and drops posts when it moved.
  void follow();
  // Builds the posts of the window's items, drops the others.
  void build();
  void setHovered(std::optional<int> index);
  std::optional<SquareMasonry::Item> item(int index) const;
  Post* post(int index) const;
  void paintPost(QPainter& painter, const SquareMasonry::Item& item, const Post& post, qreal ratio);
  void reportWidth();

  Account& account_;
  FeedPreviews& previews_;
  std::unique_ptr<RemoteImageCells> cells_;
  SquareMasonry layout_;
  std::vector<FeedCard> cards_;
  WallWindow window_;
  std::map<int, std::unique_ptr<Post>> posts_;
  std::size_t postsMade_ = 0;
  std::optional<int> hovered_;
  // The press that may become a click: the post and whether it hit its copy button.
  std::optional<std::pair<int, bool>> pressed_;
  QPointer<QAbstractScrollArea> scrollArea_;
  std::optional<std::pair<double, QRectF>> reported_;
  std::vector<SquareMasonry::Item> found_;
};

} // namespace pelorin
