/*
 * Presents a row of exclusive segments that acts as one control for focus and keys. Clicks arrive
 * through the button group and arrow keys through keyPressEvent(); both end in choose(), which
 * reports either a new choice or a repeated one. setCurrent() moves the choice without emitting
 * either signal.
 */
#include "pelorin/widgets/SegmentedControl.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace pelorin {

namespace {

constexpr int controlHeight = 24;
// Leaves the segments 24 - 2 * 2 = 20 high. Their corner radius of 5 is the outer radius of 7 less
// this inset, so the curves run parallel.
constexpr int inset = 2;

const char* const segmentStyle =
    "QPushButton { border: none; border-radius: 5px; padding: 0 10px; background: transparent; }"
    "QPushButton:checked { background: rgba(255, 255, 255, 46); }"
    "QPushButton:hover:!checked { background: rgba(255, 255, 255, 14); }";

} // namespace

SegmentedControl::SegmentedControl(const QStringList& titles, const QString& label, QWidget* parent)
    : QWidget(parent) {
  setAccessibleName(label);
  setFocusPolicy(Qt::TabFocus);
  setFixedHeight(controlHeight);
  QHBoxLayout* layout = SheetControls::row(this, 0);
  layout->setContentsMargins(inset, inset, inset, inset);
  group_.setExclusive(true);
  for (int index = 0; index < titles.size(); ++index) {
    auto* segment = new QPushButton(titles[index], this);
    segment->setCheckable(true);
    // The segments take no focus, so the arrow keys reach the control itself and its focus ring
    // shows.
    segment->setFocusPolicy(Qt::NoFocus);
    segment->setAutoDefault(false);
    segment->setFont(SheetControls::bodyFont());
    segment->setStyleSheet(QString::fromLatin1(segmentStyle));
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    SheetControls::setTextColor(segment, Palette::primary());
    group_.addButton(segment, index);
    layout->addWidget(segment, 1);
  }
  if (!titles.isEmpty()) {
    group_.button(0)->setChecked(true);
  }
  // idClicked comes from clicks and not from setChecked(), so setCurrent() does not lead back into
  // choose().
  connect(&group_, &QButtonGroup::idClicked, this, &SegmentedControl::choose);
}

void SegmentedControl::setCurrent(int index) {
  // An index without a segment leaves the choice as it was.
  if (QAbstractButton* segment = group_.button(index)) {
    current_ = index;
    segment->setChecked(true);
  }
}

QString SegmentedControl::title(int index) const {
  const QAbstractButton* segment = group_.button(index);
  return segment ? segment->text() : QString();
}

int SegmentedControl::count() const {
  return static_cast<int>(group_.buttons().size());
}

void SegmentedControl::choose(int index) {
  if (index == current_) {
    Q_EMIT reselected(index);
    return;
  }
  setCurrent(index);
  Q_EMIT currentChanged(index);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
  const bool back = event->key() == Qt::Key_Left;
  if (!back && event->key() != Qt::Key_Right) {
    QWidget::keyPressEvent(event);
    return;
  }
  const bool mirrored = layoutDirection() == Qt::RightToLeft;
  // Left steps back in left-to-right layouts; in right-to-left ones back and mirrored are both
  // true, so it steps forward.
  const int step = (back != mirrored) ? -1 : 1;
  const int next = current_ + step;
  // At either end the key does nothing rather than wrapping around.
  if (next >= 0 && next < count()) {
    choose(next);
  }
}

void SegmentedControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::control());
  painter.drawRoundedRect(QRectF(rect()), 7, 7);
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::accent(), 2));
    // The pen is 2 wide and centred on its path, so moving the path in by 1 keeps the whole ring
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  }
}

} // namespace pelorin
