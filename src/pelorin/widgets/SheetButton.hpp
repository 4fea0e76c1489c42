#pragma once

// The push button of the sheets. It draws what QPushButton draws, but keeps the picture of its
// bezel: every sheet's buttons carry palettes of their own, so the widget style's cache of bezel
// pictures, keyed by a palette's identity, never finds the one a button drew before, and each
// button's first paint strokes its antialiased bezel again. Here a bezel is kept by what decides
// its look (style, state, size, pixel ratio, palette colours), so a "取消" drawn in one sheet is
// blitted in the next. The title and the focus frame are drawn every time, straight onto the
// widget, as the style draws them. A button under a style sheet paints as QPushButton does.
//
// GUI thread only.

#include <QPushButton>

namespace pelorin {

class SheetButton : public QPushButton {
public:
  explicit SheetButton(const QString& title, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace pelorin
