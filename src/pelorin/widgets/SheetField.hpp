#pragma once

// The text field of the sheets, drawn by itself rather than through a style sheet: a style sheet
// costs every field a parse and a polish of its own when it is made, and a rule lookup at every
// paint and size question. The field is 30 high on the inset surface with corners of 6: a
// one-pixel edge in the faintest text colour, two pixels in the accent colour while it has the
// focus; its text 9 in from either side, in the primary colour, faint while disabled, selected on
// the accent colour. Edge and surface are drawn the way Qt's style sheets draw a rounded border
// (straight edges as rectangles, each corner as two eighth arcs with square caps, the surface
// filled inside the edge's centre line), so a field looks as the style-sheeted controls beside
// it do.
//
// GUI thread only.

#include <QLineEdit>

namespace pelorin {

class SheetField : public QLineEdit {
public:
  static constexpr int height = 30;
  static constexpr int radius = 6;
  static constexpr int inset = 9;

  explicit SheetField(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace pelorin
