#pragma once

// The graduated mask drawn over the picture on the develop canvas: the masked side tinted red up
// to the mask's transition band, the band fading to clear, and a white line on the boundary.
// Dragging anywhere on it moves the boundary to the pointer (vertical masks follow the pointer's
// height, horizontal ones its horizontal place); direction and feather are never changed here,
// and the mask's exposure is not drawn.
//
// The overlay lies exactly over the picture and is hidden from accessibility. It writes only the
// boundary, through the binding it is given (the develop screen binds the recipe's mask
// boundary, so every step of a drag is an edit of the photo); a value is written only when its
// rounded value (to 0.001, within -1 … 1) differs from the bound one, so a drag makes at most
// one edit per thousandth of the boundary. Double clicks pass through to the canvas below.

#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Binding.hpp"

#include <QPointF>
#include <QWidget>
#include <optional>

namespace pelorin {

class GradientOverlay : public QWidget {
  Q_OBJECT

public:
  // How far the pointer must move, in points, before a press becomes a drag.
  static constexpr qreal dragDistance = 2;

  explicit GradientOverlay(QWidget* parent = nullptr);

  void setMask(const ostrel::LocalGradient& mask);
  const ostrel::LocalGradient& mask() const { return mask_; }
  void setBoundary(Binding<double> boundary);

  // The boundary's place as a fraction of the height (top and bottom masks, from the top) or
  // width (left and right masks, from the left).
  static double centre(const ostrel::LocalGradient& mask);
  // Half the width of the transition band, in the same fraction; never 0, so a feather of 0
  // still draws a sharp edge.
  static double halfWidth(const ostrel::LocalGradient& mask);

Q_SIGNALS:
  // A drag wrote a new boundary.
  void boundaryDragged(double boundary);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void dragTo(QPointF position);

  ostrel::LocalGradient mask_;
  Binding<double> boundary_;
  // Where the left button went down, until it is released.
  std::optional<QPointF> pressed_;
  bool dragging_ = false;
};

} // namespace pelorin
