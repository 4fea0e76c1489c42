/*
 * Lays out and paints the cards of a timeline, each a right-aligned text column, a vertical line
 * with a dot and a collage of image tiles, and answers for their tooltips and accessible names.
 * The tiles of all cards form one run of image cells, with firstCell_ mapping between card and
 * cell. Text columns are laid out on first use and cached until the items are replaced, the width
 * changes or the card leaves the visible range. Layout is in card coordinates, which painting
 * shifts to the card's origin. Image and hover changes come back as cardChanged with the card's
 * index.
 */
#include "pelorin/timeline/TimelineCardCanvas.hpp"

#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/tools/TextFit.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"
#include "pelorin/widgets/MemoryPhotoCount.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace pelorin {

namespace {

constexpr double tileGrey = 0.15;
constexpr double ringAlpha = 0.44;
constexpr double lineAlpha = 0.14;
constexpr double dotSide = 8;
constexpr double dotTop = 6;
// The ring's stroke is drawn inside the dot's square, so it does not add to dotSide.
constexpr double dotRing = 2;
constexpr double blockSpacing = 8;
constexpr double entrySpacing = 4;
// Added to blockSpacing, so a caption starts 8 + 4 = 12 points below the count.
constexpr double captionAbove = 4;
constexpr double labelSpacing = 5;
constexpr double badgePadding = 4;
constexpr double badgeRadius = 4;
constexpr double badgeAlpha = 0.70;
// The smallest badge text as a fraction of the metadata font's pixel size.
constexpr double badgeShrink = 0.7;
// Tiles narrower than this keep the badge 4 points from their edges instead of 8.
constexpr double narrowTile = 64;
constexpr double placeholderSymbol = 26;

QColor grey(double level) {
  return QColor::fromRgbF(float(level), float(level), float(level));
}

QColor white(double alpha) {
  return QColor::fromRgbF(1, 1, 1, float(alpha));
}

// One line for a text that may hold line breaks.
QString oneLine(const std::string& text) {
  // Each break becomes one space and the length stays the same, so "\r\n" turns into two spaces.
  QString line = QString::fromStdString(text);
  for (QChar& character : line) {
    if (character == QLatin1Char('\n') || character == QLatin1Char('\r') ||
        character == QChar::LineSeparator || character == QChar::ParagraphSeparator) {
      character = QLatin1Char(' ');
    }
  }
  return line;
}

// Rounds down to a whole pixel size and holds it at 1 or more, since QFont takes only positive
// pixel sizes.
QFont badgeFont(double pixels) {
  QFont font = GalleryStyle::metadata();
  font.setPixelSize(std::max(1, static_cast<int>(std::floor(pixels))));
  return font;
}

// "2024.03.05" as "2024年3月5日".
QString spokenDate(const std::string& label) {
  // For "2024.03.05" the dots are at 4 and 7. Without a first dot, npos + 1 wraps to 0 and the
  // second search also finds nothing, so the check below covers both and returns an empty string.
  const auto first = label.find('.');
  const auto second = label.find('.', first + 1);
  if (first == std::string::npos || second == std::string::npos) {
    return {};
  }
  int month = 0;
  int day = 0;
  // Reading as numbers drops the leading zeros: "03" gives 3. A part that is no number leaves its
  // 0 in place.
  std::from_chars(label.data() + first + 1, label.data() + second, month);
  std::from_chars(label.data() + second + 1, label.data() + label.size(), day);
  return QString::fromStdString(label.substr(0, first)) + QStringLiteral("年") +
         QString::number(month) + QStringLiteral("月") + QString::number(day) +
         QStringLiteral("日");
}

} // namespace

// A card's text column laid out for one width: each line placed with its trailing edge at the
// column's inner edge, the symbols beside their labels, and the areas that show tooltips.
struct TimelineCardCanvas::Column {
  // `at` is the top left corner of the text, not its baseline, because drawStaticText places text
  // by its top left.
  struct Line {
    QPointF at;
    QStaticText text;
    QFont font;
    QColor colour;
  };
  struct Mark {
    QRectF rect;
    Symbol symbol;
  };
  std::vector<Line> lines;
  std::vector<Mark> marks;
  // The left edge and vertical middle of the photo count, which is painted by MemoryPhotoCount and
  // so is not among the lines.
  QPointF count;
  // Areas in card coordinates, each with its full text, which the line itself may show cut short.
  std::vector<std::pair<QRectF, QString>> tips;
};

