/*
 * Paints the picker's listed photos as a scrolling grid and turns clicks on cells into toggles.
 * The picker owns the listing and the selection, and its signals bring the view back in step: a
 * new listing is laid out and repainted, a new selection just repainted. Geometry is worked out on
 * demand from the viewport, the listing and the scroll bar, so no cell positions are stored.
 * Painting, a press and a tip let the picker follow its source before they turn a point or range
 * into photos.
 */
#include "pelorin/memories/LocalPickerGridView.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/LocalMemoryPicker.hpp"
#include "pelorin/previews/ThumbnailLoader.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pelorin {

namespace {

QString fileNameOf(const ostrel::Photo& photo) {
  // "a/b/c.jpg" has its last slash at 3, so the text from 4 on, "c.jpg", is the name; a path
  // without a slash is used whole.
  const std::string& path = photo.path;
  const std::size_t slash = path.find_last_of('/');
  return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

LocalPickerGridView::LocalPickerGridView(LocalMemoryPicker& picker, PreviewCache& cache,
                                         PreviewMemory<QImage>& memory, QWidget* parent)
    : QAbstractScrollArea(parent), picker_(picker),
      loader_(std::make_unique<ThumbnailLoader>(cache, memory,
                                                picker.workspace().services().clock)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is there for short listings too keeps the viewport width, and with it the column
  // count, independent of the content height.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->setSingleStep(40);
  ThinScrollBar::apply(verticalScrollBar());
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(false);
  connect(loader_.get(), &ThumbnailLoader::changed, viewport(), qOverload<>(&QWidget::update));
  // pressed_ holds a position, not a photo. In a new listing the same position may name another
  // photo or lie past the end, so a click under way is dropped before the new layout.
  connect(&picker_, &LocalMemoryPicker::listingChanged, this, [this] {
    pressed_.reset();
    relayout();
    viewport()->update();
  });
  connect(&picker_, &LocalMemoryPicker::selectionChanged, viewport(),
          qOverload<>(&QWidget::update));
  relayout();
}

LocalPickerGridView::~LocalPickerGridView() = default;

PickerGrid LocalPickerGridView::grid() const {
  // A snapshot: scrolling, resizing or a new listing makes it stale, so callers build one for each
  // question instead of keeping it.
  return {.width = viewport()->width(),
          .minColumnWidth = minColumnWidth,
          .spacing = spacing,
          .cellHeight = cellHeight,
          .count = picker_.count(),
          .scroll = verticalScrollBar()->value()};
}

int LocalPickerGridView::columns() const {
  return grid().columns();
}

QRect LocalPickerGridView::cellRect(std::size_t position) const {
  return grid().cellRect(position);
}

std::optional<std::size_t> LocalPickerGridView::cellAt(const QPoint& point) const {
  return grid().cellAt(point);
}

std::pair<std::size_t, std::size_t> LocalPickerGridView::visibleRange() const {
  return grid().visibleRange(viewport()->height());
}

QWidget* LocalPickerGridView::emptyState() {
  if (empty_ == nullptr) {
    empty_ = SheetControls::emptyState("photo", QStringLiteral("本机图库为空"), viewport());
    empty_->setGeometry(viewport()->rect());
    empty_->hide();
  }
  return empty_;
}

void LocalPickerGridView::relayout() {
  const int content = grid().height();
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  // Content 500 high in a viewport of 380 scrolls from 0 to 120; content that fits gives 0 to 0.
  // Qt pulls the current value into the new range, so a shorter listing does not leave the view
  // past its end.
  bar->setRange(0, std::max(0, content - viewport()->height()));
  // Most catalogs are not empty: the empty state is not made for them.
  if (empty_ == nullptr && !picker_.catalog().empty()) {
    return;
  }
  // Visibility goes by the catalog, not by the listed count: a listing without photos from a
  // filled catalog leaves the grid blank, without the message.
  emptyState()->setGeometry(viewport()->rect());
  empty_->setVisible(picker_.catalog().empty());
}

// Works in whole rows of 118 (cell plus spacing). With 4 columns, a viewport 354 high and a scroll
// value of 590, top is 236 and bottom 1298, so rows 2 to 11 are kept: positions 8 up to, not
// including, 48. Both ends are capped at the listed count, and since top is not below bottom, end
// - first cannot wrap.
void LocalPickerGridView::retainAround() {
  const std::size_t total = picker_.count();
  const auto count = static_cast<std::size_t>(columns());
  const int screen = viewport()->height();
  const int top = std::max(0, verticalScrollBar()->value() - screen);
  const int bottom = verticalScrollBar()->value() + 2 * screen;
  const std::size_t first = std::min(total, static_cast<std::size_t>(top / (cellHeight + spacing)) * count);
  const std::size_t end =
      std::min(total, static_cast<std::size_t>(bottom / (cellHeight + spacing) + 1) * count);
  std::unordered_set<ostrel::Uuid> ids;
  ids.reserve(end - first);
  for (std::size_t position = first; position < end; ++position) {
    ids.insert(picker_.photo(position).id);
  }
  loader_->retain(ids);
}

void LocalPickerGridView::paintEvent(QPaintEvent* event) {
  // Painting goes first: it lets the picker follow and ends its request batch, so the trimming
  // after it works on the same listing that was just drawn.
  paintCells(event->rect());
  retainAround();
}

void LocalPickerGridView::paintCells(const QRect& exposed) {
  // Must come before visibleRange: if the listing changes here, relayout runs during the call, and
  // the range is then taken from the new count and scroll value.
  picker_.follow();
  QPainter painter(viewport());
  const auto [first, end] = visibleRange();
  // The thumbnails the cells ask for are requested together once they are painted.
  const ThumbnailLoader::Batch batch(*loader_);
  for (std::size_t position = first; position < end; ++position) {
    const QRect frame = cellRect(position);
    // The range covers the whole viewport, while a repaint may concern a small part of it.
    if (!frame.intersects(exposed)) {
      continue;
    }
    const ostrel::Photo& photo = picker_.photo(position);
    const bool selected = picker_.isSelected(photo.id);
    Thumbnail& thumbnail = loader_->show(photo);
    paintThumbnail(painter, QRectF(frame), thumbnail, loader_->image(thumbnail),
                   {.selected = selected, .compact = true, .interim = false});
    if (selected) {
      // QRect::right() is the last pixel inside, hence the + 1. In a cell from 0 with width 118
      // the mark runs from 92 to 112, 6 short of the edge.
      const QRectF mark(frame.right() + 1 - markInset - markSize, frame.top() + markInset,
                        markSize, markSize);
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      // The check is cut out of the filled circle: a white ground under it makes it white.
      painter.setBrush(Qt::white);
      // Drawn 3 smaller on each side than the mark, so no white rim shows around the accent
      // circle.
      painter.drawEllipse(mark.adjusted(3, 3, -3, -3));
      Icons::paint(painter, mark, "checkmark.circle.fill", Palette::accent());
      painter.restore();
    }
  }
}

void LocalPickerGridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void LocalPickerGridView::scrollContentsBy(int, int) {
  // Cells are placed from the bar's value while painting, so the distance scrolled is not needed.
  viewport()->update();
}

void LocalPickerGridView::mousePressEvent(QMouseEvent* event) {
  picker_.follow();
  // A press with another button also forgets a left press still held.
  pressed_ = event->button() == Qt::LeftButton ? cellAt(event->position().toPoint())
                                               : std::nullopt;
}

void LocalPickerGridView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends the second press of a quick pair as a double click. Recorded as a press, it lets its
  // release toggle again, so two quick clicks bring the photo back to its former state.
  mousePressEvent(event);
}

void LocalPickerGridView::mouseReleaseEvent(QMouseEvent* event) {
  // Taken and cleared at once, so the early return below leaves no press behind either.
  const auto pressed = std::exchange(pressed_, std::nullopt);
  if (event->button() != Qt::LeftButton || !pressed ||
      cellAt(event->position().toPoint()) != pressed) {
    return;
  }
  // The position still fits the listing, because listingChanged would have cleared the press.
  picker_.toggle(picker_.photo(*pressed).id);
}

bool LocalPickerGridView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    picker_.follow();
    auto* help = static_cast<QHelpEvent*>(event);
    const auto position = cellAt(help->pos());
    if (!position) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    // A file name is foreign text: shown as plain text, never as markup.
    QToolTip::showText(help->globalPos(),
                       Qt::convertFromPlainText(fileNameOf(picker_.photo(*position))), viewport(),
                       cellRect(*position));
    // The cell's rectangle passed above lets Qt hide the tip once the pointer leaves that cell.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

} // namespace pelorin
