/*
 * Connects a RemoteImage controller to a widget. set() installs the controller, whose changed
 * signal runs refresh(), and refresh() turns the current drawing kind into the visibility of two
 * child widgets and a repaint. The constructor ends with set({}), so image_ is never null by the
 * time an event handler uses it.
 */
#include "pelorin/cloud/WebImageView.hpp"

#include "pelorin/widgets/SheetControls.hpp"

#include <QPainter>
#include <QPushButton>

namespace pelorin {

WebImageView::WebImageView(Account& account, FeedPreviews& previews, QWidget* parent)
    : QWidget(parent), account_(account), previews_(previews),
      retry_(SheetControls::tabOnly(
          SheetControls::pushButton(QStringLiteral("重新载入照片"), this))),
      spinner_(new SheetControls::Spinner(this)) {
  retry_->hide();
  spinner_->hide();
  // Looks image_ up at the click, so this one connection serves whichever controller set()
  // installed last.
  connect(retry_, &QPushButton::clicked, this, [this] { image_->retry(); });
  set({});
}

WebImageView::~WebImageView() = default;

void WebImageView::set(RemoteImage::Setup setup, bool fill) {
  fill_ = fill;
  // `fill` is left out of the comparison because only painting uses it: changing it alone repaints
  // and keeps the load.
  if (image_ && image_->setup().source == setup.source &&
      image_->setup().fallback == setup.fallback && image_->setup().large == setup.large) {
    refresh();
    return;
  }
  picture_.clear();
  image_ = std::make_unique<RemoteImage>(account_, previews_, std::move(setup));
  connect(image_.get(), &RemoteImage::changed, this, [this] { refresh(); });
  // A widget already on screen gets no new show event, so its fresh controller is started here; a
  // hidden one waits for showEvent().
  if (isVisible()) {
    image_->appear();
  }
  refresh();
}

void WebImageView::refresh() {
  const RemoteImage::Drawing::Kind kind = image_->drawing().kind;
  retry_->setVisible(kind == RemoteImage::Drawing::Kind::retry);
  spinner_->setVisible(kind == RemoteImage::Drawing::Kind::progress);
  place();
  update();
}

void WebImageView::place() {
  // No layout manages these children, so each resize centres them again: a 100-pixel button in a
  // 300-pixel view starts at 100.
  retry_->adjustSize();
  retry_->move((width() - retry_->width()) / 2, (height() - retry_->height()) / 2);
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void WebImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF frame(rect());
  const RemoteImage::Drawing drawing = image_->drawing();
  if (drawing.kind == RemoteImage::Drawing::Kind::picture) {
    picture_.paint(painter, drawing.picture, frame, fill_, devicePixelRatioF());
  } else if (drawing.kind == RemoteImage::Drawing::Kind::symbol) {
    paintPlaceholder(painter, frame, *drawing.symbol);
  }
}

void WebImageView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  image_->appear();
}

void WebImageView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  image_->disappear();
  picture_.clear();
}

void WebImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

} // namespace pelorin
