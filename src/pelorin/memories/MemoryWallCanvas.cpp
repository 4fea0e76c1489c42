/*
 * Draws a memory's photos as a scrolling wall of justified rows and turns clicks, menus and
 * accessible presses into signals. setContents() fills the title widgets, rebuilds the ratios and
 * the cell list, and ends in relayout(), which turns ratios and width into rows and their tops and
 * sets the scroll range. From there follow() runs on scrolling, resizing, showing and hiding,
 * placing the child widgets and telling the cell store which pictures to hold. Painting, hit
 * testing and accessibility read the same rows_, tops_ and ratios_, so these must be rebuilt
 * together before any of them runs. A photo's index is the same in the contents, the ratios and
 * the cells.
 */
#include "pelorin/memories/MemoryWallCanvas.hpp"

#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/NumberText.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/MemoryPhotoCount.hpp"
#include "pelorin/widgets/PaintedCellAccessible.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <map>

namespace pelorin {

using namespace SheetControls;

namespace {

// Under a picture while it loads: sRGB white 0.07, opaque.
QColor cellGround() {
  return QColor::fromRgbF(0.07f, 0.07f, 0.07f);
}

// A fixed height, because rowsTop() adds it to the offset of the rows while the placeholder shows
// and follow() gives the widget the same height.
constexpr int placeholderHeight = 260;

// The byline: one line, cut at its end to the width it gets, the whole of it as tooltip.
class BylineLabel final : public QLabel {
public:
  explicit BylineLabel(QWidget* parent) : QLabel(parent) {
    // Plain text, so that markup characters in a byline are shown as typed; the tooltip converts
    // the text for the same reason, as tooltips may be read as rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFont(GalleryStyle::metadata());
    setTextColor(this, Palette::secondary());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  void setWhole(const QString& text) {
    whole_ = text;
    setToolTip(Qt::convertFromPlainText(text));
    updateGeometry();
    shorten();
  }

  // Measured on the whole text, not on the shortened one QLabel holds: otherwise a label once cut
  // would ask for its cut width and never grow back. The extra pixel leaves room so the full text
  // is not elided at exactly its own width.
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(whole_) + 1, fontMetrics().height()};
  }
  // Three ellipses wide, so the layout may squeeze the byline far below its hint instead of
  // widening the line.
  QSize minimumSizeHint() const override {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()};
  }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    shorten();
  }

private:
  // Cuts from whole_ again each time, so widening the label brings back words an earlier cut
  // removed.
  void shorten() { setText(fontMetrics().elidedText(whole_, Qt::ElideRight, width())); }

  QString whole_;
};

QString missingText(std::int64_t missing) {
  return QString::fromStdString(NumberText::fixed(static_cast<double>(missing), 0)) +
         QStringLiteral(" 张不可用");
}

QWidget* makePlaceholder(QWidget* parent) {
  auto* placeholder = new QWidget(parent);
  QVBoxLayout* stack = column(placeholder, 12);
  stack->setAlignment(Qt::AlignCenter);
  stack->addWidget(symbolLabel("photo.on.rectangle", Palette::secondary(), placeholder, 44), 0,
                   Qt::AlignHCenter);
  QFont font = titleFont();
  stack->addWidget(plainLabel(QStringLiteral("暂无照片"), placeholder, font, Palette::primary()),
                   0, Qt::AlignHCenter);
  placeholder->setAccessibleName(QStringLiteral("暂无照片"));
  return placeholder;
}

// What assistive technology sees: the wall's widgets (the title block), then its cells in view,
// each a button named by its place in the memory, whose press opens the photo.
class WallAccessible final : public QAccessibleWidget {
public:
  explicit WallAccessible(MemoryWallCanvas* wall)
      : QAccessibleWidget(wall, QAccessible::List), wall_(wall) {}
  // The cell interfaces hold a bare pointer to this object, so they are deleted before it goes.
  ~WallAccessible() override { forget(); }

  MemoryWallCanvas* wall() const { return wall_; }
  // Empty once the wall is destroyed, which makes the cell interfaces invalid and the cell count
  // zero.
  std::pair<int, int> range() const {
    return wall_ ? wall_->visibleCells() : std::pair<int, int>{0, 0};
  }
  int widgets() const { return QAccessibleWidget::childCount(); }
  int childCount() const override {
    const auto [from, to] = range();
    return widgets() + to - from;
  }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  // Cell interfaces are registered with Qt by id, so they are released through QAccessible and not
  // with delete. child() makes new ones when asked again.
  void forget() {
    for (const auto& [index, id] : cells_) {
      QAccessible::deleteAccessibleInterface(id);
    }
    cells_.clear();
  }

private:
  QPointer<MemoryWallCanvas> wall_;
  // Interfaces made so far, by photo index; mutable because child() is const and fills it on
  // demand. Cells scrolled out of view stay here and report themselves invalid.
  mutable std::map<int, QAccessible::Id> cells_;
};

