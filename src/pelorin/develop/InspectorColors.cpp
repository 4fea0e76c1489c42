/*
 * Builds the inspector's fixed paint colours anew on each call; the secondary one is white at 55 %
 * opacity, so it lets some of the background through.
 */
#include "pelorin/develop/InspectorColors.hpp"

namespace pelorin::InspectorColors {

QColor primary() {
  return QColor(0xe8, 0xe8, 0xea);
}
QColor secondary() {
  return QColor::fromRgbF(1, 1, 1, 0.55f);
}
QColor disabledText() {
  return QColor(0x70, 0x70, 0x74);
}
QColor accent() {
  return QColor(0x3d, 0x8b, 0xfd);
}
QColor blue() {
  return QColor(0x0a, 0x84, 0xff);
}
QColor yellow() {
  return QColor(0xff, 0xd6, 0x0a);
}
QColor green() {
  return QColor(0x30, 0xd1, 0x58);
}
QColor lightGrey() {
  return QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3);
}

} // namespace pelorin::InspectorColors
