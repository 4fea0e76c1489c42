// The photo grid's mouse layer: clicks, double clicks and the rubber band (see PhotoGrid.hpp).

#include "pelorin/library/grid/PhotoCell.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace pelorin {

using namespace std::chrono_literals;

namespace {

// The edge auto-scroll ticks 30 times a second.
constexpr auto tickInterval = std::chrono::duration_cast<Clock::Duration>(1s) / 30;

} // namespace

// The rectangle runs from the press origin, fixed in content coordinates, to the pointer, which is
// converted anew on each call, so scrolling moves only the far corner. Each side is at least 1,
// which keeps a straight drag from giving an empty box: origin (100, 50) and a pointer at (40, 50)
// give x 40, y 50, width 60, height 1.
std::optional<QRectF> PhotoGrid::band() const {
  if (!press_ || !workspace_.marqueeActive()) {
    return std::nullopt;
  }
  const QPointF current = toContent(pointer_);
  const QPointF origin = press_->origin;
  return QRectF(std::min(current.x(), origin.x()), std::min(current.y(), origin.y()),
                std::max(std::abs(current.x() - origin.x()), 1.0),
                std::max(std::abs(current.y() - origin.y()), 1.0));
}

void PhotoGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    press(event, 1);
  }
}

void PhotoGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    press(event, 2);
  }
}

void PhotoGrid::clearTextFocus() {
  if (QWidget* focused = window()->focusWidget()) {
    focused->clearFocus();
  }
}

void PhotoGrid::press(QMouseEvent* event, int clicks) {
  if (!viewport()->rect().contains(event->position().toPoint()) || !workspace_.canAct()) {
    return;
  }
  clearTextFocus();
  // Ends a press that is still open, keeping its selection, before its record and finish callback
  // are replaced below.
  finish(false);
  const QPointF point = toContent(event->position());
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // The selection is copied before the click below can change it: a cancelled band restores this
  // copy, and each band update is computed from it.
  press_ = std::make_unique<Press>(
      Press{point, std::make_shared<const ostrel::Selection>(workspace_.selection()), modifiers});
  pointer_ = event->position();
  QPointer<PhotoGrid> self(this);
  // The workspace holds this callback, so it goes through a QPointer and does nothing once the
  // grid is gone.
  workspace_.setFinishMarquee([self](bool cancel) {
    if (self) {
      self->finish(cancel);
    }
  });
  const auto position = layout_.positionAt(point);
  if (!position) {
    return; // empty space: the press may become a rubber band
  }
  if (PhotoCell::click(workspace_, *position, modifiers, clicks)) {
    finish(false); // develop opened: the press ends here
  }
}

void PhotoGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!press_) {
    if (event->buttons() == Qt::NoButton) {
      setHovered(layout_.positionAt(toContent(event->position())));
    }
    return;
  }
  pointer_ = event->position();
  // The threshold only decides whether a band starts. Once one is active it follows each move,
  // even back to within that distance of the origin.
  if (!workspace_.marqueeActive()) {
    const QPointF moved = toContent(pointer_) - press_->origin;
    if (!workspace_.canAct() || std::hypot(moved.x(), moved.y()) < dragThreshold) {
      return;
    }
    startBand();
  }
  updateBand();
}

void PhotoGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_ || event->button() != Qt::LeftButton) {
    return;
  }
  // Takes in the release position, which the last move event may not have reported, before the
  // press ends.
  if (workspace_.marqueeActive()) {
    pointer_ = event->position();
    updateBand();
  }
  finish(false);
}

void PhotoGrid::startBand() {
  setHovered(std::nullopt);
  workspace_.setMarqueeActive(true);
  scheduleTick();
}

void PhotoGrid::scheduleTick() {
  // Each tick schedules the next, so the chain stops by itself when the press or the band has
  // ended.
  tick_ = clock_->schedule(tickInterval, this, [this] {
    if (!press_ || !workspace_.marqueeActive()) {
      return;
    }
    scrollAtEdge();
    scheduleTick();
  });
}

void PhotoGrid::scrollAtEdge() {
  const qreal y = pointer_.y();
  const qreal height = viewport()->height();
  // Negative near the top, positive near the bottom, zero between. With an edge zone of 40 and a
  // height of 600, y = 590 gives 30 and a step of 18 before clamping; y = 10 gives -30 and -18.
  const qreal overshoot = std::min(y - edgeZone, 0.0) + std::max(y - height + edgeZone, 0.0);
  if (overshoot == 0) {
    return;
  }
  const qreal step = std::clamp(0.6 * overshoot, -maximumStep, maximumStep);
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + static_cast<int>(std::lround(step)));
  // Scrolling moves the content under a still pointer, so the band has to be computed again
  // without a mouse event.
  updateBand();
}

void PhotoGrid::updateBand() {
  const auto box = band();
  if (!box) {
    return;
  }
  const bool adding = press_->modifiers.testFlag(Qt::ControlModifier);
  const bool extending = press_->modifiers.testFlag(Qt::ShiftModifier);
  const auto nearest = layout_.nearestIn(*box, toContent(pointer_));
  viewport()->update();
  // In place: a move changes the cells at the band's edge, not the thousands inside it.
  workspace_.changeSelection([&](ostrel::Selection& selection) {
    return selection.moveMarquee(press_->previous, layout_.positionsIn(*box),
                                 nearest ? std::optional<std::ptrdiff_t>(*nearest) : std::nullopt,
                                 adding, extending);
  });
}

void PhotoGrid::finish(bool cancel) {
  if (!press_) {
    return;
  }
  // Emptying press_ first makes a nested call return at once, should the workspace calls below
  // lead back here.
  const std::unique_ptr<Press> ended = std::move(press_);
  tick_.cancel();
  // Only a band is undone by cancelling; the selection made by a plain click stays.
  if (cancel && workspace_.marqueeActive()) {
    workspace_.setSelection(*ended->previous);
  }
  workspace_.setFinishMarquee(nullptr);
  if (workspace_.marqueeActive()) {
    workspace_.setMarqueeActive(false);
  }
  viewport()->update();
}

} // namespace pelorin