// The side column takes its fraction of the width but never less than minSide, and the collage
// gets the rest at 16:9: 640 points left over give a height of 360. A width too small for both
// gives an empty collage, not a negative one.
TimelineCardCanvas::Geometry TimelineCardCanvas::geometry(double width) {
  Geometry geometry;
  geometry.width = width;
  geometry.side = std::max(std::round(width * sideFraction), minSide);
  const double rest = width - geometry.side - spacing;
  geometry.collage = QSizeF(std::max(rest, 0.0), std::max(std::round(rest * 9 / 16), 0.0));
  return geometry;
}

// Takes the larger of the stated count and the tiles at hand, so a card with 5 tiles and a stated
// count of 3, or none, says 5.
std::int64_t TimelineCardCanvas::photoCount(const TimelineItem& item) {
  const auto tiles = static_cast<std::int64_t>(item.tiles().size());
  return std::max(item.card().count().value_or(0), tiles);
}

QString TimelineCardCanvas::dateText(const TimelineItem& item,
                                     const std::optional<QTimeZone>& zone) {
  if (!item.date()) {
    return QStringLiteral("日期未知");
  }
  return QString::fromStdString(FeedCard::dateLabel(*item.date(), zone));
}

// Joins the parts that have text, so a missing one leaves no stray separator. An undated item
// leaves the date out here, while dateText says that it is unknown.
QString TimelineCardCanvas::accessibleName(const TimelineItem& item,
                                           const std::optional<QTimeZone>& zone) {
  QStringList parts;
  const auto add = [&parts](const QString& part) {
    if (!part.isEmpty()) {
      parts.push_back(part);
    }
  };
  add(QString::fromStdString(item.card().title()));
  if (item.date()) {
    add(spokenDate(FeedCard::dateLabel(*item.date(), zone)));
  }
  add(QString::fromStdString(item.location()));
  add(QString::fromStdString(item.organization().value_or(std::string())));
  add(MemoryPhotoCount::text(photoCount(item)));
  if (const auto icon = VisibilityIcon::make(item.card().visibility())) {
    add(icon->title);
  }
  if (item.automatic()) {
    add(QStringLiteral("智能分组"));
  }
  return parts.join(QStringLiteral("，"));
}

// The count beyond the tiles laid out: 12 photos with 5 tiles give "+7". There is none when fewer
// than two tiles are laid out or when the tiles already cover the count.
std::optional<QString> TimelineCardCanvas::overflow(std::int64_t count, std::size_t laidOut) {
  const auto shown = static_cast<std::int64_t>(laidOut);
  if (laidOut < 2 || count <= shown) {
    return std::nullopt;
  }
  return QStringLiteral("+") + QString::number(count - shown);
}

TimelineCardCanvas::TimelineCardCanvas(Account& account, FeedPreviews& previews, QObject* parent)
    : QObject(parent), cells_(std::make_unique<RemoteImageCells>(account, previews)),
      firstCell_{0} {
  cells_->setKept(RemoteImageCells::Range{});
  // Answers from items_, firstCell_ and geometry_ as they are at the time of the call, so these
  // must be up to date before cells_ is told of a change. A tile without a frame gets an empty
  // size.
  cells_->setFrameSize([this](int cell) {
    const auto [index, tile] = cellOwner(cell);
    const TimelineMosaic::Frames laid = frames(index);
    return static_cast<std::size_t>(tile) < laid.size()
               ? laid[static_cast<std::size_t>(tile)].size()
               : QSizeF();
  });
  connect(cells_.get(), &RemoteImageCells::cellChanged, this,
          [this](int cell) { Q_EMIT cardChanged(cellOwner(cell).first); });
}

// Defined here, where the types held by unique_ptr are complete, as deleting them requires.
TimelineCardCanvas::~TimelineCardCanvas() = default;

