/*
 * Builds every colour afresh from constants, so the functions share no state and can be called in
 * any order. Surfaces and named colours are opaque, while the translucent text styles and the
 * hover highlight go through one helper that varies only the alpha. application() then maps these
 * same functions onto Qt's palette roles, so changing a colour here changes it both for direct
 * callers and in the Qt palette.
 */
#include "pelorin/kit/Palette.hpp"

namespace pelorin::Palette {

namespace {

// The opacity must lie within 0 to 1, or QColor returns an invalid colour.
QColor white(qreal opacity) {
  return QColor::fromRgbF(1, 1, 1, float(opacity));
}

} // namespace

// Given as a fraction because 0.1 falls between two byte levels (0.1 × 255 = 25.5).
QColor canvas() {
  return QColor::fromRgbF(0.1f, 0.1f, 0.1f);
}
QColor window() {
  return QColor(0x1e, 0x1e, 0x20);
}
QColor field() {
  return QColor(0x16, 0x16, 0x18);
}
QColor control() {
  return QColor(0x2a, 0x2a, 0x2d);
}
QColor settingsSheet() {
  return QColor::fromRgbF(0.135f, 0.135f, 0.135f);
}

QColor primary() {
  return QColor(0xe8, 0xe8, 0xea);
}
QColor secondary() {
  return white(0.55);
}
QColor tertiary() {
  return white(0.25);
}
QColor quaternary() {
  return white(0.1);
}
QColor disabledText() {
  return QColor(0x70, 0x70, 0x74);
}
QColor placeholder() {
  return QColor(0x80, 0x80, 0x86);
}

QColor accent() {
  return QColor(0x3d, 0x8b, 0xfd);
}
QColor red() {
  return QColor(0xff, 0x45, 0x3a);
}
QColor orange() {
  return QColor(0xff, 0x9f, 0x0a);
}
QColor yellow() {
  return QColor(0xff, 0xd6, 0x0a);
}
QColor green() {
  return QColor(0x30, 0xd1, 0x58);
}
QColor cyan() {
  return QColor(0x64, 0xd2, 0xff);
}
QColor blue() {
  return QColor(0x0a, 0x84, 0xff);
}
QColor purple() {
  return QColor(0xbf, 0x5a, 0xf2);
}

QColor hover() {
  return white(0.07);
}

QPalette application() {
  QPalette palette;
  palette.setColor(QPalette::Window, window());
  palette.setColor(QPalette::WindowText, primary());
  palette.setColor(QPalette::Base, field());
  palette.setColor(QPalette::AlternateBase, window());
  palette.setColor(QPalette::ToolTipBase, field());
  palette.setColor(QPalette::ToolTipText, primary());
  palette.setColor(QPalette::Text, primary());
  palette.setColor(QPalette::Button, control());
  palette.setColor(QPalette::ButtonText, primary());
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Highlight, accent());
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, accent());
  palette.setColor(QPalette::PlaceholderText, placeholder());
  // Setting a role without a group writes it for all groups, Disabled included. These three
  // overrides must therefore come after the general assignments above, which would otherwise
  // replace them with primary().
  palette.setColor(QPalette::Disabled, QPalette::Text, disabledText());
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText());
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText());
  return palette;
}

} // namespace pelorin::Palette
