#include "imaging/text/TextLine.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/system/SharedLibrary.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <pango/pangocairo.h>
#include <string>
#include <vector>

namespace imaging {

namespace {

// Pango and Cairo draw nothing but export watermarks, and with their own dependencies they cost
// every start of the program: they are opened on the first line of text made
// (SharedLibrary.hpp) and their functions looked up through Pango's Cairo binding, whose
// dependencies include Pango, Cairo and GLib. The headers are used for types only.
#define IMAGING_TEXT_FUNCTIONS(X)                                                                  \
  X(cairo_create)                                                                                  \
  X(cairo_destroy)                                                                                 \
  X(cairo_font_options_create)                                                                     \
  X(cairo_font_options_destroy)                                                                    \
  X(cairo_font_options_set_antialias)                                                              \
  X(cairo_font_options_set_hint_metrics)                                                           \
  X(cairo_font_options_set_hint_style)                                                             \
  X(cairo_image_surface_create)                                                                    \
  X(cairo_image_surface_get_data)                                                                  \
  X(cairo_image_surface_get_stride)                                                                \
  X(cairo_move_to)                                                                                 \
  X(cairo_status)                                                                                  \
  X(cairo_surface_destroy)                                                                         \
  X(cairo_surface_flush)                                                                           \
  X(cairo_surface_status)                                                                          \
  X(g_free)                                                                                        \
  X(g_object_unref)                                                                                \
  X(g_utf8_make_valid)                                                                             \
  X(pango_cairo_context_set_font_options)                                                          \
  X(pango_cairo_context_set_resolution)                                                            \
  X(pango_cairo_font_map_get_default)                                                              \
  X(pango_cairo_show_layout)                                                                       \
  X(pango_cairo_update_layout)                                                                     \
  X(pango_font_description_free)                                                                   \
  X(pango_font_description_new)                                                                    \
  X(pango_font_description_set_absolute_size)                                                      \
  X(pango_font_description_set_family)                                                             \
  X(pango_font_map_create_context)                                                                 \
  X(pango_layout_get_baseline)                                                                     \
  X(pango_layout_get_extents)                                                                      \
  X(pango_layout_new)                                                                              \
  X(pango_layout_set_font_description)                                                             \
  X(pango_layout_set_single_paragraph_mode)                                                        \
  X(pango_layout_set_text)

struct TextApi {
#define IMAGING_TEXT_POINTER(name) decltype(&::name) name = nullptr;
  IMAGING_TEXT_FUNCTIONS(IMAGING_TEXT_POINTER)
#undef IMAGING_TEXT_POINTER
};

constexpr const char* textLibraryFileName = "libpangocairo-1.0.so.0";

// The functions; throws ImagingError "no text drawing: <reason>" when the libraries or one of
// the functions are missing.
const TextApi& textApi() {
  static SharedLibrary library(textLibraryFileName);
  static const TextApi api = [] {
    TextApi found;
#define IMAGING_TEXT_FIND(name) library.find(found.name, #name);
    IMAGING_TEXT_FUNCTIONS(IMAGING_TEXT_FIND)
#undef IMAGING_TEXT_FIND
    return found;
  }();
  if (!library.failure().empty()) {
    throw ImagingError("no text drawing: " + library.failure());
  }
  return api;
}

// Cairo surfaces and Pango objects released when the value goes away.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { textApi().cairo_surface_destroy(surface); }
};
struct CairoDeleter {
  void operator()(cairo_t* cairo) const { textApi().cairo_destroy(cairo); }
};
struct ObjectDeleter {
  void operator()(void* object) const { textApi().g_object_unref(object); }
};
struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* options) const {
    textApi().cairo_font_options_destroy(options);
  }
};
struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* font) const { textApi().pango_font_description_free(font); }
};

using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Cairo = std::unique_ptr<cairo_t, CairoDeleter>;

// The shadow's opacity: the platform's default shadow colour is black at one third.
constexpr double shadowOpacity = 1.0 / 3.0;

// Widths of three successive box blurs that together approximate a Gaussian of standard
// deviation sigma (Kovesi, "Fast almost-Gaussian filtering", 2010).
std::array<int, 3> boxWidths(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) {
    --lower;
  }
  const int upper = lower + 2;
  const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) /
                              (-4.0 * lower - 4));
  std::array<int, 3> widths{};
  for (int i = 0; i < 3; ++i) {
    widths[i] = i < m ? lower : upper;
  }
  return widths;
}

// One box blur of odd width along a line of `count` samples `stride` apart; outside the line
// counts as empty. A running sum keeps the cost independent of the width.
void boxBlurLine(float* line, int count, int stride, int width, std::vector<float>& scratch) {
  const int radius = width / 2;
  scratch.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    scratch[i] = line[static_cast<std::size_t>(i) * stride];
  }
  double sum = 0;
  for (int i = 0; i <= std::min(radius, count - 1); ++i) {
    sum += scratch[i];
  }
  for (int i = 0; i < count; ++i) {
    line[static_cast<std::size_t>(i) * stride] = static_cast<float>(sum / width);
    if (i + radius + 1 < count) {
      sum += scratch[i + radius + 1];
    }
    if (i - radius >= 0) {
      sum -= scratch[i - radius];
    }
  }
}