// Takes the whole list each time. If the cards already held are an unchanged start of it, only the
// new ones are added, and cells, columns and hover fades stay. Any other change rebuilds
// everything. An empty canvas counts as extended, and the same list again adds nothing.
void TimelineCardCanvas::setItems(std::span<const TimelineItem> items) {
  // The size test must come first: std::equal reads as many given items as are held and would run
  // past the end of a shorter list.
  const bool extends = items.size() >= items_.size() &&
                       std::equal(items_.begin(), items_.end(), items.begin(),
                                  [](const TimelineItem& held, const TimelineItem& given) {
                                    return held.id() == given.id() && held == given;
                                  });
  std::vector<RemoteImageCells::Cell> added;
  const std::size_t from = extends ? items_.size() : 0;
  if (!extends) {
    items_.clear();
    // firstCell_ holds one entry more than there are items: the cells of card i run from entry i
    // up to, not including, entry i + 1. Cards with 3, 0 and 2 tiles give 0, 3, 3, 5.
    firstCell_.assign(1, 0);
    columns_.clear();
    // Fades and the hovered card are known by index, which may stand for another card in the new
    // list.
    fades_.clear();
    hovered_.reset();
  }
  for (std::size_t k = from; k < items.size(); ++k) {
    const TimelineItem& item = items[k];
    // Cells are made only for tiles that can get a frame; the same cap in frames() keeps tile and
    // cell numbers in step.
    const std::size_t tiles = std::min(item.tiles().size(), TimelineMosaic::maxTiles);
    for (std::size_t tile = 0; tile < tiles; ++tile) {
      added.push_back({.setup = {.source = item.tiles()[tile].image,
                                 .fallback = std::nullopt,
                                 .large = false},
                       .fill = true});
    }
    items_.push_back(item);
    firstCell_.push_back(firstCell_.back() + static_cast<int>(tiles));
  }
  if (extends) {
    cells_->appendCells(std::move(added));
  } else {
    cells_->setCells(std::move(added));
  }
  // Works out the kept cells again from the new firstCell_. The range was clamped to the list at
  // that time and is stored so, which means a longer list does not widen it: the caller has to set
  // the new range.
  setVisible(visible_.first, visible_.second);
}

void TimelineCardCanvas::setWidth(double width) {
  if (width == geometry_.width) {
    return;
  }
  // The new geometry must be in place before framesChanged, because the frame sizes are computed
  // from it.
  geometry_ = geometry(width);
  columns_.clear();
  cells_->framesChanged();
}

// Takes the cards from `first` up to, not including, `end`, in any state: with 12 cards, 10 and 40
// become 10 and 12, and an end before the start gives an empty range.
void TimelineCardCanvas::setVisible(int first, int end) {
  const int count = static_cast<int>(items_.size());
  first = std::clamp(first, 0, count);
  end = std::clamp(end, first, count);
  visible_ = {first, end};
  // Reading the entry at `end` is valid even when it equals the number of cards, thanks to the
  // extra last entry.
  cells_->setKept(RemoteImageCells::Range{firstCell_[static_cast<std::size_t>(first)],
                                          firstCell_[static_cast<std::size_t>(end)]});
  const auto away = [&](int index) { return index < first || index >= end; };
  // Columns are cheap to lose, since column() lays one out again when it is next asked for.
  std::erase_if(columns_, [&](const auto& entry) { return away(entry.first); });
  // A fade off screen has nothing left to show; the hovered card keeps its own.
  std::erase_if(fades_,
                [&](const auto& entry) { return away(entry.first) && entry.first != hovered_; });
}

bool TimelineCardCanvas::valid(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < items_.size();
}

std::pair<int, int> TimelineCardCanvas::cellOwner(int cell) const {
  // Finds the last card that starts at or before the cell. With starts 0, 3, 3, 5, cell 3 leads to
  // index 3 and so to card 2, tile 0, passing over card 1, which has no tiles. A cell past the end
  // gives an index equal to the number of cards, which frames() answers with no frames.
  const auto after = std::upper_bound(firstCell_.begin(), firstCell_.end(), cell);
  const auto index = static_cast<int>(after - firstCell_.begin()) - 1;
  return {index, cell - firstCell_[static_cast<std::size_t>(std::max(index, 0))]};
}

