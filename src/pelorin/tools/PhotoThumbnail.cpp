/*
 * Keeps one photo's thumbnail on screen: the constructor asks the loader for it, each `changed`
 * signal schedules a repaint, and the paint asks again and draws whatever image the loader holds
 * by then.
 */
#include "pelorin/tools/PhotoThumbnail.hpp"

#include "pelorin/previews/ThumbnailLoader.hpp"

#include <QPainter>

namespace pelorin {

PhotoThumbnail::PhotoThumbnail(ostrel::Photo photo, PreviewCache& cache,
                               PreviewMemory<QImage>& memory, std::shared_ptr<Clock> clock,
                               QWidget* parent)
    : QWidget(parent), photo_(std::move(photo)),
      loader_(std::make_unique<ThumbnailLoader>(cache, memory, std::move(clock))) {
  connect(loader_.get(), &ThumbnailLoader::changed, this, qOverload<>(&QWidget::update));
  // The load starts now, not at the first paint, so the picture is on its way while the sheet
  // opens.
  loader_->show(photo_);
}

// Defaulted here because the header only declares ThumbnailLoader, and unique_ptr needs the
// complete type to delete it.
PhotoThumbnail::~PhotoThumbnail() = default;

QImage PhotoThumbnail::image() const {
  // A photo the loader has no entry for gives a null image.
  const Thumbnail* thumbnail = loader_->find(photo_.id);
  return thumbnail ? loader_->image(*thumbnail) : QImage();
}

int PhotoThumbnail::loading() const {
  return loader_->loading();
}

void PhotoThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  Thumbnail& thumbnail = loader_->show(photo_);
  paintThumbnail(painter, QRectF(rect()), thumbnail, loader_->image(thumbnail),
                 ThumbnailStyle{false, true, false});
}

} // namespace pelorin
