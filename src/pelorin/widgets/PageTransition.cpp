/*
 * Slides content into place under a fading veil. setValue() decides whether a change is animated;
 * start() makes a track, the animation feeds it the seconds gone by, and the resulting progress
 * goes to apply(). Only apply() sets the content's geometry and the veil, so a resize, new content
 * or a changed layout direction calls it again with the progress already reached.
 */
#include "pelorin/widgets/PageTransition.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/ReduceMotion.hpp"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace pelorin {

// The canvas-coloured layer over the moving content; never takes the mouse.
class PageTransition::Veil : public QWidget {
public:
  explicit Veil(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

  void setOpacity(double opacity) {
    if (opacity_ != opacity) {
      opacity_ = opacity;
      update();
    }
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QColor colour = Palette::canvas();
    colour.setAlphaF(float(opacity_));
    QPainter(this).fillRect(rect(), colour);
  }

private:
  double opacity_ = 0;
};

PageTransition::PageTransition(Motion::Page style, QWidget* parent)
    : QWidget(parent), style_(style), veil_(new Veil(this)), animation_(this) {
  animation_.setStartValue(0.0);
  // The animation only counts seconds and the track turns them into progress, so a curve here
  // would bend the track's own motion.
  animation_.setEasingCurve(QEasingCurve::Linear);
  connect(&animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& seconds) { apply(track_.value(seconds.toDouble())); });
  connect(&animation_, &QVariantAnimation::finished, this, [this] { apply(track_.value(1e9)); });
}

void PageTransition::setStyle(Motion::Page style) {
  style_ = style;
}

void PageTransition::setContent(QWidget* content) {
  if (content == content_) {
    return;
  }
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  if (content_) {
    content_->setParent(this);
    content_->show();
    // The new child would otherwise lie over the veil. apply() then gives it the place of the
    // current progress, even in the middle of an entrance.
    veil_->raise();
    apply(progress_);
  }
}

void PageTransition::setValue(const QVariant& value) {
  // An invalid value counts as none, so the value set after it is again shown at once.
  const bool first = !value_.isValid();
  if (!first && value == value_) {
    return;
  }
  value_ = value;
  if (first || !isVisible()) {
    animation_.stop();
    apply(1);
    return;
  }
  start();
}

bool PageTransition::isMoving() const {
  return remaining() > 0;
}

QSize PageTransition::sizeHint() const {
  return content_ ? content_->sizeHint() : QWidget::sizeHint();
}

QSize PageTransition::minimumSizeHint() const {
  return content_ ? content_->minimumSizeHint() : QWidget::minimumSizeHint();
}

void PageTransition::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  apply(progress_);
}

void PageTransition::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) {
    apply(progress_);
  }
}

void PageTransition::start() {
  ++entrances_;
  // Stopping does not emit finished, so progress_ stays where the running entrance had got to and
  // the new track is made from there.
  animation_.stop();
  track_ = style_.progress(progress_, ReduceMotion::enabled());
  const double seconds = track_.duration();
  apply(track_.value(0));
  if (seconds <= 0) {
    apply(track_.value(seconds));
    return;
  }
  animation_.setEndValue(seconds);
  animation_.setDuration(int(std::lround(seconds * 1000)));
  animation_.start();
}

// The share of the entrance still ahead: 0 in place (and always under reduced motion).
double PageTransition::remaining() const {
  return ReduceMotion::enabled() ? 0.0 : 1.0 - progress_;
}

// With an offset of 20, an initial opacity of 0.4 and a progress of 0.25, 0.75 is still ahead: the
// content stands at 15 (at -15 in right-to-left layouts) under a veil of 0.75 * 0.6 = 0.45. A
// progress of 1 or more puts the content at 0 and hides the veil.
void PageTransition::apply(double progress) {
  progress_ = progress;
  const double ahead = remaining();
  const double direction = layoutDirection() == Qt::RightToLeft ? -1.0 : 1.0;
  if (content_) {
    const int shift = ahead > 0 ? int(std::lround(direction * style_.offset * ahead)) : 0;
    content_->setGeometry(QRect(QPoint(shift, 0), size()));
  }
  const double veilOpacity = ahead > 0 ? ahead * (1.0 - style_.initialOpacity) : 0.0;
  if (veilOpacity <= 0) {
    veil_->hide();
    return;
  }
  veil_->setGeometry(rect());
  veil_->setOpacity(veilOpacity);
  veil_->raise();
  veil_->show();
}

} // namespace pelorin
