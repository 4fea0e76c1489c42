#pragma once

// A picture shown whole in an area: fitted with its proportions kept and centred. It is reduced
// once per shown size, smoothly and in device pixels (so fine detail does not alias), and
// painting only blits it.

#include <QImage>

class QFont;
class QPainter;
class QRect;
class QString;

namespace pelorin {

class FittedPicture {
public:
  void set(QImage image);
  bool isNull() const { return image_.isNull(); }

  // Draws the picture fitted into `area` at `ratio` device pixels per pixel; nothing without one.
  void paint(QPainter& painter, const QRect& area, qreal ratio);
  // The black box of a preview pane: `area` filled black, with the picture fitted into it, or
  // without one `message` (when there is one) centred in the secondary ink and `font`.
  void paintBox(QPainter& painter, const QRect& area, qreal ratio, const QString& message,
                const QFont& font);

private:
  QImage image_;
  QImage scaled_;
};

} // namespace pelorin
