#include "pelorin/develop/DevelopCanvas.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace pelorin {

namespace {

// How many recent pictures keep their tags (a picture in preparation and the ones shown).
constexpr std::size_t keptTags = 4;

} // namespace

// The full-size picture inside the scroll view: as large as the picture in points, painting the
// prepared picture one device pixel per pixel.
class DevelopCanvas::Surface : public QWidget {
public:
  explicit Surface(DevelopCanvas& canvas) : QWidget(nullptr), canvas_(canvas) {}

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    canvas_.paintSurface(painter, event->rect());
  }

private:
  DevelopCanvas& canvas_;
};

DevelopCanvas::DevelopCanvas(QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), surface_(new Surface(*this)) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(surface_);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll_->hide();
  // Double clicks on the full-size picture reach the canvas too.
  surface_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);
  setFocusPolicy(Qt::NoFocus);
  connect(&preparation_, &PaintPreparation::prepared, this, [this] {
    if (full_) {
      surface_->update();
    } else {
      update();
    }
  });
  connect(&sharp_, &SharpTiles::arrived, this, [this](const QRect& rect) {
    const qreal ratio = devicePixelRatioF();
    surface_->update(QRectF(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio,
                            rect.height() / ratio)
                         .toAlignedRect());
  });
  for (QScrollBar* bar : {scroll_->horizontalScrollBar(), scroll_->verticalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this, [this] { viewSharp(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { viewSharp(); });
  }
}

void DevelopCanvas::show(const QImage& picture, bool full, std::optional<QSize> pixelSize,
                         std::optional<ostrel::Recipe> tag, const QImage& prepared,
                         std::optional<SharpSource> sharp) {
  if (!full || picture.isNull()) {
    sharp.reset();
  }
  if (picture.cacheKey() == picture_.cacheKey() && full == full_ && pixelSize == pixelSize_ &&
      sharp == sharp_.source()) {
    // Nothing to draw anew: the screen evaluated for another reason.
    return;
  }
  const bool enteringFull = full && !full_;
  picture_ = picture;
  full_ = full && !picture.isNull();
  pixelSize_ = pixelSize;
  if (!picture.isNull() && (tags_.empty() || tags_.back().first != picture.cacheKey())) {
    tags_.emplace_back(picture.cacheKey(), std::move(tag));
    while (tags_.size() > keptTags) {
      tags_.pop_front();
    }
  }
  // The region in view is asked for once the picture is placed, not while it moves there.
  placing_ = true;
  // Sharp tiles of another picture, or of none, go at once.
  sharp_.setRatio(devicePixelRatioF());
  sharp_.setSource(std::move(sharp));
  scroll_->setVisible(full_);
  if (full_) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = coveredSize();
    surface_->setFixedSize(QSize(static_cast<int>(std::lround(pixels.width() / ratio)),
                                 static_cast<int>(std::lround(pixels.height() / ratio))));
    if (enteringFull) {
      centre();
    }
  }
  ask(prepared);
  update();
  surface_->update();
  placeOverlay();
  placing_ = false;
  viewSharp();
}

void DevelopCanvas::setOverlay(QWidget* overlay) {
  overlay_ = overlay;
  // Owned from now on, shown or not; placing it moves it to the widget it covers.
  overlay_->setParent(this);
  overlay_->hide();
  placeOverlay();
}

void DevelopCanvas::setOverlayVisible(bool visible) {
  overlayVisible_ = visible;
  placeOverlay();
}

void DevelopCanvas::placeOverlay() {
  if (overlay_ == nullptr) {
    return;
  }
  if (!overlayVisible_ || picture_.isNull()) {
    overlay_->hide();
    return;
  }
  // At full size the overlay scrolls with the picture; fitted it covers the fitted rectangle.
  QWidget* host = full_ ? static_cast<QWidget*>(surface_) : this;
  if (overlay_->parentWidget() != host) {
    overlay_->setParent(host);
  }
  if (full_) {
    overlay_->setGeometry(surface_->rect());
  } else {
    const QRectF fitted = fittedRect();
    overlay_->setGeometry(
        QRect(QPoint(int(std::lround(fitted.left())), int(std::lround(fitted.top()))),
              QPoint(int(std::lround(fitted.right())) - 1, int(std::lround(fitted.bottom())) - 1)));
  }
  overlay_->show();
  overlay_->raise();
}

QRectF DevelopCanvas::pictureArea() const {
  return QRectF(rect()).adjusted(padding, padding, -padding, -padding);
}

ScreenArea DevelopCanvas::screenArea() const {
  const QRectF area = pictureArea();
  return ScreenArea{area.isEmpty() ? QSizeF() : area.size(), devicePixelRatioF()};
}