// Blurs a coverage plane in place with an almost-Gaussian of standard deviation sigma: three box
// blurs along the rows, then three down the columns.
void blur(std::vector<float>& plane, int width, int height, double sigma) {
  if (!(sigma > 0)) {
    return;
  }
  std::vector<float> scratch;
  for (const int box : boxWidths(sigma)) {
    if (box <= 1) {
      continue;
    }
    for (int y = 0; y < height; ++y) {
      boxBlurLine(plane.data() + static_cast<std::size_t>(y) * width, width, 1, box, scratch);
    }
    for (int x = 0; x < width; ++x) {
      boxBlurLine(plane.data() + x, height, width, box, scratch);
    }
  }
}

std::uint8_t toByte(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

} // namespace

struct TextLine::State {
  std::unique_ptr<PangoContext, ObjectDeleter> context;
  std::unique_ptr<PangoLayout, ObjectDeleter> layout;
};

TextLine::TextLine(std::string_view text, std::string_view family, double pixelSize)
    : state_(std::make_unique<State>()) {
  // The default font map is per thread, so lines may be made on any thread at once.
  PangoFontMap* fonts = textApi().pango_cairo_font_map_get_default();
  state_->context.reset(fonts ? textApi().pango_font_map_create_context(fonts) : nullptr);
  if (!state_->context) {
    throw ImagingError("no text context");
  }
  std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(
      textApi().cairo_font_options_create());
  textApi().cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  textApi().cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  textApi().cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  textApi().pango_cairo_context_set_font_options(state_->context.get(), options.get());
  textApi().pango_cairo_context_set_resolution(state_->context.get(), 72);

  state_->layout.reset(textApi().pango_layout_new(state_->context.get()));
  if (!state_->layout) {
    throw ImagingError("no text layout");
  }
  std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> font(
      textApi().pango_font_description_new());
  textApi().pango_font_description_set_family(font.get(), std::string(family).c_str());
  textApi().pango_font_description_set_absolute_size(font.get(),
                                                     std::max(pixelSize, 0.0) * PANGO_SCALE);
  textApi().pango_layout_set_font_description(state_->layout.get(), font.get());
  textApi().pango_layout_set_single_paragraph_mode(state_->layout.get(), TRUE);
  // Pango wants valid UTF-8; anything else is drawn as replacement characters.
  gchar* valid = textApi().g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  textApi().pango_layout_set_text(state_->layout.get(), valid, -1);
  textApi().g_free(valid);
}

TextLine::~TextLine() = default;

double TextLine::width() const {
  PangoRectangle logical{};
  textApi().pango_layout_get_extents(state_->layout.get(), nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

Bitmap TextLine::draw(int width, int height, double x, double y, const TextStyle& style) const {
  if (width < 1 || height < 1 || width > Limits::maxSide || height > Limits::maxSide) {
    throw ImagingError("text bitmap size out of range");
  }
  // The glyph coverage, drawn once into an alpha plane.
  Surface surface(textApi().cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  if (textApi().cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw ImagingError("no text surface");
  }
  Cairo cairo(textApi().cairo_create(surface.get()));
  const double baseline =
      static_cast<double>(textApi().pango_layout_get_baseline(state_->layout.get())) / PANGO_SCALE;
  textApi().cairo_move_to(cairo.get(), x, height - y - baseline);
  textApi().pango_cairo_update_layout(cairo.get(), state_->layout.get());
  textApi().pango_cairo_show_layout(cairo.get(), state_->layout.get());
  textApi().cairo_surface_flush(surface.get());
  if (textApi().cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
    throw ImagingError("text drawing failed");
  }

  const unsigned char* pixels = textApi().cairo_image_surface_get_data(surface.get());
  const int stride = textApi().cairo_image_surface_get_stride(surface.get());
  std::vector<float> coverage(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      coverage[static_cast<std::size_t>(row) * width + column] =
          pixels[static_cast<std::size_t>(row) * stride + column] / 255.0f;
    }
  }
  std::vector<float> shadow = coverage;
  blur(shadow, width, height, style.shadowBlur / 2);

  // The text over its shadow: premultiplied colour = text colour × text alpha (the shadow is
  // black), alpha = text alpha + shadow alpha × (1 − text alpha); stored with straight alpha.
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.format = SampleFormat::U8;
  bitmap.encoding = Encoding::SRGB;
  bitmap.data.resize(bitmap.rowBytes() * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    std::byte* out = bitmap.row(row);
    for (int column = 0; column < width; ++column) {
      const std::size_t at = static_cast<std::size_t>(row) * width + column;
      const double text = style.alpha * coverage[at];
      const double under = style.shadowBlur > 0 ? shadowOpacity * style.alpha * shadow[at] : 0.0;
      const double alpha = text + under * (1 - text);
      const double share = alpha > 0 ? text / alpha : 0;
      out[4 * column + 0] = std::byte{toByte(style.red * share)};
      out[4 * column + 1] = std::byte{toByte(style.green * share)};
      out[4 * column + 2] = std::byte{toByte(style.blue * share)};
      out[4 * column + 3] = std::byte{toByte(alpha)};
    }
  }
  return bitmap;
}

} // namespace imaging