class WallCellAccessible final : public PaintedCellAccessible {
public:
  WallCellAccessible(const WallAccessible* wall, int index)
      : PaintedCellAccessible(wall), wall_(wall), index_(index) {}

  // Validity follows the scroll position: the same interface turns valid again when its cell comes
  // back into view.
  bool isValid() const override {
    const auto [from, to] = wall_->range();
    return index_ >= from && index_ < to;
  }
  QString name() const override {
    return QStringLiteral("第 ") + QString::fromStdString(NumberText::fixed(index_ + 1, 0)) +
           QStringLiteral(" 张");
  }
  QRect rect() const override {
    // Also guards the calls below against a destroyed wall, since range() is then empty and no
    // index lies in it.
    if (!isValid()) {
      return {};
    }
    QWidget* viewport = wall_->wall()->viewport();
    const QRect local = wall_->wall()->cellRect(index_).toAlignedRect();
    return {viewport->mapToGlobal(local.topLeft()), local.size()};
  }
  void press() override { Q_EMIT wall_->wall()->openPhoto(index_); }

private:
  const WallAccessible* wall_;
  int index_;
};

// Child numbers run through the real widgets first, then the cells in view. With 1 widget and
// cells [12, 20) in view, child 1 is cell 12, child 8 is cell 19 and child 9 is null.
QAccessibleInterface* WallAccessible::child(int index) const {
  const int own = widgets();
  if (index < own) {
    return QAccessibleWidget::child(index);
  }
  const auto [from, to] = range();
  const int cell = from + index - own;
  if (cell >= to) {
    return nullptr;
  }
  // One interface per cell is kept, so repeated queries return the same object and indexOfChild()
  // can find it by comparing pointers.
  auto found = cells_.find(cell);
  if (found == cells_.end()) {
    auto* made = new WallCellAccessible(this, cell);
    found = cells_.emplace(cell, QAccessible::registerAccessibleInterface(made)).first;
  }
  return QAccessible::accessibleInterface(found->second);
}

// The inverse of child(). A cached cell that has left the view gives -1; an interface that is not
// a cached cell is looked up among the widgets by the base class.
int WallAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (const auto& [cell, id] : cells_) {
    if (QAccessible::accessibleInterface(id) == child) {
      const auto [from, to] = range();
      return cell >= from && cell < to ? widgets() + cell - from : -1;
    }
  }
  return QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
  // Matched against the meta-object's full name, so renaming the class or its namespace must be
  // repeated here. Returning null lets Qt try other factories and the base classes.
  if (className == QLatin1String("pelorin::MemoryWallCanvas")) {
    if (auto* wall = qobject_cast<MemoryWallCanvas*>(object)) {
      return new WallAccessible(wall);
    }
  }
  return nullptr;
}

} // namespace

MemoryWallCanvas::MemoryWallCanvas(Account& account, FeedPreviews& previews,
                                   MemoryContents contents, CanDevelop canDevelop,
                                   QWidget* parent)
    : QAbstractScrollArea(parent), canDevelop_(std::move(canDevelop)),
      cells_(std::make_unique<RemoteImageCells>(account, previews)), contents_(contents) {
  // The static runs the installation once per process, however many walls are built; a second
  // installation would only add a duplicate entry.
  static const bool accessible = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  static_cast<void>(accessible);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ThinScrollBar::apply(verticalScrollBar());
  verticalScrollBar()->setSingleStep(40);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // The title block and the placeholder must exist before setContents() at the end of the
  // constructor, which uses their pointers unchecked.
  buildTitleBlock();
  placeholder_ = makePlaceholder(viewport());
  connect(cells_.get(), &RemoteImageCells::cellChanged, this,
          [this](int index) { viewport()->update(cellRect(index).toAlignedRect()); });
  // Pictures entering the kept band are scaled on the pool before their rows scroll into view.
  cells_->setFrameSize([this](int index) {
    // The size must be the one paintEvent() gives the cell, height times ratio: a row 200 high and
    // a ratio of 1.5 give 300 × 200. An index outside the current rows gets an empty size.
    const int row = rowOf(index);
    if (row < 0) {
      return QSizeF();
    }
    const double height = rows_[static_cast<std::size_t>(row)].height;
    return QSizeF(height * ratios_[static_cast<std::size_t>(index)], height);
  });
  setContents(std::move(contents));
}

