#pragma once

// The thin scroll bar of the dark side columns (the source list, the develop inspector): a
// rounded light handle 8 pixels wide, no arrows and no groove.

class QScrollBar;

namespace pelorin::ThinScrollBar {

void apply(QScrollBar* bar);

} // namespace pelorin::ThinScrollBar
