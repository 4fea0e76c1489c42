/*
 * Averages blocks of factor × factor pixels while rows arrive one at a time. For each row the
 * caller fills the buffer from nextRow() and then calls commitRow(), which adds it to sums_; when
 * a band is full, or the picture ends, emit() divides the sums and writes one result row. finish()
 * hands the result over after height_ rows. With factor 1 the caller writes straight into the
 * result, and scratch_ and sums_ stay empty.
 */
#include "imaging/bitmap/RowShrinker.hpp"

#include "imaging/Error.hpp"
#include "imaging/bitmap/PremultipliedPixel.hpp"

#include <algorithm>
#include <cstring>

namespace imaging {
namespace {

// Adds one row, premultiplied, into the sums of its blocks of `factor` columns.
template <typename T>
void accumulate(const std::byte* row, int width, int factor, float scale, float* sums) {
  for (int x0 = 0; x0 < width; x0 += factor, sums += 4) {
    const int x1 = std::min(width, x0 + factor);
    float block[4] = {0, 0, 0, 0};
    for (int x = x0; x < x1; ++x, row += 4 * sizeof(T)) {
      const float a = loadSample<T>(row + 3 * sizeof(T)) * scale;
      block[0] += loadSample<T>(row) * scale * a;
      block[1] += loadSample<T>(row + sizeof(T)) * scale * a;
      block[2] += loadSample<T>(row + 2 * sizeof(T)) * scale * a;
      block[3] += a;
    }
    // Each block is totalled locally and added once per row, so small samples are not added one by
    // one to an already large float.
    for (int c = 0; c < 4; ++c)
      sums[c] += block[c];
  }
}

// The same for 8-bit samples in integers, exact and several times faster: a block of even 256 ×
// 256 pixels of 255 × 255 stays within 32 bits per row.
void accumulate8(const std::byte* row, int width, int factor, float scale, float* sums) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(row);
  for (int x0 = 0; x0 < width; x0 += factor, sums += 4) {
    const int x1 = std::min(width, x0 + factor);
    std::uint32_t block[4] = {0, 0, 0, 0};
    for (int x = x0; x < x1; ++x, p += 4) {
      const std::uint32_t a = p[3];
      block[0] += p[0] * a;
      block[1] += p[1] * a;
      block[2] += p[2] * a;
      block[3] += a;
    }
    // Colour totals are products of two samples, so they take the scale twice; alpha takes it
    // once. With a scale of 1/255, an opaque 255 sample adds 65025 / 255 / 255 = 1.
    for (int c = 0; c < 3; ++c)
      sums[c] += static_cast<float>(block[c]) * scale * scale;
    sums[3] += static_cast<float>(block[3]) * scale;
  }
}

// Stores the average of one block's premultiplied sums over `count` pixels.
void store(const float* sum, float count, SampleFormat format, std::byte* out) {
  const float average[4] = {sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count};
  storePremultiplied(average, format, out);
}

// Rounds up so that a partial block at the edge still gets a pixel: 10 columns by 4 give 13 / 4 =
// 3.
std::int64_t reduced(std::int64_t size, int factor) {
  return (size + factor - 1) / factor;
}

std::int64_t pixelBytes(SampleFormat format) {
  return format == SampleFormat::U8 ? 4 : format == SampleFormat::U16 ? 8 : 16;
}

} // namespace

int RowShrinker::factorFor(int width, int height, int maxPixelSize) {
  if (maxPixelSize <= 0)
    return 1;
  // For 4000 × 3000 within 500 this is 4000 / 1000 = 4, leaving 1000 × 750 for the final resize; a
  // long side below four times the limit gives 1.
  return std::max(1, std::max(width, height) / (maxPixelSize * 2));
}

std::int64_t RowShrinker::workingBytes(int width, int height, int factor, SampleFormat format) {
  const std::int64_t result = reduced(width, factor) * reduced(height, factor) * pixelBytes(format);
  if (factor == 1)
    return result;
  return result + width * pixelBytes(format) +
         reduced(width, factor) * 4 * static_cast<std::int64_t>(sizeof(float));
}

RowShrinker::RowShrinker(int width, int height, int factor, SampleFormat format, Encoding encoding)
    : width_(width), height_(height), factor_(factor) {
  if (width < 1 || height < 1 || factor < 1)
    throw ImagingError("invalid reduction");
  result_.width = static_cast<int>(reduced(width, factor));
  result_.height = static_cast<int>(reduced(height, factor));
  result_.format = format;
  result_.encoding = encoding;
  result_.data.resize(result_.rowBytes() * static_cast<std::size_t>(result_.height));
  if (factor > 1) {
    scratch_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(pixelBytes(format)));
    sums_.assign(static_cast<std::size_t>(result_.width) * 4, 0.0f);
  }
}

std::byte* RowShrinker::nextRow() {
  if (rows_ >= height_)
    throw ImagingError("too many rows");
  return factor_ == 1 ? result_.row(rows_) : scratch_.data();
}

void RowShrinker::commitRow() {
  ++rows_;
  if (factor_ == 1)
    return;
  const float scale = sampleScale(result_.format);
  switch (result_.format) {
  case SampleFormat::U8:
    accumulate8(scratch_.data(), width_, factor_, scale, sums_.data());
    break;
  case SampleFormat::U16:
    accumulate<std::uint16_t>(scratch_.data(), width_, factor_, scale, sums_.data());
    break;
  case SampleFormat::F32:
    accumulate<float>(scratch_.data(), width_, factor_, scale, sums_.data());
    break;
  }
  if (++rowsInBand_ == factor_ || rows_ == height_)
    emit();
}

void RowShrinker::emit() {
  // rows_ already counts the row just committed, hence the - 1: after 10 rows with factor 4 the
  // short last band goes to result row 9 / 4 = 2.
  std::byte* out = result_.row((rows_ - 1) / factor_);
  const auto bytes = static_cast<std::size_t>(pixelBytes(result_.format));
  for (int bx = 0; bx < result_.width; ++bx) {
    // The last block may be narrower, and dividing by its real pixel count keeps it from coming
    // out too faint: width 10 and factor 4 leave 2 columns for block 2.
    const int columns = std::min(factor_, width_ - bx * factor_);
    store(sums_.data() + static_cast<std::size_t>(bx) * 4,
          static_cast<float>(columns * rowsInBand_), result_.format,
          out + static_cast<std::size_t>(bx) * bytes);
  }
  std::fill(sums_.begin(), sums_.end(), 0.0f);
  rowsInBand_ = 0;
}

Bitmap RowShrinker::finish() {
  if (rows_ != height_)
    throw ImagingError("missing rows");
  // The result is moved out, so finish() is good for one call.
  return std::move(result_);
}

} // namespace imaging
