/*
 * Shows one of three stacked pages, a failure message, a plain fitted picture or the interactive
 * canvas, depending on how a background read of the original's pixel size has gone. The read is a
 * coroutine that puts its result into the session. Once the size is there, session changes become
 * requests to the live preview, whose frames go back to the canvas, and a changed angle puts the
 * canvas into its turning look until a timer fires. The page is chosen by showState, so code that
 * alters the failure or the size has to call it afterwards.
 */
#include "pelorin/develop/crop/CropOverlay.hpp"

#include "pelorin/develop/crop/CropSurface.hpp"
#include "pelorin/previews/AdjustmentPreview.hpp"
#include "pelorin/previews/PreviewWorker.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// The picture fitted to the area with 16 points of padding, while the size is being read.
class FittedPicture : public QWidget {
public:
  using QWidget::QWidget;

  void setImage(const QImage& image) {
    image_ = image;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) {
      return;
    }
    const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
    // The padding takes 32 points from each dimension, so a view no larger than that has nothing
    // to draw in.
    if (area.isEmpty()) {
      return;
    }
    QSizeF drawn = image_.size();
    // In a 432 × 332 view the area is 400 × 300, and a 3000 × 2000 picture is drawn at 400 ×
    // 266.7, centred.
    drawn.scale(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - drawn.width() / 2,
                        area.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
  }

private:
  QImage image_;
};

} // namespace

// The session must not be null. Its angle is noted at the start so that the first change notice
// counts as turning only if the angle differs.
CropOverlay::CropOverlay(std::shared_ptr<CropSession> session, Services services, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), services_(std::move(services)),
      shownAngle_(session_->proposed().angle()) {
  failurePage_ = new QWidget;
  failureText_ = SheetControls::plainLabel(QString(), failurePage_);
  failureText_->setAlignment(Qt::AlignCenter);
  failureText_->setWordWrap(true);
  retryButton_ = SheetControls::pushButton(QStringLiteral("重试"), failurePage_);
  auto* failureColumn = new QVBoxLayout(failurePage_);
  failureColumn->setSpacing(12);
  failureColumn->addStretch(1);
  failureColumn->addWidget(failureText_, 0, Qt::AlignHCenter);
  failureColumn->addWidget(retryButton_, 0, Qt::AlignHCenter);
  failureColumn->addStretch(1);
  connect(retryButton_, &QPushButton::clicked, this, &CropOverlay::retry);

  picture_ = new FittedPicture;
  canvas_ = new CropSurface(false);
  canvas_->setSession(session_);
  canvas_->setDone([this] {
    if (done_) {
      done_();
    }
  });

  // The pages were made without a parent; adding them to this widget's layout gives them one, and
  // with it an owner.
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(failurePage_);
  stack_->addWidget(picture_);
  stack_->addWidget(canvas_);

  connect(session_.get(), &CropSession::changed, this, &CropOverlay::sessionChanged);
  if (services_.live != nullptr) {
    connect(services_.live, &AdjustmentPreview::frameChanged, this,
            [this] { canvas_->setProcessed(services_.live->frame()); });
    // The signal tells of later frames, so the frame already there is handed over once.
    canvas_->setProcessed(services_.live->frame());
  }
  showState();
  startReading();
}

CropOverlay::~CropOverlay() {
  if (reading_) {
    reading_->cancel();
  }
}

void CropOverlay::setImage(const QImage& image) {
  image_ = image;
  static_cast<FittedPicture*>(picture_)->setImage(image);
  canvas_->setImage(image);
}

void CropOverlay::setDone(std::function<void()> done) {
  done_ = std::move(done);
}

void CropOverlay::retry() {
  // Raised before the read starts, so the preview request that follows a successful read carries
  // the new count.
  ++retry_;
  startReading();
}

void CropOverlay::startReading() {
  if (reading_) {
    reading_->cancel();
  }
  // Cleared before showState, which would otherwise keep the failure page up during the new read.
  // Each read gets a new handle, so cancelling an old one leaves the new token alone.
  failure_.reset();
  showState();
  reading_ = std::make_shared<TaskHandle>();
  reading_->run(readSize(this, reading_->token()));
}

// Static, with a QPointer instead of this, because the overlay can be destroyed while the read is
// suspended. After the co_await, self has to be checked before it is used.
QCoro::Task<> CropOverlay::readSize(QPointer<CropOverlay> self, ostrel::CancelToken token) {
  PreviewWorker& worker =
      self->services_.worker != nullptr ? *self->services_.worker : PreviewWorker::shared();
  auto reading = worker.originalSize(self->session_->photo(), token);
  try {
    const ostrel::Size size = co_await Async::take(std::move(reading), self.data());
    if (!self || token.cancelled()) {
      co_return;
    }
    // The size goes in first: showState and updatePreview both look for it in the session, and
    // without it the canvas stays hidden and no preview is requested.
    self->session_->setInputSize(size);
    self->showState();
    self->updatePreview();
  } catch (const ostrel::Cancelled&) {
    // The overlay went away or the read was started again: nothing to show.
  } catch (const std::exception& error) {
    if (!self || token.cancelled()) {
      co_return;
    }
    self->failure_ = QString::fromUtf8(error.what());
    self->showState();
  }
}

void CropOverlay::showState() {
  // A failure outranks the missing size, which is also missing after a failed read.
  if (failure_) {
    failureText_->setText(*failure_);
    stack_->setCurrentWidget(failurePage_);
  } else if (!session_->inputSize()) {
    stack_->setCurrentWidget(picture_);
  } else {
    stack_->setCurrentWidget(canvas_);
  }
}

void CropOverlay::updatePreview() {
  if (services_.live == nullptr || !session_->inputSize()) {
    return;
  }
  ostrel::Photo photo = session_->photo();
  photo.recipe = session_->proposed();
  // Remembered so that sessionChanged can skip a notice that leaves the recipe as submitted.
  submitted_ = photo.recipe;
  services_.live->submit(PreviewRequest{std::move(photo), liveLimit, retry_, false});
}

void CropOverlay::sessionChanged() {
  const ostrel::Recipe& shown = session_->proposed();
  if (shown.angle() != shownAngle_) {
    shownAngle_ = shown.angle();
    setTurning(true);
    if (services_.clock) {
      // Each change of the angle starts the delay again: changes at 0 and 300 ms end the turning
      // at 850 ms.
      turningEnds_ = services_.clock->schedule(turningDelay, this, [this] { setTurning(false); });
    }
  }
  if (!submitted_ || *submitted_ != shown) {
    updatePreview();
  }
  showState();
}

void CropOverlay::setTurning(bool turning) {
  turning_ = turning;
  canvas_->setRotating(turning);
}

void CropOverlay::paintEvent(QPaintEvent*) {
  // The develop canvas's grey (white level 0.105) behind the picture.
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(0.105f, 0.105f, 0.105f));
}

} // namespace pelorin
