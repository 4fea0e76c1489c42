/*
 * Lays out and paints the photo tiles and keeps the scroll position, the focus and the thumbnail
 * loads in step with the workspace. `relayout` builds `layout_` in content coordinates, and the
 * scroll bar's value is the shift between those and the viewport. Changes of size or selection
 * update the layout and request a repaint; `paintEvent` then draws the exposed cells and tells the
 * loader which photos to keep. Positions from `layout_` index the workspace's visible list, so
 * `layout_.count` must match that list before `photoAt` is used, which `viewportEvent` ensures
 * ahead of each viewport event.
 */
#include "pelorin/library/grid/PhotoGrid.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/library/grid/GridWiring.hpp"
#include "pelorin/library/grid/PhotoCell.hpp"
#include "pelorin/previews/ThumbnailLoader.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace pelorin {

using namespace std::chrono_literals;

namespace {

// How long the cell size must rest before the tiles are scaled anew.
constexpr auto settleDelay = 150ms;
constexpr qreal hoverInset = 4;
// Frames of a caption fade: about 60 a second.
constexpr auto fadeFrameInterval = std::chrono::milliseconds(16);

} // namespace

// `clock_` is declared before `loader_` and so is initialized first, which matters because the
// loader is constructed from it.
PhotoGrid::PhotoGrid(Workspace& workspace, PreviewCache& cache, PreviewMemory<QImage>& memory,
                     VolumeMonitor* volumes, QWidget* parent)
    : QAbstractScrollArea(parent), workspace_(workspace), clock_(workspace.services().clock),
      loader_(std::make_unique<ThumbnailLoader>(cache, memory, clock_)),
      hover_(new HoverHighlight(hoverInset, this)) {
  wireThumbnailArea(
      *this, workspace_, *loader_, *hover_, volumes, [this] { relayout(); },
      [this] { selectionChanged(); });
  viewport()->setAutoFillBackground(false);
  // The paint fills every exposed pixel with the canvas first, so nothing need be drawn beneath
  // it (a full frame's fill saved on every repaint).
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(40);
  ThinScrollBar::apply(verticalScrollBar());
  connect(&workspace_, &Workspace::sizeChanged, this, &PhotoGrid::sizeChanged);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) {
              finish(true);
            }
          });
  // Recorded up front so that the first selection notice counts as a move only if the focus or
  // position has really changed since construction.
  lastFocus_ = workspace_.selection().focus();
  lastPosition_ = workspace_.selection().position();
  // A focus that was set before the grid existed (the remembered photo) is shown once laid out.
  revealPending_ = true;
  relayout();
}

PhotoGrid::~PhotoGrid() {
  // A press may still be held when the grid is destroyed. It is cancelled here, as in `hideEvent`,
  // while the members it uses still exist.
  finish(true);
}

qreal PhotoGrid::offset() const {
  return verticalScrollBar()->value();
}

// The inverse of the shift in `cellRect`: scrolled to 300, a pointer at y 20 in the viewport is at
// y 320 in the content.
QPointF PhotoGrid::toContent(QPointF viewportPoint) const {
  return viewportPoint + QPointF(0, offset());
}

QRectF PhotoGrid::cellRect(std::size_t position) const {
  return layout_.cell(position).translated(0, -offset());
}

const ostrel::Photo& PhotoGrid::photoAt(std::size_t position) const {
  // Two lookups: the visible list turns the position into an index into `photos()`. Neither is
  // range checked, so the position must lie within the current list.
  return workspace_.photos()[workspace_.selection().visible()[position]];
}

std::pair<std::size_t, std::size_t> PhotoGrid::visibleRange() const {
  // Never past the current list, even before the grid has heard that it shrank.
  const std::size_t count = workspace_.selection().visible().size();
  const auto [from, to] = layout_.positionsBetween(offset(), offset() + viewport()->height());
  // Both ends are clamped so that the range stays ordered. If the layout gives 20 to 40, a list
  // cut to 30 gives 20 to 30, and one cut to 10 gives the empty range 10 to 10.
  return {std::min(from, count), std::min(to, count)};
}

