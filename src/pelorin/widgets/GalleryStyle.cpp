#include "pelorin/widgets/GalleryStyle.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QFontDatabase>

namespace pelorin::GalleryStyle {

namespace {

QFont systemFont(int pixelSize, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

} // namespace

QColor canvas() {
  return Palette::canvas();
}

const QFont& metadata() {
  // The interface fonts the application ships with (WenQuanYi Micro Hei, DejaVu Sans) draw their
  // digits at one width by default, so counts and dates do not jitter as they change.
  static const QFont font = systemFont(11, QFont::Normal);
  return font;
}

const QFont& sectionTitle() {
  static const QFont font = systemFont(16, QFont::DemiBold);
  return font;
}

const QFont& photoTitle() {
  static const QFont font = systemFont(13, QFont::Medium);
  return font;
}

const QFont& viewTitle() {
  static const QFont font = systemFont(20, QFont::DemiBold);
  return font;
}

} // namespace pelorin::GalleryStyle
