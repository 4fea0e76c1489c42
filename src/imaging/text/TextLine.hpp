#pragma once

// One line of text set with Pango and drawn with Cairo, standing in for the platform's text
// lines: the export watermark measures its width and draws it, soft-shadowed, into a small
// bitmap that the engine then composites over the photo.
//
// The family is resolved by fontconfig with fallback per character, so Chinese text in a Latin
// family still draws (with WenQuanYi Micro Hei or whatever CJK font is installed). Line breaks
// and tabs in the text are shown as glyphs, never as new lines. Hinting is off and
// anti-aliasing is greyscale, so the width scales smoothly with the size and the same text, font
// set and size give the same pixels on every run and thread.

#include "imaging/Bitmap.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace imaging {

// How a line is painted: a colour with alpha (sRGB-encoded components 0…1), and a shadow of
// black at one third opacity, blurred with an almost-Gaussian (three box blurs, so the cost does
// not grow with the blur) whose standard deviation is half of `shadowBlur` pixels (0: no
// shadow), as the platform's default shadow looks.
struct TextStyle {
  double red = 1;
  double green = 1;
  double blue = 1;
  double alpha = 1;
  double shadowBlur = 0;
};

class TextLine {
public:
  // Lays the text out in `family` at `pixelSize` pixels (the em size). Throws ImagingError when
  // Pango cannot make a layout.
  TextLine(std::string_view text, std::string_view family, double pixelSize);
  ~TextLine();
  TextLine(const TextLine&) = delete;
  TextLine& operator=(const TextLine&) = delete;

  // The typographic width (the advance of the whole line) in pixels.
  double width() const;

  // Draws the line into a new transparent bitmap of width × height pixels (8-bit sRGB, straight
  // alpha), with the start of its baseline at (x, y) measured from the bitmap's bottom-left
  // corner, y upwards. Throws ImagingError for a size outside 1…Limits::maxSide or when Cairo
  // cannot make a surface.
  Bitmap draw(int width, int height, double x, double y, const TextStyle& style) const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace imaging