void PhotoGrid::relayout() {
  layout_ = GridLayout::make(viewport()->width(), workspace_.size(), PhotoCell::captionHeight(),
                             workspace_.selection().visible().size());
  const int height = viewport()->height();
  const auto content = static_cast<int>(std::ceil(layout_.contentHeight(height)));
  // Content 1000 high in a viewport of 600 can scroll from 0 to 400; content that fits gives a
  // range of 0. Setting the range also pulls an offset that is now too large back inside it.
  verticalScrollBar()->setRange(0, std::max(0, content - height));
  verticalScrollBar()->setPageStep(height);
}

void PhotoGrid::sizeChanged() {
  // While this is set, `paintCell` asks for interim drawing. Each size change schedules the delay
  // anew, and the final `update` repaints the tiles once it has passed.
  resizing_ = true;
  // Must precede `reveal`, which reads the cell's place from `layout_` and scrolls within the
  // range set here.
  relayout();
  if (const auto position = workspace_.selection().position()) {
    reveal(*position);
  }
  settle_ = clock_->schedule(settleDelay, this, [this] {
    resizing_ = false;
    viewport()->update();
  });
  viewport()->update();
}

void PhotoGrid::selectionChanged() {
  // Comparing counts is enough here: the layout depends on how many photos there are, not which
  // ones, so a mere change of order needs just the repaint below.
  if (layout_.count != workspace_.selection().visible().size()) {
    relayout();
  }
  const ostrel::Selection& selection = workspace_.selection();
  // The position counts as well as the focus, so a focused photo that lands elsewhere after a
  // reordering is followed too.
  const bool moved = selection.focus() != lastFocus_ || selection.position() != lastPosition_;
  // Updated even when a press holds back the scrolling, so that a later notice without a move does
  // not make the grid jump.
  lastFocus_ = selection.focus();
  lastPosition_ = selection.position();
  const bool pressed = workspace_.marqueeActive() || workspace_.finishMarquee();
  if (moved && selection.focus() && selection.position() && !pressed) {
    reveal(*selection.position());
  }
  viewport()->update();
}

void PhotoGrid::reveal(std::size_t position) {
  if (!isVisible() || viewport()->height() <= 0) {
    // Not laid out on screen yet: done when it is.
    revealPending_ = true;
    return;
  }
  revealPending_ = false;
  // The list may have shrunk since the position was taken. The request is then dropped rather than
  // kept pending.
  if (position >= layout_.count) {
    return;
  }
  const QRectF cell = layout_.cell(position);
  const qreal height = viewport()->height();
  // With a viewport 600 high scrolled to 100, a cell from 40 to 240 scrolls to 40, and one from
  // 650 to 850 scrolls to 250. A cell already in view moves nothing. Rounding goes outward so that
  // no fraction of the cell's edge is cut off.
  if (cell.top() < offset()) {
    verticalScrollBar()->setValue(static_cast<int>(std::floor(cell.top())));
  } else if (cell.bottom() > offset() + height) {
    verticalScrollBar()->setValue(static_cast<int>(std::ceil(cell.bottom() - height)));
  }
}

void PhotoGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The reveal comes after the layout because it needs the new cell places and scroll range.
  relayout();
  revealPendingFocus();
}

void PhotoGrid::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  revealPendingFocus();
}

void PhotoGrid::revealPendingFocus() {
  if (!revealPending_) {
    return;
  }
  if (const auto position = workspace_.selection().position()) {
    // `reveal` clears the flag itself once the grid is on screen, and sets it again if it is not.
    reveal(*position);
  } else if (isVisible() && viewport()->height() > 0) {
    // With nothing focused there is nothing to wait for; a focus set later is handled by
    // `selectionChanged`.
    revealPending_ = false;
  }
}

void PhotoGrid::scrollContentsBy(int, int) {
  // No pixels are shifted: the whole viewport is repainted from the new offset.
  viewport()->update();
}

void PhotoGrid::hideEvent(QHideEvent* event) {
  finish(true);
  QAbstractScrollArea::hideEvent(event);
}

void PhotoGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), GalleryStyle::canvas());
  // The exposed area is moved into content coordinates to find its cells, and the painter is
  // shifted the opposite way so that cells and band can be drawn at their content places.
  const QRectF exposed = QRectF(event->rect()).translated(0, offset());
  const auto [from, to] = layout_.positionsBetween(exposed.top(), exposed.bottom());
  const ostrel::Selection& selection = workspace_.selection();
  painter.translate(0, -offset());
  for (std::size_t position = from; position < to; ++position) {
    paintCell(painter, position, selection);
  }
  if (const auto box = band()) {
    // Clipped to the content, since a drag may run past its edges.
    const QRectF shown = box->intersected(
        QRectF(0, 0, viewport()->width(), layout_.contentHeight(viewport()->height())));
    QColor fill = Palette::accent();
    fill.setAlphaF(0.18f);
    painter.fillRect(shown, fill);
    painter.setPen(QPen(Palette::accent(), 1));
    // The half pixel inset puts the one pixel pen on pixel centres, so the outline stays within
    // the filled area.
    painter.drawRect(shown.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  retainAround();
}

void PhotoGrid::paintCell(QPainter& painter, std::size_t position,
                          const ostrel::Selection& selection) {
  const ostrel::Photo& photo = photoAt(position);
  const QRectF cell = layout_.cell(position);
  // Painted first so that the thumbnail and caption lie over the highlight.
  if (hovered_ == position) {
    hover_->paint(painter, cell);
  }
  const bool selected = selection.selected().contains(photo.id);
  Thumbnail& thumbnail = loader_->show(photo);
  paintThumbnail(painter, layout_.thumbnail(position), thumbnail, loader_->image(thumbnail),
                 {.selected = selected, .compact = false, .interim = resizing_});
  const QRectF caption(cell.left(), cell.bottom() - PhotoCell::captionHeight(), cell.width(),
                       PhotoCell::captionHeight());
  const qreal level = thumbnail.captionLevel(clock_->now());
  // Several cells may be fading in one pass, but one pending frame serves them all because it
  // repaints the whole viewport. Each pass schedules the next until no painted caption is below 1.
  if (level < 1 && !fadeFrame_.isPending()) {
    fadeFrame_ = clock_->schedule(fadeFrameInterval, this, [this] { viewport()->update(); });
  }
  PhotoCell::paintCaption(painter, caption, thumbnail, selected, level);
}

void PhotoGrid::retainAround() {
  const qreal screen = viewport()->height();
  // Scrolled to 1000 with a viewport 600 high, this covers 400 to 2200. Running after the cells
  // are painted, it also drops thumbnails left behind by scrolling.
  const auto [from, to] = layout_.positionsBetween(offset() - screen, offset() + 2 * screen);
  std::unordered_set<ostrel::Uuid> ids;
  ids.reserve(to - from);
  for (std::size_t position = from; position < to; ++position) {
    ids.insert(photoAt(position).id);
  }
  loader_->retain(ids);
}

void PhotoGrid::setHovered(std::optional<std::size_t> position) {
  moveHover(hovered_, position, *hover_, *viewport());
}

bool PhotoGrid::viewportEvent(QEvent* event) {
  // The workspace announces a changed photo list on a later turn of the event loop than the one
  // that changed it. A paint, click or tip that comes in between (a closing sheet uncovers the
  // grid) must already see the cells of the list as it is, not positions of the old one.
  if (layout_.count != workspace_.selection().visible().size()) {
    relayout();
  }
  // Tiles are not widgets with tips of their own, so the tip is chosen here from the pointer's
  // place. Between tiles any tip still showing is hidden.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto position = layout_.positionAt(toContent(help->pos()));
    if (!position) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    // Paths and keywords are foreign text: shown as plain text, never as markup.
    QToolTip::showText(help->globalPos(),
                       Qt::convertFromPlainText(PhotoCell::tooltip(photoAt(*position))), viewport(),
                       cellRect(*position).toAlignedRect());
    return true;
  }
  if (event->type() == QEvent::Leave) {
    // The pointer may leave without a further move over the viewport, which would leave a tile
    // highlighted. The event still goes on to the base class.
    setHovered(std::nullopt);
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void PhotoGrid::contextMenuEvent(QContextMenuEvent* event) {
  const auto position = layout_.positionAt(toContent(event->pos()));
  if (!position) {
    return;
  }
  // Null during a crop, so nothing opens. `popup` returns at once, and the menu stays valid
  // without the photo reference because it copied what it needs.
  if (QMenu* menu = PhotoCell::menu(workspace_, *position, photoAt(*position), this)) {
    menu->popup(event->globalPos());
  }
}

} // namespace pelorin