// The tile frames in card coordinates: the mosaic is laid out from the aspect ratios at the
// origin, then moved to where the collage sits. An invalid index gives none.
TimelineMosaic::Frames TimelineCardCanvas::frames(int index) const {
  if (!valid(index)) {
    return {};
  }
  const auto& tiles = items_[static_cast<std::size_t>(index)].tiles();
  std::array<double, TimelineMosaic::maxTiles> ratios{};
  const std::size_t count = std::min(tiles.size(), TimelineMosaic::maxTiles);
  for (std::size_t tile = 0; tile < count; ++tile) {
    ratios[tile] = tiles[tile].aspectRatio;
  }
  TimelineMosaic::Frames laid =
      TimelineMosaic::frames(std::span(ratios.data(), count), geometry_.collage);
  const QPointF offset = geometry_.collageRect().topLeft();
  for (QRectF& frame : laid.rects) {
    frame.translate(offset);
  }
  return laid;
}

// Places the badge in the lower right corner of the last tile, in the coordinates of `laid`:
// callers passing frames moved to the painter get a badge there too.
std::optional<TimelineCardCanvas::Badge>
TimelineCardCanvas::badge(int index, const TimelineMosaic::Frames& laid) const {
  const auto text =
      valid(index) ? overflow(photoCount(items_[static_cast<std::size_t>(index)]), laid.size())
                   : std::nullopt;
  if (!text) {
    return std::nullopt;
  }
  // A badge text exists only with two or more frames, so there is a last one.
  const QRectF tile = laid[laid.size() - 1];
  const double inset = tile.width() < narrowTile ? 4 : 8;
  // What is left for the text after inset and padding on both sides: a tile 60 wide leaves 60 − 8
  // − 8 = 44, one 100 wide leaves 100 − 16 − 8 = 76.
  const double room = std::max(tile.width() - 2 * inset - 2 * badgePadding, 0.0);
  // Shrinks by whole pixels to fit a narrow tile, down to 70 % of the metadata size.
  const double full = GalleryStyle::metadata().pixelSize();
  QFont font = GalleryStyle::metadata();
  // With a full size of 11 the lower limit is ceil(7.7) = 8, so 11, 10, 9 and 8 are tried. If none
  // fits, the smallest is kept, and paintCollage clips the badge to its tile.
  for (double pixels = full; pixels >= std::ceil(full * badgeShrink); pixels -= 1) {
    font = badgeFont(pixels);
    if (QFontMetricsF(font).horizontalAdvance(*text) <= room) {
      break;
    }
  }
  const QFontMetricsF metrics(font);
  const QSizeF size(metrics.horizontalAdvance(*text) + 2 * badgePadding,
                    metrics.height() + 2 * badgePadding);
  return Badge{QRectF(tile.right() - inset - size.width(), tile.bottom() - inset - size.height(),
                      size.width(), size.height()),
               font, *text};
}

QRectF TimelineCardCanvas::badgeRect(int index) const {
  const auto found = badge(index, frames(index));
  return found ? found->rect : QRectF();
}

// Centred on the border between side column and collage, where the line also runs.
QRectF TimelineCardCanvas::dotRect() const {
  return {geometry_.side - dotSide / 2, dotTop, dotSide, dotSide};
}

QRectF TimelineCardCanvas::timelineLine(double x, double top, double height, qreal ratio) {
  const double left = std::round((x - 0.5) * ratio) / ratio;
  return {left, top, 1, height};
}

// An invalid index counts as no card. The fade of the card left behind stays in fades_ so that it
// can run out, and setVisible drops it once the card is out of range.
void TimelineCardCanvas::setHovered(std::optional<int> index) {
  if (index && !valid(*index)) {
    index.reset();
  }
  if (index == hovered_) {
    return;
  }
  if (hovered_) {
    if (const auto found = fades_.find(*hovered_); found != fades_.end()) {
      found->second->setHovering(false);
    }
  }
  hovered_ = index;
  if (index) {
    auto& fade = fades_[*index];
    if (!fade) {
      fade = std::make_unique<HoverHighlight>(0, this);
      // The fade reports by card number, which stays right when items are appended; setItems
      // clears the fades when the list is replaced.
      const int card = *index;
      connect(fade.get(), &HoverHighlight::changed, this, [this, card] { Q_EMIT cardChanged(card); });
    }
    fade->setHovering(true);
  }
}

