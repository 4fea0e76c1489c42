/*
 * Paints a row of equal-width segments by hand and turns clicks and arrow keys into a choice.
 * Painting and hit testing both take their boxes from segmentRect, so the area that reacts matches
 * the one drawn. Mouse and keyboard go through choose, which emits picked, while an owner pushes
 * state in through setCurrent, which stays silent, so an owner may answer picked with setCurrent
 * without starting a loop.
 */
#include "pelorin/develop/SegmentedPicker.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace pelorin {

SegmentedPicker::SegmentedPicker(const QString& label, QStringList segments, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)) {
  setAccessibleName(label);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QFont small = font();
  small.setPointSizeF(11);
  setFont(small);
}

QSize SegmentedPicker::sizeHint() const {
  return {116, 22};
}

// An index that is out of range or already current is ignored: the last valid choice stays and no
// repaint is queued.
void SegmentedPicker::setCurrent(int index) {
  if (index < 0 || index >= segments_.size() || index == current_) {
    return;
  }
  current_ = index;
  update();
}

QRectF SegmentedPicker::segmentRect(int index) const {
  const QRectF whole = QRectF(rect()).adjusted(1, 1, -1, -1);
  // The divisor is at least 1, so an empty list does not divide by zero. At the hinted width of
  // 116 the inset leaves 114: three segments are 38 wide each, and segment 1 starts at 1 + 38 =
  // 39.
  const qreal width = whole.width() / static_cast<qreal>(std::max<qsizetype>(segments_.size(), 1));
  return {whole.left() + width * index, whole.top(), width, whole.height()};
}

void SegmentedPicker::choose(int index) {
  if (index < 0 || index >= segments_.size() || index == current_) {
    return;
  }
  current_ = index;
  update();
  Q_EMIT picked(index);
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF whole = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
  painter.setBrush(QColor::fromRgbF(0, 0, 0, isEnabled() ? 0.22f : 0.12f));
  painter.drawRoundedRect(whole, 6, 6);
  for (int index = 0; index < segments_.size(); ++index) {
    const QRectF box = segmentRect(index);
    if (index == current_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(isEnabled() ? QColor(0x5a, 0x5a, 0x5e) : QColor(0x3a, 0x3a, 0x3d));
      painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    } else if (index > 0 && index - 1 != current_) {
      // Both edges of the raised segment go without a divider. With four segments and the choice
      // at 1, only the line between 2 and 3 is drawn.
      painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
      painter.drawLine(QPointF(box.left(), box.top() + 5), QPointF(box.left(), box.bottom() - 5));
    }
    painter.setPen(!isEnabled()        ? Palette::disabledText()
                   : index == current_ ? Palette::primary()
                                       : Palette::secondary());
    painter.drawText(box, Qt::AlignCenter, segments_[index]);
  }
  if (hasFocus()) {
    painter.setPen(QPen(Palette::accent(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  for (int index = 0; index < segments_.size(); ++index) {
    if (segmentRect(index).contains(event->position())) {
      choose(index);
      return;
    }
  }
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left) {
    // Stepping past either end gives -1 or the segment count, which choose rejects, so the choice
    // stops at the ends instead of wrapping.
    choose(current_ - 1);
  } else if (event->key() == Qt::Key_Right) {
    choose(current_ + 1);
  } else {
    QWidget::keyPressEvent(event);
  }
}

} // namespace pelorin
