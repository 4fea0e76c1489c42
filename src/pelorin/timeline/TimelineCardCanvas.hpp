#pragma once

// Paints the cards of the memory timeline, one per TimelineItem, without a widget per card: the
// list paints every row through one of these, and TimelineCardView shows a single card.
//
// A card of width w is exactly w wide and as tall as its collage. On the left a text column s =
// max(round(0.2 w), 132) wide, trailing aligned with 16 points inside its trailing edge: the
// title (two lines at most), the date or "日期未知", the place, the organization, the photo count
// with the visibility badge, "智能分组" for automatic groups and otherwise the caption (three
// lines at most). Long texts are clipped to the card, so they never run into the connector below
// it or the next card. Over the column's trailing edge stands the timeline marker: a faint line
// the column's height and an accent dot near its top (hollow, in the canvas colour, for
// automatic groups). 24 points to the right, the 16 : 9 collage of up to 20 tiles
// (TimelineMosaic), each the photo's small picture filling its frame over a dark grey, clipped to
// corner radius 8, with "+N" on the last tile for the photos not shown; without tiles a
// placeholder ("暂无预览" or "暂无照片"). While the pointer is over a card its collage is ringed
// white, fading in and out over 0.12 s (at once under reduced motion).
//
// Pictures come from the page's cache through RemoteImageCells, held only for the cards on
// screen (setVisible): while a card is on screen its tiles keep the pictures they loaded, however
// the cache evicts. Text columns are laid out once per card and width.
//
// GUI thread only.

#include "pelorin/cloud/TimelineRecord.hpp"
#include "pelorin/timeline/TimelineMosaic.hpp"

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QPainter;

namespace pelorin {

class Account;
class FeedPreviews;
class HoverHighlight;
class RemoteImageCells;

class TimelineCardCanvas : public QObject {
  Q_OBJECT

public:
  static constexpr double sideFraction = 0.2;
  static constexpr double minSide = 132;
  // Between the text column and the collage.
  static constexpr double spacing = 24;
  static constexpr double columnInset = 16;
  static constexpr double cornerRadius = 8;

  // Where a card of a given width puts its parts, in card coordinates.
  struct Geometry {
    double width = 0;
    // The text column's width.
    double side = 0;
    QSizeF collage;

    double height() const { return collage.height(); }
    QRectF column() const { return {0, 0, side, height()}; }
    QRectF collageRect() const { return {QPointF(side + spacing, 0), collage}; }
    bool operator==(const Geometry&) const = default;
  };
  static Geometry geometry(double width);

  // The photos a card counts: its memory's count, or its tiles when they are more.
  static std::int64_t photoCount(const TimelineItem& item);
  // The date line: the date as "2024.03.05" in `zone` (the system's when none), or "日期未知".
  static QString dateText(const TimelineItem& item,
                          const std::optional<QTimeZone>& zone = std::nullopt);
  // The name assistive technology reads: title, date ("2024年3月5日"), place, organization,
  // "N 张照片", the visibility's title and "智能分组", those present joined by "，".
  static QString accessibleName(const TimelineItem& item,
                                const std::optional<QTimeZone>& zone = std::nullopt);
  // The badge text on the last tile, "+N", when at least two tiles are laid out and the card
  // counts more photos than that.
  static std::optional<QString> overflow(std::int64_t count, std::size_t laidOut);

  TimelineCardCanvas(Account& account, FeedPreviews& previews, QObject* parent = nullptr);
  ~TimelineCardCanvas() override;

  // The cards. A list that extends the one shown (the same items first) keeps their pictures,
  // layouts and hover; any other replaces everything.
  void setItems(std::span<const TimelineItem> items);
  const std::vector<TimelineItem>& items() const { return items_; }
  // The width of every card.
  void setWidth(double width);
  const Geometry& geometry() const { return geometry_; }

  // The cards on screen, [first, end): only their tiles hold pictures.
  void setVisible(int first, int end);

  // The collage frames of a card, in card coordinates (none for an unknown index).
  TimelineMosaic::Frames frames(int index) const;
  // Where the "+N" badge of a card stands, in card coordinates; empty without one.
  QRectF badgeRect(int index) const;
  // The marker's dot, in card coordinates.
  QRectF dotRect() const;
  // The timeline's 1-point line centred on x, from `top` down `height`, its left edge on a
  // device pixel so that it stays sharp; the list's connectors between cards use it too.
  static QRectF timelineLine(double x, double top, double height, qreal ratio);

  // What a card's text column shows, top to bottom, line by line (the photo count in its place).
  std::vector<QString> texts(int index);
  // The text under the collage's placeholder: "暂无预览" when the card counts photos, else
  // "暂无照片".
  static QString placeholderText(const TimelineItem& item);

  // The card under the pointer (none: no card).
  void setHovered(std::optional<int> index);
  std::optional<int> hovered() const { return hovered_; }
  // How visible a card's hover ring is, 0 to 1.
  double hoverLevel(int index) const;

  // Paints card `index` with its top-left corner at `origin`, at `ratio` device pixels per pixel.
  void paint(QPainter& painter, int index, QPointF origin, qreal ratio);
  // The tooltip at a point of a card (card coordinates): the whole title, place, organization
  // or caption under it, with the area it covers.
  std::optional<std::pair<QString, QRectF>> toolTip(int index, QPointF point);

  RemoteImageCells& cells() const { return *cells_; }

Q_SIGNALS:
  // A card draws differently now (a picture arrived, the hover ring faded); repaint it.
  void cardChanged(int index);

private:
  struct Column;
  // The "+N" badge of a card: where it stands, its font and text.
  struct Badge {
    QRectF rect;
    QFont font;
    QString text;
  };

  bool valid(int index) const;
  const Column& column(int index);
  // The card and tile of a picture cell.
  std::pair<int, int> cellOwner(int cell) const;
  std::optional<Badge> badge(int index, const TimelineMosaic::Frames& laid) const;
  void paintCollage(QPainter& painter, int index, const QRectF& area, qreal ratio);
  void paintPlaceholder(QPainter& painter, int index, const QRectF& area);
  void paintBadge(QPainter& painter, const Badge& badge);
  void paintColumn(QPainter& painter, int index, QPointF origin);

  std::unique_ptr<RemoteImageCells> cells_;
  std::vector<TimelineItem> items_;
  // The first picture cell of each card, and one past the last card's.
  std::vector<int> firstCell_;
  Geometry geometry_;
  std::map<int, Column> columns_;
  std::map<int, std::unique_ptr<HoverHighlight>> fades_;
  std::optional<int> hovered_;
  std::pair<int, int> visible_{0, 0};
};

} // namespace pelorin
