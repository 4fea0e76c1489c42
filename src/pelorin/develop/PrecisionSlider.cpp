#include "pelorin/develop/PrecisionSlider.hpp"

#include "pelorin/develop/InspectorModifiers.hpp"
#include "pelorin/develop/PrecisionSliderAccessible.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QAccessible>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace pelorin {

namespace {

// -1 or +1 for the arrow keys, 0 for every other key.
int arrowSteps(int key) {
  switch (key) {
  case Qt::Key_Left:
  case Qt::Key_Down:
    return -1;
  case Qt::Key_Right:
  case Qt::Key_Up:
    return 1;
  default:
    return 0;
  }
}

bool givesFocusUp(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

QColor white(double level, double alpha = 1) {
  return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// The colour track of a parameter whose two directions are two colours, or none. The middle is
// a light grey of two thirds white.
std::optional<QLinearGradient> colourTrack(Adjustment parameter, const QRectF& track) {
  QLinearGradient gradient(track.left(), 0, track.right(), 0);
  gradient.setColorAt(0.5, white(2.0 / 3));
  switch (parameter) {
  case Adjustment::warmth:
    gradient.setColorAt(0, Palette::blue());
    gradient.setColorAt(1, Palette::yellow());
    return gradient;
  case Adjustment::tint:
    gradient.setColorAt(0, Palette::green());
    gradient.setColorAt(1, QColor::fromRgbF(0.89f, 0.35f, 0.90f));
    return gradient;
  default:
    return std::nullopt;
  }
}

// Rounds a coordinate to the device pixel grid, so thin lines stay sharp.
double snapped(double coordinate, double pixelRatio) {
  return std::round(coordinate * pixelRatio) / pixelRatio;
}

} // namespace

PrecisionSlider::PrecisionSlider(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  PrecisionSliderAccessible::install();
}

void PrecisionSlider::setParameter(Adjustment parameter) {
  parameter_ = parameter;
  update();
}

void PrecisionSlider::setValue(double value) {
  if (value == value_) {
    return;
  }
  value_ = value;
  update();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent changed(this, value_);
    QAccessible::updateAccessibility(&changed);
  }
}

void PrecisionSlider::setHovering(bool hovering) {
  if (hovering == hovering_) {
    return;
  }
  hovering_ = hovering;
  update();
}

void PrecisionSlider::setCommit(Commit commit) {
  commit_ = commit ? std::move(commit) : [](double) {};
}

bool PrecisionSlider::step(int steps, StepModifiers modifiers) {
  if (!isEnabled()) {
    return false;
  }
  adjust(nudged(parameter_, value_, steps, modifiers));
  return true;
}

QRectF PrecisionSlider::track() const {
  return QRectF(rect()).adjusted(trackInset, 0, -trackInset, 0);
}

double PrecisionSlider::position(double value) const {
  const QRectF line = track();
  const double fraction = (value - minimum()) / (maximum() - minimum());
  return line.left() + std::clamp(fraction, 0.0, 1.0) * line.width();
}

QSize PrecisionSlider::sizeHint() const {
  return {160, 24};
}

QSize PrecisionSlider::minimumSizeHint() const {
  return {int(2 * trackInset) + 24, 24};
}

bool PrecisionSlider::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Claim the keys the slider acts on while it has the focus.
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!commandOrControl(key.modifiers()) &&
        (arrowSteps(key.key()) != 0 || givesFocusUp(key.key()))) {
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FocusIn ||
      event->type() == QEvent::FocusOut) {
    update();
  }
  return QWidget::event(event);
}

void PrecisionSlider::paintEvent(QPaintEvent*) {
  const QRectF line = track();
  if (line.width() <= 0) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Device pixels per point of whatever is painted on: the screen, or an image being rendered to.
  const double pixel = painter.deviceTransform().m11();
  const double midY = height() / 2.0;
  const bool enabled = isEnabled();
  const bool active = enabled && (hovering_ || drag_);

  const QRectF groove(line.left(), snapped(midY - 1.5, pixel), line.width(), 3);
  painter.setBrush(white(active ? 0.46 : 0.38, enabled ? 1 : 0.45));
  painter.drawRoundedRect(groove, 1.5, 1.5);

  const double zeroX = position(0);
  const double knobX = position(value_);
  if (enabled) {
    if (const auto colours = colourTrack(parameter_, line)) {
      painter.setBrush(*colours);
      painter.drawRoundedRect(groove, 1.5, 1.5);
    } else {
      painter.setBrush(white(0.88));
      painter.drawRect(
          QRectF(std::min(zeroX, knobX), groove.top(), std::abs(knobX - zeroX), groove.height()));
    }
  }

  painter.setBrush(white(0.8, enabled ? 0.9 : 0.35));
  painter.drawRect(QRectF(snapped(zeroX - 0.5, pixel), snapped(midY - 4, pixel), 1, 8));

  const double radius = active ? 5.5 : 4.5;
  const QPointF knob(knobX, midY);
  painter.setPen(QPen(white(0.1), 2));
  painter.setBrush(white(enabled ? 0.94 : 0.48));
  painter.drawEllipse(knob, radius, radius);
  if (hasFocus()) {
    // Qt draws no focus ring of its own on a painted control; keyboard users need to see where
    // the arrow keys go.
    painter.setPen(QPen(Palette::accent(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(knob, radius + 2.5, radius + 2.5);
  }
}

void PrecisionSlider::mousePressEvent(QMouseEvent* event) {
  if (!acceptsPress(*event)) {
    event->ignore();
    return;
  }
  const double x = event->position().x();
  const bool fine = fineDrag(event->modifiers());
  if (!fine && std::abs(x - position(value_)) > knobGrab) {
    const QRectF line = track();
    adjust(dragged(parameter_, minimum(), (x - line.left()) / line.width(), false));
  }
  drag_ = Drag{.startX = x, .startValue = value_, .fine = fine};
  update();
}

void PrecisionSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!acceptsPress(*event)) {
    event->ignore();
    return;
  }
  // The second press of a double click resets and starts no drag.
  drag_.reset();
  adjust(0);
  update();
}

void PrecisionSlider::mouseMoveEvent(QMouseEvent* event) {
  const QRectF line = track();
  if (!drag_ || line.width() <= 0) {
    event->ignore();
    return;
  }
  const double fraction = (event->position().x() - drag_->startX) / line.width();
  adjust(dragged(parameter_, drag_->startValue, fraction, drag_->fine));
}

void PrecisionSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !drag_) {
    event->ignore();
    return;
  }
  drag_.reset();
  update();
}

void PrecisionSlider::keyPressEvent(QKeyEvent* event) {
  if (commandOrControl(event->modifiers())) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (givesFocusUp(event->key())) {
    clearFocus();
    event->accept();
    return;
  }
  if (const int steps = arrowSteps(event->key()); steps != 0) {
    step(steps, stepModifiers(event->modifiers()));
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool PrecisionSlider::acceptsPress(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton || !isEnabled() || track().width() <= 0) {
    return false;
  }
  // Take the focus away from whatever control holds it, as a click on empty space of the window
  // would: a value field being typed in commits its text as it loses the focus.
  QWidget* top = window();
  if (QWidget* focused = top->focusWidget()) {
    focused->clearFocus();
  }
  return top->focusWidget() == nullptr;
}

void PrecisionSlider::adjust(double value) {
  if (!isEnabled() || value == value_) {
    return;
  }
  setValue(value);
  commit_(value);
}

} // namespace pelorin