// Defined here because the header only forward-declares RemoteImageCells, and the unique_ptr needs
// the complete type to destroy it.
MemoryWallCanvas::~MemoryWallCanvas() = default;

// Builds the widgets once and empty; setContents() fills them. The block is in no layout of the
// viewport, so relayout() sizes it and follow() moves it.
void MemoryWallCanvas::buildTitleBlock() {
  titleBlock_ = new QWidget(viewport());
  QVBoxLayout* stack = column(titleBlock_, titleSpacing);
  stack->setContentsMargins(0, titleAbove, 0, titleBelow);
  title_ = plainLabel({}, titleBlock_, GalleryStyle::viewTitle());
  title_->setWordWrap(true);
  makeSelectable(title_);
  stack->addWidget(title_);

  metadata_ = new QWidget(titleBlock_);
  QHBoxLayout* line = row(metadata_, metadataSpacing);
  line->setContentsMargins(0, 0, 0, 0);
  auto* byline = new BylineLabel(metadata_);
  byline_ = byline;
  line->addWidget(byline_, 0, Qt::AlignVCenter);
  // Holds the place in the line until setContents() swaps in a widget with the real count.
  count_ = new MemoryPhotoCount(0, std::nullopt, metadata_);
  line->addWidget(count_, 0, Qt::AlignVCenter);
  missing_ = plainLabel({}, metadata_, GalleryStyle::metadata(), Palette::secondary());
  missing_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  line->addWidget(missing_, 0, Qt::AlignVCenter);
  line->addStretch(1);
  stack->addWidget(metadata_);

  caption_ = plainLabel({}, titleBlock_, bodyFont());
  caption_->setWordWrap(true);
  makeSelectable(caption_);
  stack->addWidget(caption_);
}

// Replaces everything shown. pendingScroll_ is left alone, so a request that found no row stays
// set until setPendingScroll() is called again.
void MemoryWallCanvas::setContents(MemoryContents contents) {
  contents_ = std::move(contents);
  // Cached cell interfaces stand for indices of the old photos, so they go before the new rows
  // exist.
  if (auto* accessible =
          dynamic_cast<WallAccessible*>(QAccessible::queryAccessibleInterface(this))) {
    accessible->forget();
  }
  const FeedCard& card = contents_.card;
  title_->setText(QString::fromStdString(card.title()));
  auto* byline = static_cast<BylineLabel*>(byline_);
  byline->setWhole(QString::fromStdString(card.byline()));
  byline->setVisible(!card.byline().empty());

  // The count is of the photos shown, not the card's own count.
  auto* line = static_cast<QHBoxLayout*>(metadata_->layout());
  auto* count = new MemoryPhotoCount(static_cast<std::int64_t>(contents_.photos.size()),
                                     card.visibility(), metadata_);
  // replaceWidget() hands back the old layout item, owned by the caller, and does not delete the
  // old widget; both are freed here. Swapping before deleting keeps the count's place between the
  // byline and the missing text.
  delete line->replaceWidget(count_, count);
  delete count_;
  count_ = count;
  missing_->setText(missingText(contents_.missing));
  missing_->setVisible(contents_.missing >= 1);
  const std::string caption = card.caption().value_or(std::string());
  caption_->setText(QString::fromStdString(caption));
  caption_->setVisible(!caption.empty());
  // A memory whose entries are all unusable does not count as empty: with 0 photos and 3 missing,
  // the missing text shows and the placeholder stays hidden.
  placeholder_->setVisible(contents_.photos.empty() && contents_.missing == 0);

  ratios_.clear();
  ratios_.reserve(contents_.photos.size());
  std::vector<RemoteImageCells::Cell> made;
  made.reserve(contents_.photos.size());
  for (const FeedPhoto& photo : contents_.photos) {
    ratios_.push_back(photo.aspectRatio());
    made.push_back({{photo.preview(), std::nullopt, false}, true});
  }
  cells_->setCells(std::move(made));
  // A press begun on the old photos must not open whichever new photo has the same index.
  pressed_.reset();
  // layoutWidth() is at least 1, so -1 never matches and relayout() rebuilds the rows even at an
  // unchanged width.
  laidOutWidth_ = -1;
  relayout();
}