double TimelineCardCanvas::hoverLevel(int index) const {
  const auto found = fades_.find(index);
  return found == fades_.end() ? 0 : found->second->level();
}

// Lays the lines out from top to bottom, with `y` as the running top of the next one. The index
// must be valid, which the callers check. The reference is good only while the entry is cached, so
// don't hold it across setItems, setWidth or setVisible.
const TimelineCardCanvas::Column& TimelineCardCanvas::column(int index) {
  if (const auto found = columns_.find(index); found != columns_.end()) {
    return found->second;
  }
  const TimelineItem& item = items_[static_cast<std::size_t>(index)];
  Column made;
  const double right = geometry_.side - columnInset;
  const int room = std::max(static_cast<int>(right), 1);
  double y = 0;
  // Adds one line ending at the column's inner edge; returns its area.
  const auto line = [&](const QString& text, const QFont& font, const QColor& colour,
                        double left = 0) {
    const QFontMetricsF metrics(font);
    QStaticText shown(text);
    // Without this QStaticText guesses the format, and a title that looks like markup would be
    // shown as rich text.
    shown.setTextFormat(Qt::PlainText);
    shown.prepare(QTransform(), font);
    const double width = metrics.horizontalAdvance(text);
    // `left` keeps room for a symbol before the text and belongs to the area, while the text still
    // ends at `right`: with right 100, width 40 and left 20 the area runs from 40 to 100 and the
    // text starts at 60.
    const QRectF area(right - width - left, y, width + left, metrics.height());
    made.lines.push_back({QPointF(area.left() + left, y), std::move(shown), font, colour});
    y += metrics.height();
    return area;
  };
  const auto lines = [&](const QString& text, const QFont& font, const QColor& colour, int most) {
    const QFontMetricsF metrics(font);
    QRectF area;
    bool first = true;
    for (const QString& part : fitLines(text, font, room, most, Qt::ElideRight).split('\n')) {
      if (!first) {
        // line() advances by the height alone, so the font's leading is added here, between
        // wrapped lines only.
        y += metrics.lineSpacing() - metrics.height();
      }
      first = false;
      area |= line(part, font, colour);
    }
    // One tooltip covers all wrapped lines and gives the text before it was cut.
    made.tips.emplace_back(area, text);
  };
  const auto elided = [&](const QString& text, const QFont& font, double room) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(room, 0.0));
  };
  const QFont body = SheetControls::bodyFont();
  const QFont& metadata = GalleryStyle::metadata();
  const QColor secondary = Palette::secondary();

  lines(oneLine(item.card().title()), GalleryStyle::sectionTitle(), Palette::primary(), 2);
  y += blockSpacing;
  line(dateText(item), body, secondary);
  if (!item.location().empty()) {
    y += entrySpacing;
    const QString place = oneLine(item.location());
    made.tips.emplace_back(line(elided(place, body, room), body, secondary), place);
  }
  if (item.organization() && !item.organization()->empty()) {
    y += entrySpacing;
    const QString name = oneLine(*item.organization());
    const double symbol = body.pixelSize();
    // The symbol is as wide as the body font's pixel size; it and its gap come off the room for
    // the name before eliding, so that the two together fit the column.
    const QRectF area = line(elided(name, body, room - symbol - labelSpacing), body, secondary,
                             symbol + labelSpacing);
    made.marks.push_back({QRectF(area.left(), area.center().y() - symbol / 2, symbol, symbol),
                          Symbol("building.2")});
    made.tips.emplace_back(area, name);
  }
  y += blockSpacing;
  const std::int64_t count = photoCount(item);
  // The visibility is part of the size because the count is painted together with it; paintColumn
  // must pass the same values.
  const QSizeF counted = MemoryPhotoCount::size(count, item.card().visibility());
  made.count = QPointF(right - counted.width(), y + counted.height() / 2);
  y += counted.height();
  // An automatic item shows this label in place of a caption, even if it has one.
  if (item.automatic()) {
    y += entrySpacing;
    const QSizeF symbol = VisibilityIcon::size();
    const QRectF area = line(QStringLiteral("智能分组"), metadata, secondary,
                             symbol.width() + MemoryPhotoCount::spacing);
    made.marks.push_back({QRectF(QPointF(area.left(), area.center().y() - symbol.height() / 2),
                                 symbol),
                          Symbol("sparkles")});
  } else if (const auto& caption = item.card().caption(); caption && !caption->empty()) {
    y += blockSpacing + captionAbove;
    lines(oneLine(*caption), body, secondary, 3);
  }
  return columns_.emplace(index, std::move(made)).first->second;
}

