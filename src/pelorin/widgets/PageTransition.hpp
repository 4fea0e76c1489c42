#pragma once

// A container that replays its content's entrance whenever a watched value changes: the content
// slides in from the style's offset (mirrored in right-to-left layouts) under a veil of the
// gallery canvas colour that fades from 1 − initial opacity to nothing. The first value shows at
// once, and so does every change under reduced motion or while the container is hidden. The
// veil lets every click through to the content and exists only while the content moves.

#include "pelorin/kit/Motion.hpp"

#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

namespace pelorin {

class PageTransition : public QWidget {
  Q_OBJECT

public:
  explicit PageTransition(Motion::Page style, QWidget* parent = nullptr);

  void setStyle(Motion::Page style);
  Motion::Page style() const { return style_; }

  // Takes the content; the previous content is hidden at once and deleted later (it may be the
  // sender of the change).
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  // The watched value: a different value starts an entrance, from the progress reached so far
  // while one is still running.
  void setValue(const QVariant& value);

  // 1 when the content stands in place.
  double progress() const { return progress_; }
  // Whether the content is shifted or veiled now.
  bool isMoving() const;
  // How many entrances have started so far.
  int entrances() const { return entrances_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  class Veil;

  void start();
  void apply(double progress);
  double remaining() const;

  Motion::Page style_;
  QPointer<QWidget> content_;
  Veil* veil_;
  QVariantAnimation animation_;
  Motion::Track track_;
  QVariant value_;
  int entrances_ = 0;
  double progress_ = 1;
};

} // namespace pelorin