double MemoryWallCanvas::layoutWidth() const {
  // The wall's own width: the scroll bar, when shown, sits inside the right margin.
  return std::max<double>(width() - 2 * frameWidth() - 2 * margin, 1);
}

double MemoryWallCanvas::rowsTop() const {
  double top = titleBlock_->height() + WallRow::gap;
  // isVisibleTo() asks whether the placeholder would show along with the wall, so the offset is
  // right before the wall itself is on screen.
  if (placeholder_->isVisibleTo(this)) {
    top += placeholderHeight + WallRow::gap;
  }
  return top;
}

double MemoryWallCanvas::contentHeight() const {
  // The last entry of tops_ includes a gap after the final row, taken off here. Without rows there
  // is no such gap, and before the first relayout() tops_ has no entries.
  const double rows = rows_.empty() ? 0 : tops_.back() - WallRow::gap;
  return rowsTop() + rows + margin;
}

// Order matters: the title block gets its height before contentHeight() reads it, and the scroll
// range is set before follow() reads the position, since a shorter range may pull the position
// back.
void MemoryWallCanvas::relayout() {
  const double width = layoutWidth();
  if (width != laidOutWidth_) {
    laidOutWidth_ = width;
    WallRow::layout(ratios_, width, rows_);
    // Rows of 200 and 180 with a gap g give the tops 0, 200 + g and 380 + 2g. With no rows the
    // single entry is 0, so back() stays valid.
    tops_.resize(rows_.size() + 1);
    double top = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      tops_[i] = top;
      top += rows_[i].height + WallRow::gap;
    }
    tops_.back() = top;
  }
  const int blockWidth = static_cast<int>(width);
  // The title and caption wrap, so the height depends on the width and is asked of the layout for
  // this one.
  titleBlock_->resize(blockWidth, titleBlock_->layout()->totalHeightForWidth(blockWidth));
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  // Rounded up so the last fraction of a pixel can be reached: content of 1500.2 in a view of 600
  // gives a maximum of 901. Content that fits gives 0.
  bar->setRange(0, std::max(0, static_cast<int>(std::ceil(contentHeight())) -
                                   viewport()->height()));
  // Called outright because scrollContentsBy() does not run when the scroll position stays the
  // same, though the sizes may have changed.
  follow();
  viewport()->update();
}

void MemoryWallCanvas::follow() {
  const int scrolled = verticalScrollBar()->value();
  titleBlock_->move(margin, -scrolled);
  placeholder_->setGeometry(margin,
                            titleBlock_->height() + static_cast<int>(WallRow::gap) - scrolled,
                            static_cast<int>(layoutWidth()), placeholderHeight);
  if (!isVisible()) {
    // Nothing loads for a wall that is not on screen.
    cells_->setVisible({});
    cells_->setKept(RemoteImageCells::Range{});
    return;
  }
  const double screen = viewport()->height();
  const auto [first, end] = visibleRows();
  // One view height above and one below: a view of 600 scrolled to 1000 keeps the rows meeting
  // [400, 2200).
  const auto [keptFirst, keptEnd] = rowsBetween(scrolled - screen, scrolled + 2 * screen);
  const auto cellsOf = [this](int from, int to) {
    // An empty span must return early, since `to - 1` would otherwise name a row outside it, or
    // -1.
    return from >= to ? RemoteImageCells::Range{}
                      : RemoteImageCells::Range{rows_[static_cast<std::size_t>(from)].first,
                                                rows_[static_cast<std::size_t>(to - 1)].end};
  };
  cells_->setVisible(cellsOf(first, end));
  cells_->setKept(cellsOf(keptFirst, keptEnd));
}

