/*
 * Turns any scroll bar into a slim overlay-like one by giving it a fixed style sheet that covers
 * both orientations.
 */
#include "pelorin/widgets/ThinScrollBar.hpp"

#include <QScrollBar>

namespace pelorin::ThinScrollBar {

namespace {

// The handle's margins leave 8 - 2 = 6 pixels of it visible across the bar, and the 3 pixel radius
// is half of that, so its ends are full half circles. Change width, margin and radius together.
constexpr auto style = R"(
QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }
QScrollBar::handle:vertical { background: rgba(255, 255, 255, 56); border-radius: 3px;
                              min-height: 24px; margin: 1px 2px 1px 0; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
QScrollBar:horizontal { height: 8px; background: transparent; margin: 0; }
QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 56); border-radius: 3px;
                                min-width: 24px; margin: 2px 1px 0 1px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }
)";

} // namespace

void apply(QScrollBar* bar) {
  bar->setStyleSheet(QString::fromLatin1(style));
}

} // namespace pelorin::ThinScrollBar
