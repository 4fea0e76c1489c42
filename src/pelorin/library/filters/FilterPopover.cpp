/*
 * Shows a content widget in a translucent popup window and draws the body and arrow itself. The
 * anchor is both the window's parent and the point that placement, the arrow and the press test
 * are measured from. Closing also deletes the popover, so an owner must not keep a plain pointer
 * past that; hiding it emits closed().
 */
#include "pelorin/library/filters/FilterPopover.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace pelorin {

namespace {

constexpr int arrowHeight = 8;
constexpr qreal corner = 10;

} // namespace

FilterPopover::FilterPopover(QWidget* anchor, QWidget* content)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      anchor_(anchor) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  setAccessibleName(QStringLiteral("筛选"));
  auto* column = new QVBoxLayout(this);
  // The content brings its own padding.
  column->setContentsMargins(0, arrowHeight, 0, 0);
  content->setParent(this);
  column->addWidget(content);
}

void FilterPopover::present() {
  // The size must be settled first, because the centring below uses width().
  adjustSize();
  if (anchor_.isNull()) {
    show();
    return;
  }
  const QPoint below = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, anchor_->height()));
  QRect frame(QPoint(below.x() - width() / 2, below.y() + 2), size());
  if (const QScreen* screen = anchor_->screen()) {
    // On a screen spanning 0 to 1919, a popover 400 wide centred on 1900 would start at 1700 and
    // is moved to 1519. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp requires, when the popover is wider than the screen.
    const QRect area = screen->availableGeometry();
    frame.moveLeft(
        std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - width())));
  }
  move(frame.topLeft());
  show();
}

void FilterPopover::mousePressEvent(QMouseEvent* event) {
  // A press on the button that opened the popover closes it; replayed, it would open it again.
  if (!anchor_.isNull() &&
      anchor_->rect().contains(anchor_->mapFromGlobal(event->globalPosition().toPoint()))) {
    setAttribute(Qt::WA_NoMouseReplay);
  }
  // The base handler closes a popup that is pressed outside its rectangle, so the replay attribute
  // has to be set before this call.
  QFrame::mousePressEvent(event);
}

void FilterPopover::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QFrame::keyPressEvent(event);
}

void FilterPopover::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  Q_EMIT closed();
}

void FilterPopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF body = QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(body, corner, corner);
  // The arrow points up at the button, from the middle of the top edge.
  const qreal middle = anchor_.isNull()
                           ? body.center().x()
                           : mapFromGlobal(anchor_->mapToGlobal(anchor_->rect().center())).x();
  QPainterPath arrow;
  // The base lies one pixel inside the body, so the union is a single shape and no outline crosses
  // the foot of the arrow. The tip follows the anchor even when the window was shifted sideways.
  arrow.moveTo(middle - arrowHeight, body.top() + 1);
  arrow.lineTo(middle, 0.5);
  arrow.lineTo(middle + arrowHeight, body.top() + 1);
  arrow.closeSubpath();
  shape = shape.united(arrow);
  painter.fillPath(shape, Palette::window());
  painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
  painter.drawPath(shape);
}

} // namespace pelorin
