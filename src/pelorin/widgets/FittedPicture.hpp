#pragma once

// A picture shown whole in an area: fitted with its proportions kept and centred. It is reduced
// once per shown size, smoothly and in device pixels (so fine detail does not alias), and
// painting only blits it.

#include <QImage>

class QPainter;
class QRect;

namespace pelorin {

class FittedPicture {
public:
  void set(QImage image);
  bool isNull() const { return image_.isNull(); }

  // Draws the picture fitted into `area` at `ratio` device pixels per pixel; nothing without one.
  void paint(QPainter& painter, const QRect& area, qreal ratio);

private:
  QImage image_;
  QImage scaled_;
};

} // namespace pelorin
