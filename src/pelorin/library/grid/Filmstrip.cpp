/*
 * Lays the visible photos out in one row by arithmetic, paints those in the exposed area and turns
 * pointer events into tile positions. A position indexes the selection's visible list, whose
 * entries in turn index the workspace's photos. Tiles are computed in content coordinates, and the
 * scroll bar's value is the shift between those and the viewport. Changes to photos, selection or
 * size run relayout() first, because revealing a tile depends on an up-to-date scroll range. Each
 * paint also tells the loader which thumbnails to keep.
 */
#include "pelorin/library/grid/Filmstrip.hpp"

#include "pelorin/library/grid/GridLayout.hpp"
#include "pelorin/library/grid/GridWiring.hpp"
#include "pelorin/library/grid/PhotoCell.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>
#include <unordered_set>

namespace pelorin {

namespace {

// How far the hover highlight reaches beyond a compact tile.
constexpr qreal hoverInset = 2;

} // namespace

Filmstrip::Filmstrip(Workspace& workspace, PreviewCache& cache, PreviewMemory<QImage>& memory,
                     VolumeMonitor* volumes, QWidget* parent)
    : QAbstractScrollArea(parent), workspace_(workspace),
      loader_(std::make_unique<ThumbnailLoader>(cache, memory, workspace.services().clock)),
      hover_(new HoverHighlight(hoverInset, this)) {
  wireThumbnailArea(
      *this, workspace_, *loader_, *hover_, volumes, [this] { relayout(); },
      [this] { selectionChanged(); });
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFixedHeight(stripHeight);
  // One step is 106 px, a tile and its gap, so an arrow step moves the row by exactly one tile.
  horizontalScrollBar()->setSingleStep(static_cast<int>(tileWidth + tileSpacing));
  ThinScrollBar::apply(horizontalScrollBar());
  // Remembered now so that the first selection change scrolls only if it really moves the focus.
  lastFocus_ = workspace_.selection().focus();
  relayout();
}

Filmstrip::~Filmstrip() = default;

qreal Filmstrip::offset() const {
  return horizontalScrollBar()->value();
}

std::size_t Filmstrip::count() const {
  return workspace_.selection().visible().size();
}

// Tile 3 starts at 10 + 3 * 106 = 328; the height is 100 / 1.44, about 69.4, centred in the
// viewport. The position is not checked against count().
QRectF Filmstrip::contentTile(std::size_t position) const {
  const qreal height = tileWidth / GridLayout::aspect;
  const qreal strip = viewport()->height();
  return {padding + static_cast<qreal>(position) * (tileWidth + tileSpacing), (strip - height) / 2,
          tileWidth, height};
}

QRectF Filmstrip::tileRect(std::size_t position) const {
  return contentTile(position).translated(-offset(), 0);
}

std::optional<std::size_t> Filmstrip::positionAt(QPointF viewportPoint) const {
  const qreal x = viewportPoint.x() + offset() - padding;
  // Left of the first tile the quotient would be negative and must not reach the unsigned
  // conversion.
  if (x < 0) {
    return std::nullopt;
  }
  const auto position = static_cast<std::size_t>(std::floor(x / (tileWidth + tileSpacing)));
  // The division counts the gap after a tile as part of it. Unscrolled, x = 115 gives position 0,
  // but that tile ends at 110, so the rectangle test turns the point down.
  if (position >= count() ||
      !contentTile(position).contains(viewportPoint + QPointF(offset(), 0))) {
    return std::nullopt;
  }
  return position;
}

// Takes content coordinates and gives a half-open range. With 20 tiles, 0 to 499 gives floor(-10 /
// 106) = -1, raised to 0, and floor(489 / 106) + 1 = 5, so [0, 5). A tile is included even if only
// the gap after it is in range.
std::pair<std::size_t, std::size_t> Filmstrip::tilesBetween(qreal left, qreal right) const {
  const qreal pitch = tileWidth + tileSpacing;
  const auto from = static_cast<std::size_t>(std::max(0.0, std::floor((left - padding) / pitch)));
  const auto to = std::min(
      count(), static_cast<std::size_t>(std::max(0.0, std::floor((right - padding) / pitch) + 1)));
  // Past the last tile `from` can exceed the count; pulling it back to `to` makes the range empty.
  return {std::min(from, to), to};
}

std::pair<std::size_t, std::size_t> Filmstrip::visibleRange() const {
  // The right edge is the last pixel column in view, hence the 1 taken off.
  return tilesBetween(offset(), offset() + viewport()->width() - 1);
}

void Filmstrip::relayout() {
  const std::size_t tiles = count();
  // Without tiles, tiles - 1 would wrap round, so that case stands apart. Five tiles need 20 + 500
  // + 24 = 544 px, which in a 400 px viewport gives a scroll range of 0 to 144.
  const qreal width = tiles == 0 ? 2 * padding
                                 : 2 * padding + static_cast<qreal>(tiles) * tileWidth +
                                       static_cast<qreal>(tiles - 1) * tileSpacing;
  const int viewportWidth = viewport()->width();
  horizontalScrollBar()->setRange(0,
                                  std::max(0, static_cast<int>(std::ceil(width)) - viewportWidth));
  horizontalScrollBar()->setPageStep(viewportWidth);
}

void Filmstrip::reveal(std::size_t position, bool centre) {
  if (position >= count()) {
    return;
  }
  const QRectF tile = contentTile(position);
  const qreal width = viewport()->width();
  QScrollBar* bar = horizontalScrollBar();
  if (centre) {
    // The scroll bar clamps the value to its range, so tiles near either end come to rest off
    // centre.
    bar->setValue(static_cast<int>(std::lround(tile.center().x() - width / 2)));
  } else if (tile.left() < offset()) {
    bar->setValue(static_cast<int>(std::floor(tile.left())));
  } else if (tile.right() > offset() + width) {
    // Rounded up here and down on the left side, so that no fraction of a pixel of the tile is cut
    // off.
    bar->setValue(static_cast<int>(std::ceil(tile.right() - width)));
  }
}

void Filmstrip::selectionChanged() {
  relayout();
  const ostrel::Selection& selection = workspace_.selection();
  // Scrolling only when the focus moves leaves the strip where the user scrolled it if, say, a
  // tile is merely added to the selection.
  if (selection.focus() != lastFocus_ && selection.focus() && selection.position()) {
    reveal(*selection.position(), false);
  }
  lastFocus_ = selection.focus();
  viewport()->update();
}

void Filmstrip::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  relayout();
  if (const auto position = workspace_.selection().position()) {
    reveal(*position, true);
  }
}

