#pragma once

// The pointer-over highlight of icon buttons, rows and cells: a rounded rectangle (corner radius
// 6) of white at 7 % behind the content, grown by an inset on every side, fading in and out with
// an ease-out of 0.12 s (at once under reduced motion). Views that paint their own items (grid
// cells) hold one per item and call paint(); widgets get one with attach(), which tracks the
// pointer over the widget and paints the highlight behind it.

#include <QObject>
#include <QRectF>
#include <QVariantAnimation>

class QPainter;
class QWidget;

namespace pelorin {

class HoverHighlight : public QObject {
  Q_OBJECT

public:
  static constexpr qreal cornerRadius = 6;

  explicit HoverHighlight(qreal inset, QObject* parent = nullptr);

  // Tracks the pointer over `target` and paints behind it, in its parent, grown by `inset`.
  // The highlight belongs to the target.
  static HoverHighlight* attach(QWidget* target, qreal inset);

  qreal inset() const { return inset_; }
  bool hovering() const { return hovering_; }
  void setHovering(bool hovering);

  // How far the highlight has faded in, 0 to 1.
  qreal level() const { return level_; }
  // The highlight's rectangle for content occupying `content`.
  QRectF bounds(const QRectF& content) const;
  void paint(QPainter& painter, const QRectF& content) const;

Q_SIGNALS:
  // The level changed: repaint.
  void changed();

private:
  void setLevel(qreal level);

  qreal inset_;
  bool hovering_ = false;
  qreal level_ = 0;
  QVariantAnimation fade_;
};

} // namespace pelorin