// `origin` is the card's top left corner in the painter's coordinates. The clip narrows the
// caller's clip instead of replacing it, and the outer save and restore undo the pens, fonts and
// hints set by the two halves.
void TimelineCardCanvas::paint(QPainter& painter, int index, QPointF origin, qreal ratio) {
  if (!valid(index)) {
    return;
  }
  painter.save();
  painter.setClipRect(QRectF(origin, QSizeF(geometry_.width, geometry_.height())),
                      Qt::IntersectClip);
  paintColumn(painter, index, origin);
  paintCollage(painter, index, geometry_.collageRect().translated(origin), ratio);
  painter.restore();
}

void TimelineCardCanvas::paintColumn(QPainter& painter, int index, QPointF origin) {
  const Column& laid = column(index);
  const TimelineItem& item = items_[static_cast<std::size_t>(index)];
  for (const Column::Line& line : laid.lines) {
    painter.setFont(line.font);
    painter.setPen(line.colour);
    painter.drawStaticText(line.at + origin, line.text);
  }
  for (const Column::Mark& mark : laid.marks) {
    Icons::paint(painter, mark.rect.translated(origin), mark.symbol, Palette::secondary());
  }
  MemoryPhotoCount::paint(painter, laid.count + origin, photoCount(item), item.card().visibility(),
                          Palette::secondary());

  // Stays on for the collage as well, whose rounded shapes are painted next; paint() restores it.
  painter.setRenderHint(QPainter::Antialiasing);
  // Painted before the dot, which has to cover it.
  painter.fillRect(timelineLine(origin.x() + geometry_.side, origin.y(), geometry_.height(),
                                painter.device()->devicePixelRatioF()),
                   white(lineAlpha));
  const QRectF dot = dotRect().translated(origin);
  painter.setPen(Qt::NoPen);
  // An automatic item's dot is filled with the canvas colour and looks like an open ring hiding
  // the line behind it; the others are solid.
  painter.setBrush(item.automatic() ? GalleryStyle::canvas() : Palette::accent());
  painter.drawEllipse(dot);
  painter.setPen(QPen(Palette::accent(), dotRing));
  painter.setBrush(Qt::NoBrush);
  // A stroke lies half on each side of its path, so the path is inset by 1: an ellipse 6 wide with
  // a ring of 2 fills exactly the 8 of the dot.
  painter.drawEllipse(dot.adjusted(dotRing / 2, dotRing / 2, -dotRing / 2, -dotRing / 2));
}

