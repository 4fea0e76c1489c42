// Visual signatures: grey thumbnail, 9 × 8 stretch, difference hash; grouping by reference.

#include "ostrel/audit/SimilarPhotos.hpp"

#include "imaging/Error.hpp"
#include "imaging/color/TransferCurves.hpp"
#include "imaging/codecs/ImageDecoder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace ostrel::FileAudit {
namespace {

using imaging::Bitmap;
using imaging::Encoding;
using imaging::SampleFormat;

constexpr int hashWidth = 9;
constexpr int hashHeight = 8;
constexpr int maxBrightnessDifference = 30;
constexpr int maxDifferingBits = 6;

// A plane of 8-bit grey levels, the top row first.
struct GreyPlane {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> levels;
};

std::uint8_t roundLevel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// One sample of any format brought to an 8-bit sRGB-encoded level.
std::uint8_t sampleLevel(const Bitmap& picture, const std::byte* sample) {
  double value = 0;
  switch (picture.format) {
  case SampleFormat::U8:
    value = static_cast<double>(std::to_integer<std::uint8_t>(*sample)) / 255.0;
    break;
  case SampleFormat::U16: {
    std::uint16_t raw = 0;
    std::memcpy(&raw, sample, sizeof raw);
    value = raw / 65535.0;
    break;
  }
  case SampleFormat::F32: {
    float raw = 0;
    std::memcpy(&raw, sample, sizeof raw);
    value = std::isfinite(raw) ? raw : 0.0;
    break;
  }
  }
  if (picture.encoding == Encoding::LinearSRGB) {
    value = imaging::srgbEncode(std::clamp(value, 0.0, 1.0));
  }
  return roundLevel(std::clamp(value, 0.0, 1.0) * 255.0);
}

int luma(int red, int green, int blue) {
  return (77 * red + 150 * green + 29 * blue + 128) >> 8;
}

GreyPlane greyOf(const Bitmap& picture) {
  GreyPlane plane{picture.width, picture.height, {}};
  plane.levels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  auto* out = plane.levels.data();
  if (picture.format == SampleFormat::U8 && picture.encoding == Encoding::SRGB) {
    for (int y = 0; y < picture.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(picture.row(y));
      for (int x = 0; x < picture.width; ++x, row += Bitmap::channels) {
        *out++ = static_cast<std::uint8_t>(luma(row[0], row[1], row[2]));
      }
    }
    return plane;
  }
  const auto sampleBytes = picture.bytesPerSample();
  for (int y = 0; y < picture.height; ++y) {
    const auto* pixel = picture.row(y);
    for (int x = 0; x < picture.width; ++x, pixel += Bitmap::channels * sampleBytes) {
      *out++ = static_cast<std::uint8_t>(luma(sampleLevel(picture, pixel),
                                              sampleLevel(picture, pixel + sampleBytes),
                                              sampleLevel(picture, pixel + 2 * sampleBytes)));
    }
  }
  return plane;
}

// For one axis, the source pixels under each output pixel with their coverage weights (which
// sum to 1): output pixel i covers the source interval [i·in/out, (i+1)·in/out).
struct Tap {
  int source;
  double weight;
};

std::vector<std::vector<Tap>> areaTaps(int in, int out) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(out));
  const double scale = static_cast<double>(in) / out;
  for (int i = 0; i < out; ++i) {
    const double begin = i * scale;
    const double end = (i + 1) * scale;
    for (int s = static_cast<int>(std::floor(begin)); s < in && s < end; ++s) {
      const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
      if (covered > 0) {
        taps[static_cast<std::size_t>(i)].push_back({s, covered / scale});
      }
    }
  }
  return taps;
}

// Area-averaging resize of a grey plane to width × height, rounded to grey levels.
GreyPlane resize(const GreyPlane& in, int width, int height) {
  const auto columns = areaTaps(in.width, width);
  const auto rows = areaTaps(in.height, height);
  std::vector<double> across(static_cast<std::size_t>(width) * in.height);
  for (int y = 0; y < in.height; ++y) {
    const auto* source = in.levels.data() + static_cast<std::size_t>(y) * in.width;
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (const auto& tap : columns[static_cast<std::size_t>(x)]) {
        sum += source[tap.source] * tap.weight;
      }
      across[static_cast<std::size_t>(y) * width + x] = sum;
    }
  }
  GreyPlane out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (const auto& tap : rows[static_cast<std::size_t>(y)]) {
        sum += across[static_cast<std::size_t>(tap.source) * width + x] * tap.weight;
      }
      out.levels[static_cast<std::size_t>(y) * width + x] = roundLevel(sum);
    }
  }
  return out;
}