QRectF DevelopCanvas::fittedRect() const {
  if (picture_.isNull()) {
    return {};
  }
  const QRectF area = pictureArea();
  if (area.isEmpty()) {
    return {};
  }
  QSizeF size = QSizeF(picture_.size());
  size.scale(area.size(), Qt::KeepAspectRatio);
  return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QSize DevelopCanvas::coveredSize() const {
  if (full_) {
    return pixelSize_.value_or(picture_.size());
  }
  return fittedPixels(picture_.size(), screenArea());
}

QSize DevelopCanvas::wantedSize() const {
  // At full size only the part in view is ever painted: a picture drawn larger than itself is
  // scaled while painting rather than prepared at the whole size.
  return full_ ? picture_.size() : coveredSize();
}

QRect DevelopCanvas::visiblePixels() const {
  if (!full_ || picture_.isNull()) {
    return {};
  }
  const QRect inView =
      QRect(-surface_->pos(), scroll_->viewport()->size()).intersected(surface_->rect());
  if (inView.isEmpty()) {
    return {};
  }
  const qreal ratio = devicePixelRatioF();
  const QRect pixels(QPoint(static_cast<int>(std::floor(inView.left() * ratio)),
                            static_cast<int>(std::floor(inView.top() * ratio))),
                     QPoint(static_cast<int>(std::ceil((inView.right() + 1) * ratio)) - 1,
                            static_cast<int>(std::ceil((inView.bottom() + 1) * ratio)) - 1));
  return pixels.intersected(QRect(QPoint(0, 0), coveredSize()));
}

void DevelopCanvas::viewSharp() {
  if (full_ && !placing_ && sharp_.source()) {
    sharp_.view(visiblePixels());
  }
}

void DevelopCanvas::ask(const QImage& prepared) {
  if (picture_.isNull()) {
    return;
  }
  const QSize wanted = wantedSize();
  if (!full_ && !prepared.isNull() && prepared.size() == wanted) {
    preparation_.adopt(picture_, prepared);
    return;
  }
  preparation_.prepare(picture_, wanted, devicePixelRatioF());
}

void DevelopCanvas::paintPicture(QPainter& painter, const QRectF& target) {
  const PreparedImage& ready = preparation_.ready();
  if (ready.image.isNull() || picture_.isNull()) {
    return;
  }
  const QSize wanted = wantedSize();
  if (ready.matches(picture_, wanted) && wanted == coveredSize()) {
    // Exactly the device pixels of the target: a plain copy.
    painter.drawImage(target.topLeft(), ready.image);
  } else if (ready.matches(picture_, wanted)) {
    // A stand-in or a draft at full size, scaled up where it is painted.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, ready.image);
  } else {
    // The previous picture until the new one is ready, stretched to the new place.
    painter.drawImage(target, ready.image);
  }
  for (auto tag = tags_.rbegin(); tag != tags_.rend(); ++tag) {
    if (tag->first == ready.source) {
      Q_EMIT painted(tag->second);
      break;
    }
  }
}

void DevelopCanvas::paintSurface(QPainter& painter, const QRect& exposed) {
  if (!sharp_.source()) {
    paintPicture(painter, QRectF(surface_->rect()));
    return;
  }
  const qreal ratio = devicePixelRatioF();
  const QRect exposedPixels =
      QRectF(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio,
             exposed.height() * ratio)
          .toAlignedRect();
  const std::vector<std::pair<QRect, QImage>> tiles = sharp_.ready(exposedPixels);
  // The stand-in only where no sharp tile lies (tiles overlap it by less than a point at their
  // edges, so no seam shows).
  QRegion uncovered(exposed);
  for (const auto& [rect, image] : tiles) {
    const QRectF points(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio,
                        rect.height() / ratio);
    uncovered -= QRect(QPoint(static_cast<int>(std::ceil(points.left())),
                              static_cast<int>(std::ceil(points.top()))),
                       QPoint(static_cast<int>(std::floor(points.right())) - 1,
                              static_cast<int>(std::floor(points.bottom())) - 1));
  }
  if (!uncovered.isEmpty()) {
    painter.save();
    painter.setClipRegion(uncovered);
    paintPicture(painter, QRectF(surface_->rect()));
    painter.restore();
  }
  for (const auto& [rect, image] : tiles) {
    painter.drawImage(QPointF(rect.x() / ratio, rect.y() / ratio), image);
  }
  if (sharp_.covers(visiblePixels())) {
    Q_EMIT sharpPainted();
  }
}

void DevelopCanvas::paintEvent(QPaintEvent*) {
  if (full_) {
    return;
  }
  QPainter painter(this);
  const QRectF target = fittedRect();
  if (target.isEmpty()) {
    return;
  }
  // The prepared picture carries its device pixels; place it on whole device pixels.
  const qreal ratio = devicePixelRatioF();
  QRectF snapped(std::round(target.x() * ratio) / ratio, std::round(target.y() * ratio) / ratio,
                 target.width(), target.height());
  paintPicture(painter, snapped);
}

void DevelopCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scroll_->setGeometry(rect());
  ask();
  placeOverlay();
  viewSharp();
}

void DevelopCanvas::centre() {
  for (QScrollBar* bar : {scroll_->horizontalScrollBar(), scroll_->verticalScrollBar()}) {
    bar->setValue((bar->minimum() + bar->maximum()) / 2);
  }
}

void DevelopCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (interactive_ && event->button() == Qt::LeftButton && !picture_.isNull() &&
      fittedRect().contains(event->position())) {
    Q_EMIT toggled();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

bool DevelopCanvas::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && interactive_ && full_) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && watched == surface_) {
      Q_EMIT toggled();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace pelorin
