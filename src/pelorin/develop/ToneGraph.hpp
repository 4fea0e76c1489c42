#pragma once

// The picture of the tone curve in the inspector's tone-curve section: a quarter grid with the
// unchanged curve on its diagonal, the curve as a polyline through its points and a dot on every
// point but the two ends. It draws what it is given and changes nothing; the inspector passes
// the recipe's five curve points (Effects::curve), so an unedited recipe shows the diagonal with
// three dots at the quarter points.
//
// The graph is 100 points high and padded by 6 points on every edge (112 points in all) over a
// faint dark well, and hidden from accessibility.

#include <QWidget>
#include <vector>

namespace pelorin {

class ToneGraph : public QWidget {
  Q_OBJECT

public:
  // The height of the graph without its padding, and the padding, in points.
  static constexpr int graphHeight = 100;
  static constexpr int padding = 6;

  explicit ToneGraph(QWidget* parent = nullptr);

  // Curve heights between 0 and 1 at equal steps from the darkest to the lightest tone.
  void setPoints(std::vector<double> points);
  const std::vector<double>& points() const { return points_; }

  // The rectangle the graph is drawn in (the widget less its padding).
  QRectF graphRect() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::vector<double> points_;
};

} // namespace pelorin