// The thumbnail's size: the picture fitted into a square of `Signature::thumbnailSize`, never
// enlarged.
std::pair<int, int> fittedSize(int width, int height) {
  const int longest = std::max(width, height);
  if (longest <= Signature::thumbnailSize) {
    return {width, height};
  }
  const double scale = static_cast<double>(Signature::thumbnailSize) / longest;
  const auto fit = [scale](int side) {
    return std::max(1, static_cast<int>(std::lround(side * scale)));
  };
  return {fit(width), fit(height)};
}

} // namespace

std::optional<Signature> Signature::of(const Bitmap& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.data.size() < picture.rowBytes() * static_cast<std::size_t>(picture.height)) {
    return std::nullopt;
  }
  auto grey = greyOf(picture);
  const auto [width, height] = fittedSize(grey.width, grey.height);
  if (width != grey.width || height != grey.height) {
    grey = resize(grey, width, height);
  }
  const auto cells = resize(grey, hashWidth, hashHeight);

  Signature signature;
  int sum = 0;
  for (int y = 0; y < hashHeight; ++y) {
    const auto* row = cells.levels.data() + static_cast<std::size_t>(y) * hashWidth;
    for (int x = 0; x < hashWidth - 1; ++x) {
      signature.bits = (signature.bits << 1) | (row[x] < row[x + 1] ? 1u : 0u);
      sum += row[x];
    }
  }
  signature.brightness = sum / 64;
  signature.landscape = width >= height;
  return signature;
}

std::optional<Signature> Signature::read(const std::string& path) {
  // A damaged embedded thumbnail does not condemn the picture: the reduced decode still can.
  try {
    if (const auto embedded = imaging::decodeEmbeddedThumbnail(path, thumbnailSize)) {
      return of(*embedded);
    }
  } catch (const imaging::ImagingError&) {
  }
  try {
    return of(imaging::decodeImage(path, thumbnailSize));
  } catch (const imaging::ImagingError&) {
    return std::nullopt;
  }
}

bool Signature::matches(const Signature& reference) const {
  return landscape == reference.landscape &&
         std::abs(brightness - reference.brightness) <= maxBrightnessDifference &&
         std::popcount(bits ^ reference.bits) <= maxDifferingBits;
}

namespace {

// The references of the groups opened so far, indexed so that a new signature is compared only
// with references that can match it. Two hashes within 6 differing bits agree exactly on at least
// one of 7 disjoint bit fields (pigeonhole), so each reference is filed under the value of each
// of its 7 fields, and a signature's candidates are the references filed under its own 7 values.
// Taking the lowest-numbered matching candidate gives the first matching group, exactly as a
// walk over all references in creation order would.
class ReferenceIndex {
public:
  std::optional<std::size_t> firstMatch(const Signature& signature) const {
    std::optional<std::size_t> best;
    for (int field = 0; field < fieldCount; ++field) {
      const auto found = buckets_.find(key(signature, field));
      if (found == buckets_.end()) {
        continue;
      }
      for (const auto group : found->second) {
        if (best && group >= *best) {
          break;
        }
        if (signature.matches(references_[group])) {
          best = group;
          break;
        }
      }
    }
    return best;
  }

  std::size_t add(const Signature& signature) {
    const auto group = references_.size();
    references_.push_back(signature);
    for (int field = 0; field < fieldCount; ++field) {
      buckets_[key(signature, field)].push_back(group);
    }
    return group;
  }

private:
  static constexpr int fieldCount = 7;
  static constexpr int fieldBits[fieldCount] = {10, 9, 9, 9, 9, 9, 9};

  // The field's number, orientation and bit value packed into one key.
  static std::uint64_t key(const Signature& signature, int field) {
    int shift = 0;
    for (int i = 0; i < field; ++i) {
      shift += fieldBits[i];
    }
    const auto value = (signature.bits >> shift) & ((std::uint64_t{1} << fieldBits[field]) - 1);
    return (static_cast<std::uint64_t>(field) << 20) |
           (static_cast<std::uint64_t>(signature.landscape) << 16) | value;
  }

  std::vector<Signature> references_;
  // Each bucket lists group numbers in ascending order.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> buckets_;
};

} // namespace

std::vector<std::vector<std::size_t>>
similarGroups(const std::vector<std::optional<Signature>>& signatures) {
  std::vector<std::vector<std::size_t>> groups;
  ReferenceIndex references;
  for (std::size_t index = 0; index < signatures.size(); ++index) {
    const auto& signature = signatures[index];
    if (!signature) {
      continue;
    }
    if (const auto group = references.firstMatch(*signature)) {
      groups[*group].push_back(index);
      continue;
    }
    references.add(*signature);
    groups.push_back({index});
  }
  return groups;
}

} // namespace ostrel::FileAudit
