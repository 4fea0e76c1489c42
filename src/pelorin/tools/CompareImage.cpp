/*
 * Shows one photo at a time from renders that end in their own time. `setPhoto` stops the previous
 * render, raises `generation_` and starts the `render` coroutine, which awaits the worker and
 * hands the image to `ComparePicture`. The stop token asks the worker to drop the work; the
 * generation decides whether an answer still counts, since a render may be complete before the
 * stop is seen.
 */
#include "pelorin/tools/CompareImage.hpp"

#include "pelorin/kit/Async.hpp"
#include "pelorin/previews/PreviewWorker.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/FittedPicture.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTextDocument>
#include <QVBoxLayout>

namespace pelorin {

using namespace SheetControls;

// The black box: the picture fitted with its proportions kept, the failure text, or a spinner.
class ComparePicture final : public QWidget {
public:
  explicit ComparePicture(QWidget* parent) : QWidget(parent), spinner_(new Spinner(this, 22)) {
    // With this attribute Qt does not clear the background first, so `paintEvent` has to cover the
    // whole box, picture or not.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

  void display(const QImage& image, bool failed) {
    picture_.set(image);
    failed_ = failed;
    spinner_->setVisible(picture_.isNull() && !failed_);
    update();
  }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    picture_.paintBox(painter, rect(), devicePixelRatioF(),
                      failed_ ? QStringLiteral("无法读取原片") : QString(), bodyFont());
  }

private:
  Spinner* spinner_;
  FittedPicture picture_;
  bool failed_ = false;
};

CompareImage::CompareImage(PreviewWorker& worker, QWidget* parent)
    : QWidget(parent), worker_(worker) {
  picture_ = new ComparePicture(this);
  name_ = new ElidedLabel(this);
  name_->setFont(bodyFont());
  pick_ = pushButton(QStringLiteral("选用"), this);
  connect(pick_, &QPushButton::clicked, this, &CompareImage::picked);

  auto* below = new QHBoxLayout();
  below->setSpacing(8);
  below->addWidget(name_, 1);
  below->addWidget(pick_);
  auto* column = SheetControls::column(this, 8);
  column->addWidget(picture_, 1);
  column->addLayout(below);
}

CompareImage::~CompareImage() {
  stop_.request_stop();
}

void CompareImage::cancel() {
  stop_.request_stop();
  ++generation_;
}

void CompareImage::setPhoto(const ostrel::Photo& photo) {
  const bool same = photo_ && photo_->id == photo.id;
  photo_ = photo;
  name_->setText(QString::fromStdString(photo.name()));
  // Qt shows a tool tip as rich text when it looks like it; converting keeps a path with < or & in
  // it literal.
  name_->setToolTip(Qt::convertFromPlainText(QString::fromStdString(photo.path)));
  if (same) {
    return;
  }
  stop_.request_stop();
  // A stop source stays stopped once asked, so the next render needs a new one; the old render's
  // token keeps the old state.
  stop_ = std::stop_source();
  bitmap_ = QImage();
  failed_ = false;
  picture_->display(bitmap_, failed_);
  render(++generation_, PreviewRequest{photo, limit, 0, false});
}

QCoro::Task<> CompareImage::render(std::uint64_t generation, PreviewRequest request) {
  const QPointer<CompareImage> self(this);
  QFuture<Preview> rendering =
      worker_.render(std::move(request), ostrel::CancelToken(stop_.get_token()));
  QImage image;
  try {
    Preview preview = co_await Async::take(std::move(rendering), this);
    image = std::move(preview.image);
  } catch (const ostrel::Cancelled&) {
    // A cancelled render leaves the pane as it is and does not emit `rendered`.
    co_return;
  } catch (...) {
    // Any failure (an unreadable, missing or changed original) gives no picture.
  }
  // `self` is tested first, because `generation_` belongs to a pane that may have been destroyed
  // during the wait.
  if (!self || generation != generation_) {
    co_return;
  }
  bitmap_ = std::move(image);
  failed_ = bitmap_.isNull();
  picture_->display(bitmap_, failed_);
  Q_EMIT rendered();
}

} // namespace pelorin
