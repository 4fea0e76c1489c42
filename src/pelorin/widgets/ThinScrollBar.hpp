#pragma once

// The thin scroll bar of the dark views (the source list, the develop inspector, the grid and the
// filmstrip): a rounded light handle 8 pixels across, no arrows and no groove, upright or lying.

class QScrollBar;

namespace pelorin::ThinScrollBar {

void apply(QScrollBar* bar);

} // namespace pelorin::ThinScrollBar
