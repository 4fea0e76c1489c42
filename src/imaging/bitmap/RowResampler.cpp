#include "imaging/bitmap/RowResampler.hpp"

#include "imaging/Error.hpp"

#include <cstring>

namespace imaging {
namespace {

// Four channels filtered together (GCC/Clang vector extension: one SIMD register).
typedef float Pixel __attribute__((vector_size(16)));
typedef int PixelInts __attribute__((vector_size(16)));

Pixel loadPixel(const float* p) {
  Pixel v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One filtered pixel as 8-bit samples, rounded to nearest and clamped; opaque.
void storePixel(Pixel v, std::byte* out) {
  const Pixel zero = {0, 0, 0, 0};
  const Pixel top = {255, 255, 255, 255};
  v = v < zero ? zero : v;
  v = v > top ? top : v;
  const PixelInts rounded = __builtin_convertvector(v + 0.5f, PixelInts);
  out[0] = static_cast<std::byte>(rounded[0]);
  out[1] = static_cast<std::byte>(rounded[1]);
  out[2] = static_cast<std::byte>(rounded[2]);
  out[3] = std::byte{255};
}

std::size_t pixels(int count) {
  return static_cast<std::size_t>(count) * 4;
}

} // namespace

bool RowResampler::suits(int width, int height, int outWidth, int outHeight) {
  return outWidth >= 1 && outHeight >= 1 && outWidth <= width && outHeight <= height &&
         width < outWidth * 2 && height < outHeight * 2;
}

RowResampler::RowResampler(int width, int height, int outWidth, int outHeight, int orientation)
    : width_(width), height_(height), outWidth_(outWidth), outHeight_(outHeight) {
  if (!suits(width, height, outWidth, outHeight))
    throw ImagingError("invalid resize size");
  hTaps_ = ResampleTaps::lanczos(width, outWidth);
  vTaps_ = ResampleTaps::lanczos(height, outHeight);
  ringRows_ = vTaps_.stride;
  input_.resize(pixels(width));
  line_.resize(pixels(width));
  ring_.resize(pixels(outWidth) * static_cast<std::size_t>(ringRows_));
  taps_.resize(static_cast<std::size_t>(ringRows_));
  placement_ = orientedPlacement(orientation, outWidth, outHeight);
  result_.width = outWidth;
  result_.height = outHeight;
  orientedSize(orientation, result_.width, result_.height);
  result_.format = SampleFormat::U8;
  result_.encoding = Encoding::SRGB;
  result_.data.resize(result_.rowBytes() * static_cast<std::size_t>(result_.height));
}

std::int64_t RowResampler::workingBytes() const {
  const auto bytesOf = [](const auto& vector) {
    return static_cast<std::int64_t>(vector.size() * sizeof(vector[0]));
  };
  const auto tapBytes = [&](const ResampleTaps& taps) {
    return bytesOf(taps.first) + bytesOf(taps.count) + bytesOf(taps.weights);
  };
  return bytesOf(input_) + bytesOf(line_) + bytesOf(ring_) + bytesOf(result_.data) +
         tapBytes(hTaps_) + tapBytes(vTaps_);
}

std::byte* RowResampler::nextRow() {
  if (rows_ >= height_)
    throw ImagingError("too many rows");
  return input_.data();
}

void RowResampler::commitRow() {
  const int row = rows_++;
  filterRow(ring_.data() + pixels(outWidth_) * static_cast<std::size_t>(row % ringRows_));
  while (emitted_ < outHeight_ && vTaps_.last(emitted_) <= row)
    emitRow(emitted_++);
}

// The delivered row filtered horizontally into `out` (outWidth pixels).
void RowResampler::filterRow(float* out) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(input_.data());
  float* line = line_.data();
  for (std::size_t i = 0, n = pixels(width_); i < n; ++i)
    line[i] = static_cast<float>(in[i]);
  for (int x = 0; x < outWidth_; ++x, out += 4) {
    const float* w = hTaps_.weightsOf(x);
    const float* src = line + pixels(hTaps_.first[static_cast<std::size_t>(x)]);
    Pixel acc = {0, 0, 0, 0};
    for (int k = 0, n = hTaps_.count[static_cast<std::size_t>(x)]; k < n; ++k)
      acc += w[k] * loadPixel(src + pixels(k));
    std::memcpy(out, &acc, sizeof acc);
  }
}

// Output row y (as stored) from the filtered rows it reads, written where it belongs upright.
void RowResampler::emitRow(int y) {
  const int first = vTaps_.first[static_cast<std::size_t>(y)];
  const int count = vTaps_.count[static_cast<std::size_t>(y)];
  if (first < rows_ - ringRows_)
    throw ImagingError("resampler row no longer held"); // cannot happen: taps move forward
  for (int k = 0; k < count; ++k)
    taps_[static_cast<std::size_t>(k)] =
        ring_.data() + pixels(outWidth_) * static_cast<std::size_t>((first + k) % ringRows_);
  const float* w = vTaps_.weightsOf(y);
  std::byte* result = result_.data.data();
  for (int x = 0; x < outWidth_; ++x) {
    Pixel acc = {0, 0, 0, 0};
    for (int k = 0; k < count; ++k)
      acc += w[k] * loadPixel(taps_[static_cast<std::size_t>(k)] + pixels(x));
    storePixel(acc, result + static_cast<std::size_t>(placement_.at(x, y)) * 4);
  }
}

Bitmap RowResampler::finish() {
  if (rows_ != height_ || emitted_ != outHeight_)
    throw ImagingError("missing rows");
  return std::move(result_);
}

} // namespace imaging