void Filmstrip::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void Filmstrip::scrollContentsBy(int, int) {
  // Another tile may now lie under the resting pointer; the next mouse move finds it.
  setHovered(std::nullopt);
  viewport()->update();
}

void Filmstrip::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), GalleryStyle::canvas());
  const std::size_t tiles = count();
  const qreal pitch = tileWidth + tileSpacing;
  // Only tiles in the exposed area are drawn; its viewport edges are shifted into content
  // coordinates.
  const auto [from, to] =
      tilesBetween(event->rect().left() + offset(), event->rect().right() + offset());
  const ostrel::Selection& selection = workspace_.selection();
  std::unordered_set<ostrel::Uuid> shown;
  for (std::size_t position = from; position < to; ++position) {
    const ostrel::Photo& photo = workspace_.photos()[selection.visible()[position]];
    shown.insert(photo.id);
    // Painted before the thumbnail, so the highlight lies beneath the tile and shows around it.
    if (hovered_ == position) {
      hover_->paint(painter, tileRect(position));
    }
    Thumbnail& thumbnail = loader_->show(photo);
    paintThumbnail(painter, tileRect(position), thumbnail, loader_->image(thumbnail),
                   {.selected = selection.selected().contains(photo.id), .compact = true});
  }
  // Keeps the tiles a strip's width to either side too, so a short scroll finds them ready.
  const auto span = static_cast<std::size_t>(viewport()->width() / pitch) + 1;
  // Comparing before subtracting keeps the unsigned start from wrapping when fewer than `span`
  // tiles lie to the left.
  for (std::size_t position = from >= span ? from - span : 0; position < std::min(tiles, to + span);
       ++position) {
    shown.insert(workspace_.photos()[selection.visible()[position]].id);
  }
  loader_->retain(shown);
}

void Filmstrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    click(event, 1);
  }
}

// Qt delivers a normal press first and this event in place of the second, so a double click runs
// click() with 1 and then with 2.
void Filmstrip::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    click(event, 2);
  }
}

void Filmstrip::mouseMoveEvent(QMouseEvent* event) {
  // A held button clears the hover.
  setHovered(event->buttons() == Qt::NoButton ? positionAt(event->position()) : std::nullopt);
}

void Filmstrip::setHovered(std::optional<std::size_t> position) {
  moveHover(hovered_, position, *hover_, *viewport());
}

void Filmstrip::click(QMouseEvent* event, int clicks) {
  if (!workspace_.canAct()) {
    return;
  }
  // The strip never takes the focus itself, so a text field elsewhere in the window would keep it
  // after a click. This happens before the hit test, so a click between tiles also ends typing.
  if (QWidget* focused = window()->focusWidget()) {
    focused->clearFocus();
  }
  const auto position = positionAt(event->position());
  if (!position) {
    return;
  }
  PhotoCell::click(workspace_, *position, event->modifiers(), clicks);
}

void Filmstrip::contextMenuEvent(QContextMenuEvent* event) {
  const auto position = positionAt(event->pos());
  if (!position) {
    return;
  }
  const ostrel::Photo& photo = workspace_.photos()[workspace_.selection().visible()[*position]];
  if (QMenu* menu = PhotoCell::menu(workspace_, *position, photo, this)) {
    menu->popup(event->globalPos());
  }
}

bool Filmstrip::viewportEvent(QEvent* event) {
  // No mouse move arrives once the pointer is outside, so the hover is cleared here; the event
  // still goes on to the base class.
  if (event->type() == QEvent::Leave) {
    setHovered(std::nullopt);
  }
  if (event->type() != QEvent::ToolTip) {
    return QAbstractScrollArea::viewportEvent(event);
  }
  auto* help = static_cast<QHelpEvent*>(event);
  const auto position = positionAt(help->pos());
  if (!position) {
    QToolTip::hideText();
    return true;
  }
  const ostrel::Photo& photo = workspace_.photos()[workspace_.selection().visible()[*position]];
  PhotoCell::showTooltip(help->globalPos(), photo, viewport(), tileRect(*position).toAlignedRect());
  return true;
}

} // namespace pelorin