// Binary search on the tops, leaving out their extra last entry. With three rows of 100, a gap of
// 4 and a base of 50, the range [152, 260) becomes [102, 210): row 0 ends at 150 and is skipped,
// row 2 starts at 208 and is kept, giving {1, 3}.
std::pair<int, int> MemoryWallCanvas::rowsBetween(double top, double bottom) const {
  const double base = rowsTop();
  const auto count = static_cast<std::ptrdiff_t>(rows_.size());
  // The first row whose bottom lies below `top`: the row before the first top past it.
  const auto after = std::upper_bound(tops_.begin(), tops_.begin() + count, top - base);
  // Clamped to 0 for a `top` above the first row, where no row precedes it, and for a wall without
  // rows.
  std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, (after - tops_.begin()) - 1);
  // The candidate row may end above `top`, when `top` falls in the gap below it or past the last
  // row.
  if (first < count && base + tops_[static_cast<std::size_t>(first)] +
                               rows_[static_cast<std::size_t>(first)].height <=
                           top) {
    ++first;
  }
  // A row starting exactly at `bottom` is left out. The max below keeps the result from running
  // backwards, so a range inside a gap comes out empty.
  const auto end = std::lower_bound(tops_.begin(), tops_.begin() + count, bottom - base);
  return {static_cast<int>(first), static_cast<int>(std::max(first, end - tops_.begin()))};
}

std::pair<int, int> MemoryWallCanvas::visibleRows() const {
  const double top = verticalScrollBar()->value();
  return rowsBetween(top, top + viewport()->height());
}

std::pair<int, int> MemoryWallCanvas::visibleCells() const {
  const auto [first, end] = visibleRows();
  if (first >= end) {
    return {0, 0};
  }
  return {rows_[static_cast<std::size_t>(first)].first,
          rows_[static_cast<std::size_t>(end - 1)].end};
}

// Finds the last row starting at or before the index. With rows [0, 3) and [3, 7), index 4 gives
// row 1; 7 fails contains() and -1 precedes the first row, so both give -1.
int MemoryWallCanvas::rowOf(int index) const {
  const auto found =
      std::upper_bound(rows_.begin(), rows_.end(), index,
                       [](int value, const WallRow& row) { return value < row.first; });
  if (found == rows_.begin() || !(found - 1)->contains(index)) {
    return -1;
  }
  return static_cast<int>(found - rows_.begin()) - 1;
}

QRectF MemoryWallCanvas::rowRect(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    return {};
  }
  const WallRow& shown = rows_[static_cast<std::size_t>(row)];
  // One gap fewer than there are cells.
  double width = WallRow::gap * (shown.end - shown.first - 1);
  for (int i = shown.first; i < shown.end; ++i) {
    width += shown.height * ratios_[static_cast<std::size_t>(i)];
  }
  return {static_cast<double>(margin),
          rowsTop() + rowTop(row) - verticalScrollBar()->value(), width, shown.height};
}

QRectF MemoryWallCanvas::cellRect(int index) const {
  const int row = rowOf(index);
  if (row < 0) {
    return {};
  }
  const WallRow& shown = rows_[static_cast<std::size_t>(row)];
  double left = margin;
  // Adds up the widths before the cell as paintEvent() and cellAt() do; the three must stay in
  // step, or clicks and repaints miss the drawn pictures.
  for (int i = shown.first; i < index; ++i) {
    left += shown.height * ratios_[static_cast<std::size_t>(i)] + WallRow::gap;
  }
  return {left, rowsTop() + rowTop(row) - verticalScrollBar()->value(),
          shown.height * ratios_[static_cast<std::size_t>(index)], shown.height};
}

std::optional<int> MemoryWallCanvas::cellAt(QPointF point) const {
  const double y = point.y() + verticalScrollBar()->value();
  // A sliver of a range picks out the row at this height; a point in a gap between rows gives
  // none.
  const auto [first, end] = rowsBetween(y, y + 1e-9);
  if (first >= end) {
    return std::nullopt;
  }
  const WallRow& row = rows_[static_cast<std::size_t>(first)];
  const double top = rowsTop() + rowTop(first);
  // The sliver can touch a row beginning just below the point, so the row is checked against the
  // exact height.
  if (y < top || y >= top + row.height) {
    return std::nullopt;
  }
  double left = margin;
  for (int i = row.first; i < row.end; ++i) {
    const double right = left + row.height * ratios_[static_cast<std::size_t>(i)];
    // Half-open, with the gaps belonging to no cell: in a row 200 high, a first cell of ratio 1.5
    // takes x from 20 up to but not including 320.
    if (point.x() >= left && point.x() < right) {
      return i;
    }
    left = right + WallRow::gap;
  }
  return std::nullopt;
}

void MemoryWallCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect exposed = event->rect();
  painter.fillRect(exposed, GalleryStyle::canvas());
  const qreal ratio = viewport()->devicePixelRatioF();
  const double scrolled = verticalScrollBar()->value();
  // QRect::bottom() is the last pixel inside the rectangle, so 1 is added to get the open end
  // rowsBetween() expects.
  const auto [first, end] = rowsBetween(scrolled + exposed.top(), scrolled + exposed.bottom() + 1);
  const double base = rowsTop() - scrolled;
  for (int row = first; row < end; ++row) {
    const WallRow& shown = rows_[static_cast<std::size_t>(row)];
    double left = margin;
    const double top = base + rowTop(row);
    for (int i = shown.first; i < shown.end; ++i) {
      const QRectF frame(left, top, shown.height * ratios_[static_cast<std::size_t>(i)],
                         shown.height);
      // Moved on before the test below, so that skipping an unexposed cell still leaves the next
      // one in its place.
      left = frame.right() + WallRow::gap;
      if (!frame.intersects(exposed)) {
        continue;
      }
      painter.save();
      // Keeps the picture inside its cell; the save and restore around it stop the clip from
      // carrying over to the next cell.
      painter.setClipRect(frame);
      painter.fillRect(frame, cellGround());
      cells_->paint(painter, i, frame, ratio);
      painter.restore();
    }
  }
}

void MemoryWallCanvas::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void MemoryWallCanvas::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  // Fills the visible and kept ranges that stayed empty while the wall was hidden.
  follow();
}

void MemoryWallCanvas::hideEvent(QHideEvent* event) {
  QAbstractScrollArea::hideEvent(event);
  // Empties both ranges, as the wall no longer counts as visible here.
  follow();
}

void MemoryWallCanvas::scrollContentsBy(int, int) {
  follow();
  viewport()->update();
}

// Tries at once and clears the request even if the row was already in full view and nothing moved.
// No index just cancels the request.
void MemoryWallCanvas::setPendingScroll(std::optional<int> index) {
  pendingScroll_ = index;
  if (!index) {
    return;
  }
  const int row = rowOf(*index);
  if (row < 0) {
    return;
  }
  const QRectF frame = rowRect(row);
  QScrollBar* bar = verticalScrollBar();
  if (frame.top() < 0) {
    // The top is negative here, so this scrolls up; floor turns -30.4 into -31 so that no sliver
    // of the row stays cut off.
    bar->setValue(bar->value() + static_cast<int>(std::floor(frame.top())));
  } else if (frame.bottom() > viewport()->height()) {
    // In a view of 600, a row from 500 to 700 scrolls by 100. One from 50 to 850 would need 250
    // but scrolls by 50, which puts its top at the view's top.
    const double below = frame.bottom() - viewport()->height();
    // A row taller than the view shows its top.
    bar->setValue(bar->value() + static_cast<int>(std::ceil(std::min(below, frame.top()))));
  }
  pendingScroll_.reset();
}

void MemoryWallCanvas::mousePressEvent(QMouseEvent* event) {
  pressed_.reset();
  if (event->button() == Qt::LeftButton) {
    pressed_ = cellAt(event->position());
  }
}

// Opens on release, and only over the cell that was pressed, so dragging off a cell cancels the
// click. The press is forgotten whichever button is released.
void MemoryWallCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const auto pressed = pressed_;
  pressed_.reset();
  if (event->button() == Qt::LeftButton && pressed && cellAt(event->position()) == pressed) {
    Q_EMIT openPhoto(*pressed);
  }
}

QMenu* MemoryWallCanvas::contextMenu(int index) {
  auto* menu = new QMenu(this);
  menu->addAction(QStringLiteral("查看照片"), this, [this, index] { Q_EMIT openPhoto(index); });
  // at() throws for an index outside the photos, so callers pass one from the current contents.
  const std::string& id = contents_.photos.at(static_cast<std::size_t>(index)).id();
  if (canDevelop_ && canDevelop_(id)) {
    // Copied because the id is a reference into contents_, which setContents() may replace while
    // the menu is still open.
    const QString shownId = QString::fromStdString(id);
    menu->addAction(QStringLiteral("本机显影"), this, [this, shownId] { Q_EMIT develop(shownId); });
  }
  return menu;
}

void MemoryWallCanvas::contextMenuEvent(QContextMenuEvent* event) {
  // Viewport events come with viewport coordinates.
  const auto at = cellAt(QPointF(event->pos()));
  if (!at) {
    return;
  }
  QMenu* menu = contextMenu(*at);
  // popup() returns while the menu is still showing, so the menu frees itself on closing instead
  // of being deleted here.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

} // namespace pelorin
