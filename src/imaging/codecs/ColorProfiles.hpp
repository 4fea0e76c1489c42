#pragma once

// The ICC profiles the codecs embed in encoded files and the conversion of decoded samples from
// an embedded profile to sRGB primaries (lcms2). Untagged RGB is taken as sRGB and passes
// untouched; untagged grey as sRGB-encoded grey; untagged CMYK through the naive complement
// R = (1 − C)(1 − K) and so on, since there is no device profile to say better.

#include "imaging/Bitmap.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaging {

enum class OutputSpace { SRGB, DisplayP3 };

// The serialised ICC profile (lcms2's sRGB, or Display P3: P3 primaries, D65 white, sRGB tone
// curve). The same bytes every time.
const std::vector<std::uint8_t>& iccProfile(OutputSpace space);

// The profile's description text ("sRGB IEC61966-2.1", "Display P3"…), empty when it has none or
// the bytes are not a profile.
std::string iccProfileName(std::span<const std::uint8_t> icc);

// An RGB profile from chromaticities (red, green, blue, white as x, y pairs) with the sRGB tone
// curve, for files that state their primaries instead of embedding a profile (HEIF nclx).
std::vector<std::uint8_t> rgbProfileFromPrimaries(const double (&xy)[8]);

// Layout of the decoded samples given to SampleConverter.
enum class SourceLayout { Grey, GreyAlpha, RGB, RGBA, CMYK, InvertedCMYK };

// Converts rows of decoded samples (8 or 16 bits per sample, native byte order) to RGBA rows of a
// Bitmap of the same depth in sRGB primaries. An 8-bit source gives U8, a 16-bit source U16.
class SampleConverter {
public:
  // `icc` may be empty (untagged) or a profile whose colour space does not match the layout, in
  // which case it is ignored as a platform reader would. Throws ImagingError when lcms2 cannot
  // build the transform.
  SampleConverter(std::span<const std::uint8_t> icc, SourceLayout layout, int bitsPerSample);
  ~SampleConverter();
  SampleConverter(const SampleConverter&) = delete;
  SampleConverter& operator=(const SampleConverter&) = delete;

  SampleFormat outputFormat() const { return bits_ == 8 ? SampleFormat::U8 : SampleFormat::U16; }

  // Converts `width` pixels. Safe to call from several threads at once.
  void convertRow(const void* source, std::byte* rgba, int width) const;

private:
  void convertUntagged(const void* source, std::byte* rgba, int width) const;

  SourceLayout layout_;
  int bits_;
  void* transform_ = nullptr; // cmsHTRANSFORM, absent for the untagged paths
};

} // namespace imaging
