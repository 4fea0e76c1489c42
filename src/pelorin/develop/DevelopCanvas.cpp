#include "pelorin/develop/DevelopCanvas.hpp"

#include <QMouseEvent>
#include <QPainter>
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
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    canvas_.paintPicture(painter, QRectF(rect()));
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
}

void DevelopCanvas::show(const QImage& picture, bool full, std::optional<QSize> pixelSize,
                         std::optional<ostrel::Recipe> tag, const QImage& prepared) {
  if (picture.cacheKey() == picture_.cacheKey() && full == full_ && pixelSize == pixelSize_) {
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
  scroll_->setVisible(full_);
  if (full_) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = wantedSize();
    surface_->setFixedSize(QSize(static_cast<int>(std::lround(pixels.width() / ratio)),
                                 static_cast<int>(std::lround(pixels.height() / ratio))));
    if (enteringFull) {
      centre();
    }
  }
  ask(prepared);
  update();
  placeOverlay();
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

QSize DevelopCanvas::wantedSize() const {
  if (full_) {
    return pixelSize_.value_or(picture_.size());
  }
  return fittedPixels(picture_.size(), screenArea());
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
  if (ready.matches(picture_, wantedSize())) {
    // Exactly the device pixels of the target: a plain copy.
    painter.drawImage(target.topLeft(), ready.image);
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