void TimelineCardCanvas::paintCollage(QPainter& painter, int index, const QRectF& area,
                                      qreal ratio) {
  QPainterPath shape;
  shape.addRoundedRect(area, cornerRadius, cornerRadius);
  // The frames are in card coordinates: they move with the card to `area`.
  TimelineMosaic::Frames laid = frames(index);
  const QPointF shift = area.topLeft() - geometry_.collageRect().topLeft();
  for (QRectF& frame : laid.rects) {
    frame.translate(shift);
  }
  // Without frames there is no badge and the loop below does nothing, but the hover ring is still
  // drawn over the placeholder.
  if (laid.empty()) {
    paintPlaceholder(painter, index, area);
  }
  const auto overflowBadge = badge(index, laid);
  const double r = cornerRadius;
  for (std::size_t tile = 0; tile < laid.size(); ++tile) {
    const QRectF& frame = laid[tile];
    // Only tiles reaching into a rounded corner need the shape as their clip.
    const bool corner =
        (frame.left() < area.left() + r || frame.right() > area.right() - r) &&
        (frame.top() < area.top() + r || frame.bottom() > area.bottom() - r);
    painter.save();
    if (corner) {
      painter.setClipPath(shape, Qt::IntersectClip);
    }
    painter.fillRect(frame, grey(tileGrey));
    // Tiles are counted from the card's first cell, in the order in which setItems added them.
    cells_->paint(painter, firstCell_[static_cast<std::size_t>(index)] + static_cast<int>(tile),
                  frame, ratio);
    if (overflowBadge && tile + 1 == laid.size()) {
      // Keeps a badge too wide for its tile from reaching over the neighbouring ones. It adds to
      // the rounded clip, if that is set.
      painter.setClipRect(frame, Qt::IntersectClip);
      paintBadge(painter, *overflowBadge);
    }
    painter.restore();
  }
  if (const double level = hoverLevel(index); level > 0 && !area.isEmpty()) {
    painter.setPen(QPen(white(ringAlpha * level), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 1 point stroke so that it lies wholly inside the collage, with the radius
    // reduced by the same amount to stay parallel to the corner.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
  }
}

void TimelineCardCanvas::paintPlaceholder(QPainter& painter, int index, const QRectF& area) {
  painter.save();
  QPainterPath shape;
  shape.addRoundedRect(area, cornerRadius, cornerRadius);
  painter.fillPath(shape, grey(tileGrey));
  const QFont body = SheetControls::bodyFont();
  const QFontMetricsF metrics(body);
  const QString text = placeholderText(items_[static_cast<std::size_t>(index)]);
  // Symbol, gap and text are centred as one block: a text 16 high makes 26 + 8 + 16 = 50, starting
  // 25 above the middle.
  const double height = placeholderSymbol + blockSpacing + metrics.height();
  const double top = area.center().y() - height / 2;
  Icons::paint(painter,
               QRectF(area.center().x() - placeholderSymbol / 2, top, placeholderSymbol,
                      placeholderSymbol),
               Symbol("photo.on.rectangle.angled"), Palette::secondary());
  painter.setFont(body);
  painter.setPen(Palette::secondary());
  painter.drawText(QRectF(area.left(), top + placeholderSymbol + blockSpacing, area.width(),
                          metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
  painter.restore();
}

void TimelineCardCanvas::paintBadge(QPainter& painter, const Badge& badge) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, float(badgeAlpha)));
  painter.drawRoundedRect(badge.rect, badgeRadius, badgeRadius);
  painter.setFont(badge.font);
  painter.setPen(Qt::white);
  painter.drawText(badge.rect, Qt::AlignCenter | Qt::TextSingleLine, badge.text);
}

// The texts shown in the column from top to bottom, as laid out, so long ones appear in their cut
// form and wrapped ones as several entries. An invalid index gives an empty list.
std::vector<QString> TimelineCardCanvas::texts(int index) {
  if (!valid(index)) {
    return {};
  }
  const Column& laid = column(index);
  const TimelineItem& item = items_[static_cast<std::size_t>(index)];
  std::vector<std::pair<double, QString>> placed;
  for (const Column::Line& line : laid.lines) {
    placed.emplace_back(line.at.y(), line.text.text());
  }
  // The count is not one of the lines and is sorted in by height. Its `y` is its middle, which
  // lies below the top of the line before it and above the top of the one after it.
  placed.emplace_back(laid.count.y() - 0.5, MemoryPhotoCount::text(photoCount(item)));
  std::ranges::stable_sort(placed, {}, &std::pair<double, QString>::first);
  std::vector<QString> shown;
  for (auto& [y, text] : placed) {
    shown.push_back(std::move(text));
  }
  return shown;
}

// Separates a card that has photos but no tiles to show from one with no photos at all.
QString TimelineCardCanvas::placeholderText(const TimelineItem& item) {
  return photoCount(item) > 0 ? QStringLiteral("暂无预览") : QStringLiteral("暂无照片");
}

// Takes the point in card coordinates and returns the area with the text, also in card
// coordinates. Only the title, place, organization and caption have tooltips, whether or not they
// were cut.
std::optional<std::pair<QString, QRectF>> TimelineCardCanvas::toolTip(int index, QPointF point) {
  // Tested before column(), so a point outside the card does not cause a layout.
  if (!valid(index) || !QRectF(0, 0, geometry_.width, geometry_.height()).contains(point)) {
    return std::nullopt;
  }
  for (const auto& [area, tip] : column(index).tips) {
    if (area.contains(point)) {
      return std::pair(tip, area);
    }
  }
  return std::nullopt;
}

} // namespace pelorin
