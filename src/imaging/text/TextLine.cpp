#include "imaging/text/TextLine.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <pango/pangocairo.h>
#include <vector>

namespace imaging {

namespace {

// Cairo surfaces and Pango objects released when the value goes away.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
struct ObjectDeleter {
  void operator()(void* object) const { g_object_unref(object); }
};
struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};
struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Cairo = std::unique_ptr<cairo_t, CairoDeleter>;

// The shadow's opacity: the platform's default shadow colour is black at one third.
constexpr double shadowOpacity = 1.0 / 3.0;

// Blurs a coverage plane in place with a Gaussian of standard deviation sigma, rows then
// columns; outside the plane counts as empty.
void blur(std::vector<float>& plane, int width, int height, double sigma) {
  if (!(sigma > 0)) {
    return;
  }
  const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<float> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
    kernel[i + radius] = static_cast<float>(weight);
    sum += weight;
  }
  for (float& weight : kernel) {
    weight = static_cast<float>(weight / sum);
  }
  std::vector<float> line(static_cast<std::size_t>(std::max(width, height)));
  for (int y = 0; y < height; ++y) {
    float* row = plane.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      float value = 0;
      for (int i = std::max(-radius, -x); i <= std::min(radius, width - 1 - x); ++i) {
        value += kernel[i + radius] * row[x + i];
      }
      line[x] = value;
    }
    std::copy(line.begin(), line.begin() + width, row);
  }
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      float value = 0;
      for (int i = std::max(-radius, -y); i <= std::min(radius, height - 1 - y); ++i) {
        value += kernel[i + radius] * plane[static_cast<std::size_t>(y + i) * width + x];
      }
      line[y] = value;
    }
    for (int y = 0; y < height; ++y) {
      plane[static_cast<std::size_t>(y) * width + x] = line[y];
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
  PangoFontMap* fonts = pango_cairo_font_map_get_default();
  state_->context.reset(fonts ? pango_font_map_create_context(fonts) : nullptr);
  if (!state_->context) {
    throw ImagingError("no text context");
  }
  std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(state_->context.get(), options.get());
  pango_cairo_context_set_resolution(state_->context.get(), 72);

  state_->layout.reset(pango_layout_new(state_->context.get()));
  if (!state_->layout) {
    throw ImagingError("no text layout");
  }
  std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), std::string(family).c_str());
  pango_font_description_set_absolute_size(font.get(), std::max(pixelSize, 0.0) * PANGO_SCALE);
  pango_layout_set_font_description(state_->layout.get(), font.get());
  pango_layout_set_single_paragraph_mode(state_->layout.get(), TRUE);
  // Pango wants valid UTF-8; anything else is drawn as replacement characters.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  pango_layout_set_text(state_->layout.get(), valid, -1);
  g_free(valid);
}

TextLine::~TextLine() = default;

double TextLine::width() const {
  PangoRectangle logical{};
  pango_layout_get_extents(state_->layout.get(), nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

Bitmap TextLine::draw(int width, int height, double x, double y, const TextStyle& style) const {
  if (width < 1 || height < 1 || width > Limits::maxSide || height > Limits::maxSide) {
    throw ImagingError("text bitmap size out of range");
  }
  // The glyph coverage, drawn once into an alpha plane.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw ImagingError("no text surface");
  }
  Cairo cairo(cairo_create(surface.get()));
  const double baseline =
      static_cast<double>(pango_layout_get_baseline(state_->layout.get())) / PANGO_SCALE;
  cairo_move_to(cairo.get(), x, height - y - baseline);
  pango_cairo_update_layout(cairo.get(), state_->layout.get());
  pango_cairo_show_layout(cairo.get(), state_->layout.get());
  cairo_surface_flush(surface.get());
  if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
    throw ImagingError("text drawing failed");
  }

  const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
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
