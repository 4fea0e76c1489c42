/*
 * Draws share links as rows of one fixed height and turns clicks on their painted buttons into
 * signals. No row is a widget: rowRect() derives a row's place from its index and the scroll
 * value, and painting and hit testing both use the button rectangles built on it, so what is drawn
 * is what reacts. Changes to the links end in relayout(), which renews the scroll range. A press
 * is remembered in pressed_ and counts as a click if the release hits the same button.
 */
#include "pelorin/cloud/MemoryLinksListView.hpp"

#include "pelorin/cloud/MemoryLinksSheet.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

namespace pelorin {

using namespace SheetControls;

namespace {

// Margins of a row: 4 above and below, 10 at the sides; the two lines 4 apart.
constexpr int rowMargin = 4;
constexpr int sideInset = 10;
constexpr int lineGap = 4;
constexpr int buttonHeight = 22;
constexpr int buttonGap = 4;
constexpr int buttonPadding = 8;
constexpr int textToButtons = 12;

QString copyText(bool copied) {
  return copied ? QStringLiteral("已复制") : QStringLiteral("复制");
}

} // namespace

MemoryLinksListView::MemoryLinksListView(std::optional<QTimeZone> zone, QWidget* parent)
    : QAbstractScrollArea(parent), zone_(std::move(zone)) {
  setFixedHeight(listHeight);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ThinScrollBar::apply(verticalScrollBar());
  viewport()->setAutoFillBackground(false);
  setFont(bodyFont());
  relayout();
}

// pressed_ holds a row index, which could name another link after the change, so it is cleared
// here as in prepend() and remove(). copied_ holds an id and stays valid when rows move.
void MemoryLinksListView::setLinks(std::vector<MemoryLink> links) {
  links_ = std::move(links);
  pressed_.reset();
  relayout();
}

void MemoryLinksListView::prepend(MemoryLink link) {
  links_.insert(links_.begin(), std::move(link));
  pressed_.reset();
  relayout();
}

void MemoryLinksListView::remove(const std::string& id) {
  std::erase_if(links_, [&](const MemoryLink& link) { return link.id == id; });
  pressed_.reset();
  relayout();
}

// A repaint is enough: the mark changes neither the row height nor the button's width.
void MemoryLinksListView::setCopied(std::optional<std::string> id) {
  copied_ = std::move(id);
  viewport()->update();
}

// The same for every row, which lets visibleRange() and hitAt() find rows by division. With a body
// line of 16 and a caption line of 13 it is 8 + 16 + 4 + 13 = 41.
int MemoryLinksListView::rowHeight() const {
  return 2 * rowMargin + QFontMetrics(bodyFont()).height() + lineGap +
         QFontMetrics(captionFont()).height();
}

// The product is formed in std::size_t and capped before the cast, which leaves int room for the
// sums in visibleRange(). Ten rows of 41 in a view of 184 give a range of 0 to 226. setRange()
// also pulls the scroll value back when removed links make the list shorter.
void MemoryLinksListView::relayout() {
  const int content = static_cast<int>(
      std::min<std::size_t>(links_.size() * static_cast<std::size_t>(rowHeight()), INT_MAX / 2));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(rowHeight());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  viewport()->update();
}

// The end is rounded up to take in a row cut off at the bottom. With rows of 41, a scroll value of
// 50 and a view of 184, first is 50 / 41 = 1 and end is 274 / 41 = 6. Both are held to the number
// of links, so an empty list gives an empty range.
std::pair<std::size_t, std::size_t> MemoryLinksListView::visibleRange() const {
  const int height = rowHeight();
  const int top = verticalScrollBar()->value();
  const auto first = static_cast<std::size_t>(top / height);
  const auto end = static_cast<std::size_t>((top + viewport()->height() + height - 1) / height);
  return {std::min(first, links_.size()), std::min(end, links_.size())};
}

QRect MemoryLinksListView::rowRect(std::size_t row) const {
  const int height = rowHeight();
  const int top = static_cast<int>(row) * height - verticalScrollBar()->value();
  return {0, top, viewport()->width(), height};
}

int MemoryLinksListView::buttonWidth(const QString& title) const {
  return QFontMetrics(bodyFont()).horizontalAdvance(title) + 2 * buttonPadding;
}

// QRect::right() is the last pixel inside the rectangle, hence the + 1. In a view 400 wide a
// button of 42 starts at 399 - 10 - 42 + 1 = 348 and ends at 389, leaving the inset of 10.
QRect MemoryLinksListView::revokeButtonRect(std::size_t row) const {
  const QRect frame = rowRect(row);
  const int width = buttonWidth(QStringLiteral("撤销"));
  return {frame.right() - sideInset - width + 1, frame.center().y() - buttonHeight / 2, width,
          buttonHeight};
}

QRect MemoryLinksListView::copyButtonRect(std::size_t row) const {
  const QRect revoke = revokeButtonRect(row);
  // As wide as its longer title, so the mark does not move the button.
  const int width = buttonWidth(copyText(true));
  return {revoke.left() - buttonGap - width, revoke.top(), width, buttonHeight};
}

QString MemoryLinksListView::copyTitle(std::size_t row) const {
  return copyText(copied_ && *copied_ == links_.at(row).id);
}

bool MemoryLinksListView::copyable(const MemoryLink& link) {
  return !link.isExpired && !link.isRevoked && !link.isQuotaExceeded;
}

// The width is the same as textWidth in paintRow(); the two must agree or the address would not
// fit the space it is drawn in.
QString MemoryLinksListView::shownAddress(std::size_t row) const {
  const int width = copyButtonRect(row).left() - textToButtons - sideInset;
  return elidedMiddle(bodyFont(), QString::fromStdString(links_.at(row).url), width);
}

QString MemoryLinksListView::summary(std::size_t row) const {
  return MemoryLinksSheet::summary(links_.at(row), zone_);
}

void MemoryLinksListView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(viewport()->rect()), 6, 6);
  painter.fillPath(frame, Palette::field());
  const auto [first, end] = visibleRange();
  // Set after the background is filled, so that rows scrolled partly out of view do not paint over
  // the rounded corners.
  painter.setClipPath(frame);
  for (std::size_t row = first; row < end; ++row) {
    paintRow(painter, row);
  }
}

