/*
 * Keeps a text field, a clear button and the workspace's stored query in step, and draws the plate
 * and focus ring behind them. Edits travel one way, through write() into the workspace, and come
 * back through showQuery(), so the stored query decides what the field and button show. Focus
 * travels separately: the field's signal starts a fade, the fade moves ring_, and painting reads
 * nothing else to draw the ring.
 */
#include "pelorin/library/filters/SearchBox.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/library/PlainButton.hpp"
#include "pelorin/kit/Motion.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace pelorin {

void SearchField::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The base handler is skipped for these keys, so the line edit emits no returnPressed;
    // dropping the focus leads to focusOutEvent and from there to the ring fading out.
    clearFocus();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void SearchField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  Q_EMIT focusChanged(true);
}

void SearchField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  Q_EMIT focusChanged(false);
}

SearchBox::SearchBox(Workspace& workspace, QWidget* parent)
    : QFrame(parent), workspace_(workspace), field_(new SearchField(this)),
      clear_(new PlainButton("xmark.circle.fill", Palette::tertiary(), this)) {
  setMinimumWidth(120);
  setMaximumWidth(176);
  setFixedHeight(28);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto* glass = new QLabel(this);
  glass->setPixmap(QPixmap::fromImage(
      Icons::image("magnifyingglass", QSize(13, 13), Palette::secondary(), devicePixelRatioF())));
  field_->setFrame(false);
  field_->setPlaceholderText(QStringLiteral("搜索当前范围"));
  field_->setToolTip(QStringLiteral("搜索图库  ") + Shortcut::legend(Shortcut::search));
  field_->setAccessibleName(QStringLiteral("搜索当前范围"));
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Text, Palette::primary());
  palette.setColor(QPalette::PlaceholderText, Palette::placeholder());
  field_->setPalette(palette);
  clear_->setAccessibleName(QStringLiteral("清除搜索"));
  clear_->setIconSize(QSize(13, 13));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  row->addWidget(glass, 0, Qt::AlignVCenter);
  row->addWidget(field_, 1, Qt::AlignVCenter);
  row->addWidget(clear_, 0, Qt::AlignVCenter);

  // The animation counts in milliseconds, hence the factor of 1000.
  fade_.setDuration(static_cast<int>(Motion::stateDuration * 1000));
  fade_.setEasingCurve(Motion::easeOut());
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    ring_ = value.toReal();
    update();
  });

  // textEdited fires for the user's edits but not for setText(), so the text showQuery() puts in
  // the field is not written back to the workspace.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { write(text); });
  connect(field_, &SearchField::focusChanged, this,
          [this](bool focused) { focusChanged(focused); });
  connect(clear_, &QToolButton::clicked, this, [this] { write(QString()); });
  connect(&workspace_, &Workspace::selectionChanged, this, [this] { showQuery(); });
  showQuery();
}

// For the clear button the field still holds the old text at this point, so the showQuery() call
// is also what empties it.
void SearchBox::write(const QString& text) {
  workspace_.libraryFilter(&ostrel::Selection::query).set(text.toStdString());
  // The change signal comes later; the button follows the text at once.
  showQuery();
}

// Shows the stored query; the typed text stays while it is the same (cursor and input method
// composition are kept).
void SearchBox::showQuery() {
  const QString query = QString::fromStdString(workspace_.selection().query);
  if (field_->text() != query) {
    field_->setText(query);
  }
  clear_->setVisible(!query.isEmpty());
}

void SearchBox::focusChanged(bool focused) {
  // ring_ keeps the value it had when the fade was stopped, so losing the focus at 0.4 fades from
  // 0.4 down to 0 without a jump.
  fade_.stop();
  const qreal target = focused ? 1 : 0;
  if (ReduceMotion::enabled()) {
    // No animation runs here to report a value, so the ring is set and repainted by hand.
    ring_ = target;
    update();
    return;
  }
  fade_.setStartValue(ring_);
  fade_.setEndValue(target);
  fade_.start();
}

void SearchBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath plate;
  plate.addRoundedRect(QRectF(rect()), 6, 6);
  painter.fillPath(plate, QColor(0, 0, 0, 51));
  if (ring_ <= 0) {
    return;
  }
  QColor accent = Palette::accent();
  // The ring's opacity tops out at 0.8; halfway through the fade it is 0.4.
  accent.setAlphaF(static_cast<float>(0.8 * ring_));
  // Stroked inside the edge: the line's centre is half its width in from the border.
  const qreal half = 0.75;
  QPainterPath ring;
  // The radius shrinks with the inset, 6 to 5.25, so the ring's corners stay concentric with the
  // plate's.
  ring.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 6 - half, 6 - half);
  painter.setPen(QPen(accent, 1.5));
  painter.drawPath(ring);
}

} // namespace pelorin
