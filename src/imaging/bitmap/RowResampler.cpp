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
  line_.resize(pixels(width + hTaps_.stride)); // the zero pixels past the row: see filterRow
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

// The delivered row filtered horizontally into `out` (outWidth pixels). Every output pixel runs
// over the full tap stride (weights past its own taps are zero, and the row is followed by zero
// pixels), so that four pixels are filtered side by side: four independent sums keep the
// floating-point adder busy where one sum would wait for each addition in turn.
void RowResampler::filterRow(float* out) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(input_.data());
  float* line = line_.data();
  for (std::size_t i = 0, n = pixels(width_); i < n; ++i)
    line[i] = static_cast<float>(in[i]);
  const int taps = hTaps_.stride;
  const auto source = [&](int x) {
    return line + pixels(hTaps_.first[static_cast<std::size_t>(x)]);
  };
  int x = 0;
  for (; x + 4 <= outWidth_; x += 4, out += 16) {
    const float* w0 = hTaps_.weightsOf(x);
    const float* w1 = w0 + taps;
    const float* w2 = w1 + taps;
    const float* w3 = w2 + taps;
    const float *s0 = source(x), *s1 = source(x + 1), *s2 = source(x + 2), *s3 = source(x + 3);
    Pixel a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
    for (int k = 0; k < taps; ++k) {
      a0 += w0[k] * loadPixel(s0 + pixels(k));
      a1 += w1[k] * loadPixel(s1 + pixels(k));
      a2 += w2[k] * loadPixel(s2 + pixels(k));
      a3 += w3[k] * loadPixel(s3 + pixels(k));
    }
    std::memcpy(out, &a0, sizeof a0);
    std::memcpy(out + 4, &a1, sizeof a1);
    std::memcpy(out + 8, &a2, sizeof a2);
    std::memcpy(out + 12, &a3, sizeof a3);
  }
  for (; x < outWidth_; ++x, out += 4) {
    const float* w = hTaps_.weightsOf(x);
    const float* s0 = source(x);
    Pixel acc = {0, 0, 0, 0};
    for (int k = 0; k < taps; ++k)
      acc += w[k] * loadPixel(s0 + pixels(k));
    std::memcpy(out, &acc, sizeof acc);
  }
}

// Output row y (as stored) from the filtered rows it reads, written where it belongs upright;
// four pixels side by side, as in filterRow.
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
  const auto store = [&](Pixel v, int x) {
    storePixel(v, result + static_cast<std::size_t>(placement_.at(x, y)) * 4);
  };
  int x = 0;
  for (; x + 4 <= outWidth_; x += 4) {
    Pixel a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
    for (int k = 0; k < count; ++k) {
      const float* p = taps_[static_cast<std::size_t>(k)] + pixels(x);
      a0 += w[k] * loadPixel(p);
      a1 += w[k] * loadPixel(p + 4);
      a2 += w[k] * loadPixel(p + 8);
      a3 += w[k] * loadPixel(p + 12);
    }
    store(a0, x);
    store(a1, x + 1);
    store(a2, x + 2);
    store(a3, x + 3);
  }
  for (; x < outWidth_; ++x) {
    Pixel acc = {0, 0, 0, 0};
    for (int k = 0; k < count; ++k)
      acc += w[k] * loadPixel(taps_[static_cast<std::size_t>(k)] + pixels(x));
    store(acc, x);
  }
}

Bitmap RowResampler::finish() {
  if (rows_ != height_ || emitted_ != outHeight_)
    throw ImagingError("missing rows");
  return std::move(result_);
}

} // namespace imaging
