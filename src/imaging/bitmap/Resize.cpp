#include "imaging/bitmap/Resize.hpp"

#include "imaging/Error.hpp"
#include "imaging/system/Threads.hpp"
#include "imaging/bitmap/PremultipliedPixel.hpp"
#include "imaging/bitmap/ResampleTaps.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tbb/blocked_range.h>
#include <tbb/task_arena.h>
#include <vector>

namespace imaging {
namespace {

// Four channels filtered together (GCC/Clang vector extension: one SIMD register).
typedef float Pixel __attribute__((vector_size(16)));

using Taps = ResampleTaps;

// Writes one source row, as premultiplied floats, into `sum` (one source column per column).
template <typename T> void copyRowOf(const Bitmap& source, int y, float* sum) {
  const std::byte* row = source.row(y);
  const float scale = sampleScale(source.format);
  for (int x = 0; x < source.width; ++x, row += 4 * sizeof(T), sum += 4) {
    const float a = loadSample<T>(row + 3 * sizeof(T)) * scale;
    sum[0] = loadSample<T>(row) * scale * a;
    sum[1] = loadSample<T>(row + sizeof(T)) * scale * a;
    sum[2] = loadSample<T>(row + 2 * sizeof(T)) * scale * a;
    sum[3] = a;
  }
}

void copyRow(const Bitmap& source, int y, float* sum) {
  switch (source.format) {
  case SampleFormat::U8:
    copyRowOf<std::uint8_t>(source, y, sum);
    break;
  case SampleFormat::U16:
    copyRowOf<std::uint16_t>(source, y, sum);
    break;
  case SampleFormat::F32:
    copyRowOf<float>(source, y, sum);
    break;
  }
}

// Adds one source row, as premultiplied floats, into `sum` (block-averaged over kx columns).
template <typename T> void accumulateRowOf(const Bitmap& source, int y, int kx, float* sum) {
  const std::byte* row = source.row(y);
  const float scale = sampleScale(source.format);
  for (int x = 0; x < source.width; ++x, row += 4 * sizeof(T)) {
    const float a = loadSample<T>(row + 3 * sizeof(T)) * scale;
    float* dst = sum + static_cast<std::size_t>(x / kx) * 4;
    dst[0] += loadSample<T>(row) * scale * a;
    dst[1] += loadSample<T>(row + sizeof(T)) * scale * a;
    dst[2] += loadSample<T>(row + 2 * sizeof(T)) * scale * a;
    dst[3] += a;
  }
}

void accumulateRow(const Bitmap& source, int y, int kx, float* sum) {
  switch (source.format) {
  case SampleFormat::U8:
    accumulateRowOf<std::uint8_t>(source, y, kx, sum);
    break;
  case SampleFormat::U16:
    accumulateRowOf<std::uint16_t>(source, y, kx, sum);
    break;
  case SampleFormat::F32:
    accumulateRowOf<float>(source, y, kx, sum);
    break;
  }
}

// The horizontal pass for one intermediate row: block-average ky source rows (and kx columns),
// then filter to `width` columns. `sum` is scratch of midW × 4 floats.
void filterRow(const Bitmap& source, int my, int kx, int ky, int midW, const Taps& hTaps,
               float* sum, float* out) {
  const int y0 = my * ky;
  const int y1 = std::min(source.height, y0 + ky);
  if (kx == 1 && y1 - y0 == 1) {
    // Nothing to average: the row is taken as it is. (The horizontal sums below start from +0,
    // so this gives the bytes that adding to a cleared row gives, even for a -0 sample.)
    copyRow(source, y0, sum);
  } else {
    std::fill(sum, sum + static_cast<std::size_t>(midW) * 4, 0.0f);
    for (int y = y0; y < y1; ++y)
      accumulateRow(source, y, kx, sum);
  }
  if (kx > 1 || ky > 1)
    for (int bx = 0; bx < midW; ++bx) {
      const int cols = std::min(kx, source.width - bx * kx);
      const float norm = 1.0f / static_cast<float>(cols * (y1 - y0));
      for (int c = 0; c < 4; ++c)
        sum[static_cast<std::size_t>(bx) * 4 + static_cast<std::size_t>(c)] *= norm;
    }
  const int width = static_cast<int>(hTaps.first.size());
  for (int x = 0; x < width; ++x) {
    const float* w = hTaps.weights.data() + static_cast<std::size_t>(x) * hTaps.stride;
    const float* in = sum + static_cast<std::size_t>(hTaps.first[static_cast<std::size_t>(x)]) * 4;
    Pixel acc = {0, 0, 0, 0};
    for (int k = 0; k < hTaps.count[static_cast<std::size_t>(x)]; ++k) {
      Pixel p;
      std::memcpy(&p, in + k * 4, sizeof p);
      acc += w[k] * p;
    }
    std::memcpy(out + static_cast<std::size_t>(x) * 4, &acc, sizeof acc);
  }
}

// Output rows are made in bands; each band filters horizontally just the intermediate rows it
// needs (a few rows at band edges are computed twice), so the working set stays small and the
// result does not depend on how bands are spread over threads. Small outputs get narrower bands
// so that there are still enough of them to keep every thread busy.
int bandRowsFor(int height) {
  return std::clamp(height / 32, 16, 64);
}

} // namespace

Bitmap resize(const Bitmap& source, int width, int height) {
  if (width < 1 || height < 1 || source.width < 1 || source.height < 1)
    throw ImagingError("invalid resize size");
  if (width == source.width && height == source.height)
    return source;
  const int kx = std::max(1, source.width / (width * 2));
  const int ky = std::max(1, source.height / (height * 2));
  const int midW = (source.width + kx - 1) / kx;
  const int midH = (source.height + ky - 1) / ky;
  const Taps hTaps = Taps::lanczos(midW, width);
  const Taps vTaps = Taps::lanczos(midH, height);

  Bitmap result;
  result.width = width;
  result.height = height;
  result.format = source.format;
  result.encoding = source.encoding;
  result.data.resize(result.rowBytes() * static_cast<std::size_t>(height));
  const std::size_t pixelBytes = 4 * result.bytesPerSample();
  const std::size_t midRow = static_cast<std::size_t>(width) * 4;
  // Every source pixel is read once, then every output column of an intermediate row and every
  // output pixel is one multiply-add per tap.
  const std::int64_t work = std::int64_t{source.width} * source.height +
                            std::int64_t{width} * (midH * hTaps.stride + height * vTaps.stride);
  const bool spread = worthSpreading(work);
  // On one thread, wide bands: fewer intermediate rows are made twice.
  const int bandRows = spread ? bandRowsFor(height) : 64;
  const int bands = (height + bandRows - 1) / bandRows;
  // The intermediate rows each band needs.
  auto midRange = [&](int band, int& firstMid, int& lastMid) {
    firstMid = midH;
    lastMid = -1;
    for (int y = band * bandRows; y < std::min(height, (band + 1) * bandRows); ++y) {
      firstMid = std::min(firstMid, vTaps.first[static_cast<std::size_t>(y)]);
      lastMid = std::max(lastMid, vTaps.first[static_cast<std::size_t>(y)] +
                                      vTaps.count[static_cast<std::size_t>(y)] - 1);
    }
  };
  std::size_t maxMidRows = 0;
  for (int band = 0; band < bands; ++band) {
    int firstMid = 0;
    int lastMid = 0;
    midRange(band, firstMid, lastMid);
    maxMidRows = std::max(maxMidRows, static_cast<std::size_t>(lastMid - firstMid + 1));
  }
  // Scratch rows for every thread of the arena, allocated once by the calling thread (left
  // uninitialised; each use writes before it reads). Allocating them inside the tasks would
  // make worker threads map and unmap memory on every call.
  const std::size_t sumSize = static_cast<std::size_t>(midW) * 4;
  const std::size_t slotSize = sumSize + maxMidRows * midRow + midRow;
  const auto slots =
      spread ? static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()))
             : std::size_t{1};
  const std::unique_ptr<float[]> scratch(new float[slots * slotSize]);
  parallelFor(bands, spread, [&](const tbb::blocked_range<int>& range) {
    const int index = tbb::this_task_arena::current_thread_index();
    const std::size_t slot =
        index >= 0 && static_cast<std::size_t>(index) < slots ? static_cast<std::size_t>(index) : 0;
    float* sum = scratch.get() + slot * slotSize;
    float* mid = sum + sumSize;
    float* acc = mid + maxMidRows * midRow;
    for (int band = range.begin(); band != range.end(); ++band) {
      const int y0 = band * bandRows;
      const int y1 = std::min(height, y0 + bandRows);
      int firstMid = 0;
      int lastMid = 0;
      midRange(band, firstMid, lastMid);
      for (int my = firstMid; my <= lastMid; ++my)
        filterRow(source, my, kx, ky, midW, hTaps, sum,
                  mid + static_cast<std::size_t>(my - firstMid) * midRow);
      for (int y = y0; y < y1; ++y) {
        const float* w = vTaps.weights.data() + static_cast<std::size_t>(y) * vTaps.stride;
        const int first = vTaps.first[static_cast<std::size_t>(y)];
        const int count = vTaps.count[static_cast<std::size_t>(y)];
        std::fill(acc, acc + midRow, 0.0f);
        for (int k = 0; k < count; ++k) {
          const float* in = mid + static_cast<std::size_t>(first + k - firstMid) * midRow;
          for (std::size_t i = 0; i < midRow; ++i)
            acc[i] += w[k] * in[i];
        }
        std::byte* dst = result.row(y);
        for (int x = 0; x < width; ++x)
          storePremultiplied(acc + static_cast<std::size_t>(x) * 4, result.format,
                             dst + pixelBytes * static_cast<std::size_t>(x));
      }
    }
  });
  return result;
}

void fitWithin(int maxPixelSize, int& width, int& height) {
  const int longSide = std::max(width, height);
  if (maxPixelSize < 1 || longSide <= maxPixelSize)
    return;
  const double s = static_cast<double>(maxPixelSize) / longSide;
  width = std::max(1, static_cast<int>(std::lround(width * s)));
  height = std::max(1, static_cast<int>(std::lround(height * s)));
}

void reduceToFit(Bitmap& bitmap, int maxPixelSize) {
  int w = bitmap.width;
  int h = bitmap.height;
  fitWithin(maxPixelSize, w, h);
  if (w != bitmap.width || h != bitmap.height)
    bitmap = resize(bitmap, w, h);
}

} // namespace imaging
