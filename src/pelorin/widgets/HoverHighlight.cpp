/*
 * Fades a highlight in and out as the pointer comes and goes, and paints it behind a widget. For
 * an attached widget, Tracker turns the target's events into setHovering(), which runs the fade;
 * each new level emits changed(), and Backdrop::follow() then moves, shows or hides the backdrop,
 * which draws through paint(). The highlight belongs to the target and the tracker to the
 * highlight, while the backdrop usually belongs to the target's parent and so is deleted
 * separately.
 */
#include "pelorin/widgets/HoverHighlight.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Motion.hpp"
#include "pelorin/kit/ReduceMotion.hpp"

#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <cmath>

namespace pelorin {

namespace {

// Paints an attached highlight: a sibling just below the target, covering the target grown by
// the inset, shown only while the highlight is visible.
class Backdrop : public QWidget {
public:
  // A target without a parent becomes the backdrop's own parent, since it has no siblings. The
  // choice is made once, so the target needs its parent before it is attached.
  Backdrop(HoverHighlight* highlight, QWidget* target)
      : QWidget(target->parentWidget() ? target->parentWidget() : target), highlight_(highlight),
        target_(target) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

  void follow() {
    if (!target_) {
      return;
    }
    const bool sibling = parentWidget() != target_;
    const QRect content = sibling ? target_->geometry() : target_->rect();
    // Rounding up keeps a fractional inset from being cut off: with an inset of 2.5, a 20 by 20
    // target at (10, 10) gives a 26 by 26 backdrop at (7, 7).
    const int grow = int(std::ceil(highlight_->inset()));
    setGeometry(content.adjusted(-grow, -grow, grow, grow));
    if (highlight_->level() <= 0 || !target_->isVisible()) {
      hide();
      return;
    }
    if (sibling) {
      stackUnder(target_);
    }
    show();
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (!target_) {
      return;
    }
    const QRect content = parentWidget() != target_ ? target_->geometry() : target_->rect();
    QPainter painter(this);
    // The content is in the parent's coordinates and the painter in the backdrop's, hence the
    // shift: a target at 10 in a backdrop at 7 is painted at 3.
    highlight_->paint(painter, QRectF(content.translated(-pos())));
  }

private:
  HoverHighlight* highlight_;
  // Cleared when the target goes, which also stops the use of highlight_, since the highlight is
  // the target's child and goes with it.
  QPointer<QWidget> target_;
};

// Feeds the target's pointer, geometry and visibility events to the highlight and its backdrop.
class Tracker : public QObject {
public:
  Tracker(HoverHighlight* highlight, Backdrop* backdrop)
      : QObject(highlight), highlight_(highlight), backdrop_(backdrop) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!backdrop_) {
      return false;
    }
    switch (event->type()) {
    case QEvent::Enter:
      highlight_->setHovering(true);
      break;
    case QEvent::MouseButtonPress:
      followMenu(watched);
      break;
    case QEvent::Leave:
    case QEvent::Hide:
      highlight_->setHovering(false);
      // A hidden target takes its backdrop along at once, without waiting for the fade's next
      // step.
      backdrop_->follow();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
      backdrop_->follow();
      break;
    default:
      break;
    }
    return false;
  }

private:
  // A button's menu takes the pointer while it is open, so the button hears no Leave when the
  // pointer ends up elsewhere: as the menu closes, the pointer is looked for where it is.
  void followMenu(QObject* watched) {
    auto* button = qobject_cast<QToolButton*>(watched);
    QMenu* menu = button != nullptr ? button->menu() : nullptr;
    // A menu already followed is not connected again, so one closing gives one check.
    if (menu == nullptr || menu == menu_) {
      return;
    }
    if (menu_) {
      disconnect(menu_, &QMenu::aboutToHide, this, nullptr);
    }
    menu_ = menu;
    const QPointer<QToolButton> target(button);
    connect(menu, &QMenu::aboutToHide, this, [this, target] {
      if (target) {
        highlight_->setHovering(target->rect().contains(target->mapFromGlobal(QCursor::pos())));
      }
    });
  }

  HoverHighlight* highlight_;
  QPointer<Backdrop> backdrop_;
  QPointer<QMenu> menu_;
};

} // namespace

HoverHighlight::HoverHighlight(qreal inset, QObject* parent)
    : QObject(parent), inset_(inset), fade_(this) {
  fade_.setDuration(int(std::lround(Motion::stateDuration * 1000)));
  fade_.setEasingCurve(Motion::easeOut());
  connect(&fade_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& level) { setLevel(level.toReal()); });
}

HoverHighlight* HoverHighlight::attach(QWidget* target, qreal inset) {
  auto* highlight = new HoverHighlight(inset, target);
  auto* backdrop = new Backdrop(highlight, target);
  auto* tracker = new Tracker(highlight, backdrop);
  target->installEventFilter(tracker);
  connect(highlight, &HoverHighlight::changed, backdrop, &Backdrop::follow);
  connect(highlight, &QObject::destroyed, backdrop, &QObject::deleteLater);
  return highlight;
}

void HoverHighlight::setHovering(bool hovering) {
  if (hovering == hovering_) {
    return;
  }
  hovering_ = hovering;
  const qreal target = hovering ? 1 : 0;
  // The new fade starts from the level reached, so a pointer that leaves at 0.6 fades from 0.6 to
  // 0 without a jump. Stopping first also keeps a running fade from overwriting the level set
  // directly under reduced motion.
  fade_.stop();
  if (ReduceMotion::enabled()) {
    setLevel(target);
    return;
  }
  fade_.setStartValue(level_);
  fade_.setEndValue(target);
  fade_.start();
}

QRectF HoverHighlight::bounds(const QRectF& content) const {
  return content.adjusted(-inset_, -inset_, inset_, inset_);
}

void HoverHighlight::paint(QPainter& painter, const QRectF& content) const {
  if (level_ <= 0) {
    return;
  }
  QColor fill = Palette::hover();
  fill.setAlphaF(float(fill.alphaF() * level_));
  QPainterPath shape;
  shape.addRoundedRect(bounds(content), cornerRadius, cornerRadius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(shape, fill);
  painter.restore();
}

void HoverHighlight::setLevel(qreal level) {
  if (level == level_) {
    return;
  }
  level_ = level;
  Q_EMIT changed();
}

} // namespace pelorin
