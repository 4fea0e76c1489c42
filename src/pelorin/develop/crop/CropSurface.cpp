/*
 * Paints the session's crop and, unless it is preview-only, turns mouse gestures into new recipes.
 * A press fixes the viewport, recipe and handle in a CropDrag, each move derives a recipe from
 * that fixed start and gives it to the session, and the release ends the drag. Painting, picking a
 * handle and choosing the cursor all take the placement from viewport(), so what is seen and what
 * is grabbed agree. During a pan, resize or level drag the picture comes from a prepared copy in
 * moving_, remade when its key no longer matches.
 */
#include "pelorin/develop/crop/CropSurface.hpp"

#include "pelorin/develop/crop/CropCursors.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

namespace pelorin {

using ostrel::Point;
using ostrel::Recipe;

namespace {

Point toPoint(QPointF point) {
  return Point{point.x(), point.y()};
}

// The picture converted once into the format the painter copies and transforms fastest.
QImage prepared(const QImage& image) {
  if (image.isNull()) {
    return image;
  }
  const QImage::Format fast =
      image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  return image.format() == fast ? image : image.convertToFormat(fast);
}

// The canvas is one accessible image, named "裁切画布" or "裁切预览".
QAccessibleInterface* accessibleSurface(const QString& className, QObject* object) {
  // Qt offers a factory other classes too; a null answer lets it look elsewhere.
  if (className != QLatin1String(CropSurface::staticMetaObject.className())) {
    return nullptr;
  }
  auto* surface = qobject_cast<CropSurface*>(object);
  return surface != nullptr ? new QAccessibleWidget(surface, QAccessible::Graphic) : nullptr;
}

void installAccessibility() {
  // The initialiser of a static runs once, so the factory is registered a single time however many
  // surfaces are made.
  static const bool installed = [] {
    QAccessible::installFactory(accessibleSurface);
    return true;
  }();
  (void)installed;
}

QCursor resizeCursor(const CropHandle& handle, qreal ratio) {
  if (handle.dx != 0 && handle.dy != 0) {
    // Equal signs, (1, 1) or (-1, -1), are the two ends of one diagonal and share a cursor;
    // opposite signs belong to the other diagonal.
    return handle.dx == handle.dy ? CropCursors::diagonal(ratio) : CropCursors::opposite(ratio);
  }
  return handle.dx != 0 ? QCursor(Qt::SizeHorCursor) : QCursor(Qt::SizeVerCursor);
}

} // namespace

CropSurface::CropSurface(bool previewOnly, QWidget* parent)
    : QWidget(parent), previewOnly_(previewOnly) {
  // paintEvent can leave parts of the widget, or all of it, undrawn, so what lies behind must show
  // through.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Without tracking, Qt sends moves only while a button is down, and the cursor could not follow
  // the handles under a hovering pointer.
  setMouseTracking(!previewOnly_);
  if (previewOnly_) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  installAccessibility();
  setAccessibleName(previewOnly_ ? QStringLiteral("裁切预览") : QStringLiteral("裁切画布"));
}

void CropSurface::setSession(std::shared_ptr<CropSession> session) {
  if (session == session_) {
    return;
  }
  disconnect(sessionChanged_);
  session_ = std::move(session);
  // A running drag holds the old session's viewport and recipe and must not write them into the
  // new one.
  drag_.reset();
  if (session_) {
    sessionChanged_ = connect(session_.get(), &CropSession::changed, this, [this] { update(); });
  }
  update();
}

void CropSurface::setImage(const QImage& image) {
  if (image.cacheKey() == imageKey_ && !image_.isNull() == !image.isNull()) {
    return;
  }
  // The key of the image as given is kept, because a converted copy has a key of its own and would
  // never match the next call.
  imageKey_ = image.cacheKey();
  image_ = prepared(image);
  update();
}

void CropSurface::setProcessed(std::optional<AdjustmentFrame> processed) {
  // Asked before the frame is replaced: a frame that stops being drawn needs a repaint just as a
  // new one does.
  const bool wasDrawn = drawsProcessed();
  processed_ = std::move(processed);
  if (wasDrawn || drawsProcessed()) {
    update();
  }
}

void CropSurface::setRotating(bool rotating) {
  if (rotating == rotating_) {
    return;
  }
  rotating_ = rotating;
  update();
}

void CropSurface::setDone(std::function<void()> done) {
  done_ = std::move(done);
}

// Has a value only when session, original size and picture are all present, so code holding a
// placement may use the session and its size without checking again.
std::optional<CropViewport> CropSurface::viewport() const {
  if (!session_ || !session_->inputSize() || image_.isNull()) {
    return std::nullopt;
  }
  const CropDrag* drag = drag_ ? &*drag_ : nullptr;
  return CropPainting::place(size(), *session_->inputSize(), session_->proposed(), previewOnly_,
                             drag);
}

bool CropSurface::drawsProcessed() const {
  if (!session_ || !processed_) {
    return false;
  }
  const Recipe& shown = session_->proposed();
  // The frame must have been made for exactly the recipe shown. A late frame from an earlier drag
  // step would not fit the box, so the plain picture shows until the right one comes.
  return CropPainting::needsLivePreview(shown) && processed_->request.photo.recipe == shown;
}

void CropSurface::paintEvent(QPaintEvent*) {
  const std::optional<CropViewport> placed = viewport();
  if (!placed) {
    return;
  }
  QPainter painter(this);
  const QRectF box = CropPainting::boxOf(*placed);
  drawPicture(painter, *placed);
  if (drawsProcessed()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(box, processed_->image);
  }
  if (previewOnly_) {
    return;
  }
  CropPainting::drawShade(painter, rect(), box, session_->maskOpacity());
  const bool turning = rotating_ || session_->leveling() ||
                       (drag_ && drag_->handle.kind == CropHandle::Kind::rotate);
  const CropGuide guide = session_->guide();
  // Turning swaps any guide for the grid, but a guide set to none stays off.
  CropPainting::drawGuides(painter, turning && guide != CropGuide::none ? CropGuide::grid : guide,
                           box);
  CropPainting::drawHandles(painter, box);
  if (drag_ && drag_->handle.kind == CropHandle::Kind::level && session_->leveling()) {
    CropPainting::drawLevelLine(painter, QPointF(drag_->start.x, drag_->start.y), pointer_);
  }
}

void CropSurface::drawPicture(QPainter& painter, const CropViewport& placed) {
  const int rotation = session_->proposed().rotation;
  // Rotating changes the angle at each step, which would make a prepared copy useless at once. At
  // rest the copy is dropped too, so its memory is held only during a drag.
  if (!drag_ || drag_->handle.kind == CropHandle::Kind::rotate) {
    moving_.reset();
    // At rest filtered; while turning, a step draws the picture unfiltered.
    CropPainting::drawPicture(painter, image_, *session_->inputSize(), placed, rotation,
                              previewOnly_, !drag_.has_value());
    return;
  }
  const qreal ratio = devicePixelRatioF();
  if (!moving_ || !(moving_->key == CropPainting::movingKey(image_, placed, rotation, ratio))) {
    // At most a few times the view: a small crop seen at a high scale is drawn directly.
    const qint64 limit = qint64(width() * ratio) * qint64(height() * ratio) * 4;
    // For a 1000 × 700 view at a ratio of 2 the limit is 2000 × 1400 × 4, or 11.2 million pixels.
    // The copy is also remade when a resize outgrows its held scale and the box is fitted again.
    moving_ =
        CropPainting::prepareMoving(image_, *session_->inputSize(), placed, rotation, ratio, limit);
  }
  if (moving_) {
    CropPainting::drawMoving(painter, *moving_, placed);
  } else {
    CropPainting::drawPicture(painter, image_, *session_->inputSize(), placed, rotation, false,
                              false);
  }
}

QCursor CropSurface::cursorAt(QPointF point) const {
  const std::optional<CropViewport> placed = viewport();
  if (!placed || !QRectF(rect()).contains(point)) {
    return QCursor(Qt::ArrowCursor);
  }
  if (session_->leveling()) {
    return QCursor(Qt::CrossCursor);
  }
  // While dragging, the grabbed handle decides, even if the pointer has moved over another one.
  const CropHandle target = drag_ ? drag_->handle : placed->target(toPoint(point));
  const qreal ratio = devicePixelRatioF();
  switch (target.kind) {
  case CropHandle::Kind::pan:
    return QCursor(drag_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
  case CropHandle::Kind::rotate:
    return CropCursors::turning(ratio);
  case CropHandle::Kind::level:
    return QCursor(Qt::CrossCursor);
  case CropHandle::Kind::resize:
    return resizeCursor(target, ratio);
  }
  return QCursor(Qt::ArrowCursor);
}

void CropSurface::updateCursor(QPointF point) {
  setCursor(cursorAt(point));
}

void CropSurface::mousePressEvent(QMouseEvent* event) {
  press(event, false);
}

// Qt sends this in place of the second press, so it has to be able to start a drag as well.
void CropSurface::mouseDoubleClickEvent(QMouseEvent* event) {
  press(event, true);
}

void CropSurface::press(QMouseEvent* event, bool doubleClick) {
  if (previewOnly_ || !session_ || event->button() != Qt::LeftButton) {
    return;
  }
  // A field being typed in commits before the canvas acts.
  if (QWidget* focused = QApplication::focusWidget()) {
    focused->clearFocus();
  }
  // Taken after the focus is cleared, since a committed value can change the recipe and with it
  // the placement.
  const std::optional<CropViewport> placed = viewport();
  if (!placed) {
    return;
  }
  const QPointF point = event->position();
  const CropHandle handle =
      session_->leveling() ? CropHandle::level() : placed->target(toPoint(point));
  // A double-click whose first press drew a level line is not a request to apply the crop:
  // that press disarmed the tool, and its second press must not act as a plain one.
  const bool afterLevel = std::exchange(levelPressed_, handle == CropHandle::level());
  // The flag now holds this press's kind and afterLevel that of the press before, so a level line
  // blocks just the double-click that directly follows it.
  if (doubleClick && afterLevel) {
    return;
  }
  // Only a double-click on the pan area applies the crop; on an edge, a corner or elsewhere it
  // goes on as an ordinary press.
  if (doubleClick && handle == CropHandle::pan()) {
    if (done_) {
      done_();
    }
    return;
  }
  pointer_ = point;
  // Later steps are computed from this start, not from the step before, so rounding does not build
  // up over a long drag.
  drag_ = CropDrag{*placed, toPoint(point), session_->recipe(), handle};
  updateCursor(point);
  update();
}

void CropSurface::mouseMoveEvent(QMouseEvent* event) {
  const QPointF point = event->position();
  if (!drag_) {
    updateCursor(point);
    return;
  }
  follow(point, event->modifiers().testFlag(Qt::ShiftModifier));
}

void CropSurface::follow(QPointF point, bool shift) {
  if (!session_ || !drag_) {
    return;
  }
  pointer_ = point;
  // A level drag only moves its line; the recipe is left alone until the release.
  if (drag_->handle.kind != CropHandle::Kind::level) {
    // A fixed ratio locks the whole drag, Shift just the steps during which it is held.
    const bool locked = session_->aspect() != CropAspect::free || shift;
    session_->setRecipe(drag_->updated(toPoint(point), locked));
  }
  // One paint per turn of the event loop: the session's own notice joins this update.
  update();
}

void CropSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (!session_ || !drag_ || event->button() != Qt::LeftButton) {
    return;
  }
  pointer_ = event->position();
  // If the tool was switched off during the drag, the line is dropped without changing the angle.
  if (drag_->handle.kind == CropHandle::Kind::level && session_->leveling()) {
    session_->setRecipe(drag_->updated(toPoint(pointer_), false));
    session_->setLeveling(false);
  }
  // Cleared before the cursor is chosen, so that cursorAt looks at what is under the pointer
  // instead of the old handle. Without a drag, viewport() also fits the box again after a resize.
  drag_.reset();
  updateCursor(pointer_);
  update();
}

void CropSurface::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // During a drag the pointer may leave the widget while its moves still arrive here, so the
  // drag's cursor is kept.
  if (!drag_) {
    setCursor(Qt::ArrowCursor);
  }
}

} // namespace pelorin