void MemoryLinksListView::paintRow(QPainter& painter, std::size_t row) {
  const MemoryLink& link = links_[row];
  const QRect frame = rowRect(row);
  const bool enabled = isEnabled();
  const auto tone = [&](const QColor& color) { return enabled ? color : Palette::disabledText(); };
  // The separator lies on the row's last pixel line; the last link has none.
  if (row + 1 < links_.size()) {
    painter.fillRect(QRect(sideInset, frame.bottom(), frame.width() - 2 * sideInset, 1),
                     Palette::quaternary());
  }
  const QFontMetrics body(bodyFont());
  const QFontMetrics caption(captionFont());
  const int textWidth = copyButtonRect(row).left() - textToButtons - sideInset;
  const int urlTop = frame.top() + rowMargin;
  painter.setFont(bodyFont());
  painter.setPen(tone(Palette::primary()));
  painter.drawText(QRect(sideInset, urlTop, textWidth, body.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownAddress(row));
  painter.setFont(captionFont());
  painter.setPen(tone(Palette::secondary()));
  painter.drawText(QRect(sideInset, urlTop + body.height() + lineGap, textWidth, caption.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   caption.elidedText(summary(row), Qt::ElideRight, textWidth));
  // buttonWidth() measures in the body font, so the titles must be drawn in it.
  painter.setFont(bodyFont());
  const QRect copy = copyButtonRect(row);
  const bool canCopy = enabled && copyable(link);
  if (pressed_ == Hit{row, Button::Copy} && canCopy) {
    painter.fillRect(copy, Palette::hover());
  }
  painter.setPen(canCopy ? Palette::accent() : Palette::disabledText());
  painter.drawText(copy, Qt::AlignCenter | Qt::TextSingleLine, copyTitle(row));
  const QRect revoke = revokeButtonRect(row);
  if (pressed_ == Hit{row, Button::Revoke} && enabled) {
    painter.fillRect(revoke, Palette::hover());
  }
  painter.setPen(tone(Palette::red()));
  painter.drawText(revoke, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("撤销"));
}

void MemoryLinksListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

std::optional<MemoryLinksListView::Hit> MemoryLinksListView::hitAt(const QPoint& point) const {
  const int offset = point.y() + verticalScrollBar()->value();
  // A release can come from above the viewport. Division truncates towards zero, so without this
  // test an offset of -5 would name row 0.
  if (offset < 0) {
    return std::nullopt;
  }
  const auto row = static_cast<std::size_t>(offset / rowHeight());
  if (row >= links_.size()) {
    return std::nullopt;
  }
  if (copyButtonRect(row).contains(point)) {
    return Hit{row, Button::Copy};
  }
  if (revokeButtonRect(row).contains(point)) {
    return Hit{row, Button::Revoke};
  }
  return std::nullopt;
}

void MemoryLinksListView::mousePressEvent(QMouseEvent* event) {
  // A press with another mouse button clears a remembered one.
  pressed_ = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : std::nullopt;
  viewport()->update();
}

void MemoryLinksListView::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before any signal goes out, so the highlight ends even when the release hits elsewhere
  // and nothing is reported.
  const std::optional<Hit> pressed = std::exchange(pressed_, std::nullopt);
  viewport()->update();
  if (event->button() != Qt::LeftButton || !pressed ||
      hitAt(event->position().toPoint()) != pressed || !isEnabled()) {
    return;
  }
  const MemoryLink& link = links_[pressed->row];
  if (pressed->button == Button::Revoke) {
    // hitAt() also reports the copy button of a link that cannot be copied, so copyable() is asked
    // before copyClicked; revoking has no such condition.
    Q_EMIT revokeClicked(link.id);
  } else if (copyable(link)) {
    Q_EMIT copyClicked(link.id);
  }
}

} // namespace pelorin
