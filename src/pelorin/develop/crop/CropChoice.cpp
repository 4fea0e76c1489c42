/*
 * Draws a compact drop-down button and builds its menu afresh from the stored titles at every
 * click. A pick only emits the index; the button's own selection stays until the owner answers
 * with setCurrent. Neither setter emits picked, so an owner can push its state back without
 * starting a loop.
 */
#include "pelorin/develop/crop/CropChoice.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace pelorin {

namespace {

constexpr int chevronSide = 9;
constexpr int padding = 8;

} // namespace

CropChoice::CropChoice(const QString& name, QWidget* parent)
    : QPushButton(parent), menu_(new QMenu(this)) {
  setAccessibleName(name);
  setFocusPolicy(Qt::TabFocus);
  setFlat(true);
  setFixedHeight(22);
  connect(this, &QPushButton::clicked, this, [this] {
    rebuildMenu();
    menu_->popup(mapToGlobal(QPoint(0, height())));
  });
}

// The selection is kept by index, not by text, so reworded titles keep the same choice. With index
// 5 and a new list of 3, it falls back to 0; an empty list gives an empty text, since value()
// tolerates a missing index.
void CropChoice::setTitles(const QStringList& titles) {
  if (titles == titles_) {
    return;
  }
  titles_ = titles;
  if (current_ >= titles_.size()) {
    current_ = 0;
  }
  setText(titles_.value(current_));
  updateGeometry();
  update();
}

// An index of -1 or one equal to the number of titles is ignored, and the old choice stays.
void CropChoice::setCurrent(int index) {
  if (index < 0 || index >= titles_.size() || index == current_) {
    return;
  }
  current_ = index;
  setText(titles_.value(current_));
  update();
}

void CropChoice::rebuildMenu() {
  menu_->clear();
  auto* group = new QActionGroup(menu_);
  for (int index = 0; index < titles_.size(); ++index) {
    QAction* action = menu_->addAction(titles_[index]);
    action->setCheckable(true);
    action->setChecked(index == current_);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, index] { Q_EMIT picked(index); });
  }
}

// Measures the widest title rather than the current one, so the hint stays the same when another
// choice is shown. The extra 33 is three paddings of 8 and the chevron's 9.
QSize CropChoice::sizeHint() const {
  int widest = 0;
  for (const QString& title : titles_) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(title));
  }
  return {widest + 3 * padding + chevronSide, 22};
}

void CropChoice::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  hovering_ = true;
  update();
}

void CropChoice::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  hovering_ = false;
  update();
}

void CropChoice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a unit inward puts the one-unit outline on pixel centres at ratio 1, so it is not smeared
  // or cut off at the edge.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath rounded;
  rounded.addRoundedRect(frame, 5, 5);
  painter.fillPath(rounded,
                   hovering_ && isEnabled() ? Palette::hover() : QColor(255, 255, 255, 10));
  painter.setPen(QColor(255, 255, 255, 28));
  painter.drawPath(rounded);
  painter.setPen(isEnabled() ? Palette::primary() : Palette::disabledText());
  // Leaves 8 on the left and 25 on the right, the same 33 that sizeHint adds; a narrower button
  // elides its title.
  const QRectF textArea = QRectF(rect()).adjusted(padding, 0, -(2 * padding + chevronSide), 0);
  painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, int(textArea.width())));
  const QRectF chevron(width() - padding - chevronSide, (height() - chevronSide) / 2.0, chevronSide,
                       chevronSide);
  Icons::paint(painter, chevron, "chevron.down",
               isEnabled() ? Palette::secondary() : Palette::disabledText());
  if (hasFocus()) {
    painter.setPen(QPen(Palette::accent(), 1.5));
    painter.drawPath(rounded);
  }
}

} // namespace pelorin
