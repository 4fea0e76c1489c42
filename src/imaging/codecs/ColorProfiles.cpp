/*
 * Builds and serialises ICC profiles, and converts rows of grey, RGB or CMYK samples to RGBA in
 * sRGB, using lcms2. iccProfile() caches the serialised output profiles, and SampleConverter
 * compares an embedded profile with the cached sRGB bytes to see whether a transform is needed.
 * Its constructor makes that choice once: transform_ is either set or left null, and convertRow()
 * accordingly goes through lcms2 or through the plain arithmetic of convertUntagged(). The output
 * keeps the source's depth, 8 or 16 bits per sample.
 */
#include "imaging/codecs/ColorProfiles.hpp"

#include "imaging/Error.hpp"

#include <algorithm>
#include <cstring>
#include <lcms2.h>
#include <memory>
#include <mutex>

namespace imaging {
namespace {

struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;

void setDescription(cmsHPROFILE profile, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", text);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUsetASCII(mlu, "en", "US", "No copyright, use freely");
  cmsWriteTag(profile, cmsSigCopyrightTag, mlu);
  cmsMLUfree(mlu);
}

ProfilePtr makeRGBProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries,
                          const char* description) {
  // The sRGB tone curve: parametric type 4.
  const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // The profile holds copies of the curve, so the curve is freed here, before the null check, and
  // does not leak when creation fails.
  cmsFreeToneCurve(curve);
  if (profile == nullptr)
    throw ImagingError("cannot create a colour profile");
  setDescription(profile, description);
  return ProfilePtr(profile);
}

ProfilePtr makeDisplayP3() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  return makeRGBProfile(white, primaries, "Display P3");
}

ProfilePtr makeProfile(OutputSpace space) {
  if (space == OutputSpace::DisplayP3)
    return makeDisplayP3();
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  if (profile == nullptr)
    throw ImagingError("cannot create the sRGB profile");
  setDescription(profile, "sRGB IEC61966-2.1");
  return ProfilePtr(profile);
}

std::vector<std::uint8_t> serialise(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // The first call, with no buffer, just reports the size; the second one fills a buffer of that
  // size.
  if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
    throw ImagingError("cannot serialise a colour profile");
  std::vector<std::uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
    throw ImagingError("cannot serialise a colour profile");
  // Bytes 24–35 hold the creation date lcms2 stamps with the current time; a fixed date keeps
  // the profile, and so every encoded file, the same bytes for the same input.
  if (bytes.size() >= 36) {
    const std::uint8_t fixedDate[12] = {0x07, 0xE4, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 24, fixedDate, sizeof fixedDate);
  }
  return bytes;
}

ProfilePtr sRGBProfile() {
  return ProfilePtr(cmsCreate_sRGBProfile());
}

cmsUInt32Number lcmsFormat(SourceLayout layout, int bits) {
  const cmsUInt32Number b = bits == 8 ? 1 : 2;
  switch (layout) {
  case SourceLayout::Grey:
    return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(b);
  case SourceLayout::GreyAlpha:
    // EXTRA_SH(1) declares alpha as a channel beside the colour, so that lcms2 steps over it and
    // leaves it out of the colour conversion.
    return COLORSPACE_SH(PT_GRAY) | EXTRA_SH(1) | CHANNELS_SH(1) | BYTES_SH(b);
  case SourceLayout::RGB:
    return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(b);
  case SourceLayout::RGBA:
    return COLORSPACE_SH(PT_RGB) | EXTRA_SH(1) | CHANNELS_SH(3) | BYTES_SH(b);
  case SourceLayout::CMYK:
    return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(b);
  case SourceLayout::InvertedCMYK:
    // FLAVOR_SH(1) tells lcms2 that the samples are inverted: 0 is full ink and the maximum is
    // none.
    return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(b) | FLAVOR_SH(1);
  }
  return 0;
}

cmsColorSpaceSignature expectedSpace(SourceLayout layout) {
  switch (layout) {
  case SourceLayout::Grey:
  case SourceLayout::GreyAlpha:
    return cmsSigGrayData;
  case SourceLayout::RGB:
  case SourceLayout::RGBA:
    return cmsSigRgbData;
  case SourceLayout::CMYK:
  case SourceLayout::InvertedCMYK:
    return cmsSigCmykData;
  }
  return cmsSigRgbData;
}

int sourceChannels(SourceLayout layout) {
  switch (layout) {
  case SourceLayout::Grey:
    return 1;
  case SourceLayout::GreyAlpha:
    return 2;
  case SourceLayout::RGB:
    return 3;
  default:
    return 4;
  }
}

bool hasAlpha(SourceLayout layout) {
  return layout == SourceLayout::GreyAlpha || layout == SourceLayout::RGBA;
}

} // namespace

const std::vector<std::uint8_t>& iccProfile(OutputSpace space) {
  static std::once_flag once;
  static std::vector<std::uint8_t> srgb;
  static std::vector<std::uint8_t> p3;
  // Both profiles are made on the first call, whichever is asked for, and concurrent first callers
  // wait for it. If making them throws, the flag stays unset and the next call tries again. The
  // returned reference is to a static, so it stays valid between calls.
  std::call_once(once, [] {
    srgb = serialise(makeProfile(OutputSpace::SRGB).get());
    p3 = serialise(makeProfile(OutputSpace::DisplayP3).get());
  });
  return space == OutputSpace::SRGB ? srgb : p3;
}

std::vector<std::uint8_t> rgbProfileFromPrimaries(const double (&xy)[8]) {
  // The coordinates are x, y pairs in the order red, green, blue, white; the tone curve is the
  // sRGB one from makeRGBProfile, whatever the primaries.
  const cmsCIExyY white = {xy[6], xy[7], 1.0};
  const cmsCIExyYTRIPLE primaries = {{xy[0], xy[1], 1.0}, {xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}};
  return serialise(makeRGBProfile(white, primaries, "RGB").get());
}

std::string iccProfileName(std::span<const std::uint8_t> icc) {
  if (icc.empty())
    return {};
  ProfilePtr profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!profile)
    return {};
  // Longer descriptions are cut to fit: lcms2 writes at most 255 characters and the terminating
  // zero.
  char text[256] = {};
  cmsUInt32Number n = cmsGetProfileInfoASCII(static_cast<cmsHPROFILE>(profile.get()),
                                             cmsInfoDescription, "en", "US", text, sizeof text);
  if (n == 0)
    return {};
  return std::string(text);
}

SampleConverter::SampleConverter(std::span<const std::uint8_t> icc, SourceLayout layout,
                                 int bitsPerSample)
    : layout_(layout), bits_(bitsPerSample == 8 ? 8 : 16) {
  if (bitsPerSample != 8 && bitsPerSample != 16)
    throw ImagingError("unsupported sample depth");
  ProfilePtr input;
  // Our own sRGB profile describes the target exactly: no transform, so values survive unchanged
  // (a 16-bit lcms2 round trip through the same profile is not bit-exact).
  const std::vector<std::uint8_t>& srgb = iccProfile(OutputSpace::SRGB);
  // Clearing icc leaves input null, so the constructor returns early without a transform and the
  // rows go through convertUntagged.
  if (icc.size() == srgb.size() && std::equal(icc.begin(), icc.end(), srgb.begin()))
    icc = {};
  if (!icc.empty())
    input.reset(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  // A profile for another colour space, say RGB on a CMYK picture, cannot describe these samples;
  // it is dropped rather than failing the picture.
  if (input && cmsGetColorSpace(static_cast<cmsHPROFILE>(input.get())) != expectedSpace(layout))
    input.reset();
  if (!input)
    return; // untagged (or a mismatched profile): see convertUntagged
  ProfilePtr output = sRGBProfile();
  const cmsUInt32Number outFormat = bits_ == 8 ? TYPE_RGBA_8 : TYPE_RGBA_16;
  cmsUInt32Number flags = cmsFLAGS_NOCACHE;
  // lcms2 leaves the extra channel alone unless told to copy it, so without this flag the source's
  // alpha would not reach the output.
  if (hasAlpha(layout))
    flags |= cmsFLAGS_COPY_ALPHA;
  // The transform does not need the profiles once it is made, so both may close when the
  // constructor returns.
  transform_ = cmsCreateTransform(input.get(), lcmsFormat(layout, bits_), output.get(), outFormat,
                                  INTENT_PERCEPTUAL, flags);
  if (transform_ == nullptr)
    throw ImagingError("unusable embedded colour profile");
}

SampleConverter::~SampleConverter() {
  if (transform_ != nullptr)
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void SampleConverter::convertRow(const void* source, std::byte* rgba, int width) const {
  if (transform_ == nullptr) {
    convertUntagged(source, rgba, width);
    return;
  }
  // The fill may come before the transform because, without cmsFLAGS_COPY_ALPHA, lcms2 does not
  // touch the output's fourth channel.
  if (!hasAlpha(layout_)) {
    // The transform writes colour only; alpha is opaque.
    if (bits_ == 8) {
      for (int x = 0; x < width; ++x)
        rgba[static_cast<std::size_t>(x) * 4 + 3] = std::byte{0xFF};
    } else {
      auto* out = reinterpret_cast<std::uint16_t*>(rgba);
      for (int x = 0; x < width; ++x)
        out[static_cast<std::size_t>(x) * 4 + 3] = 0xFFFF;
    }
  }
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), source, rgba,
                 static_cast<cmsUInt32Number>(width));
}

namespace {

template <typename T>
void convertUntaggedTyped(SourceLayout layout, const T* in, T* out, int width) {
  constexpr std::uint32_t max = sizeof(T) == 1 ? 0xFF : 0xFFFF;
  const int n = sourceChannels(layout);
  for (int x = 0; x < width; ++x, in += n, out += 4) {
    switch (layout) {
    case SourceLayout::Grey:
      out[0] = out[1] = out[2] = in[0];
      out[3] = static_cast<T>(max);
      break;
    case SourceLayout::GreyAlpha:
      out[0] = out[1] = out[2] = in[0];
      out[3] = in[1];
      break;
    case SourceLayout::RGB:
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = static_cast<T>(max);
      break;
    case SourceLayout::RGBA:
      std::memcpy(out, in, 4 * sizeof(T));
      break;
    case SourceLayout::CMYK:
    case SourceLayout::InvertedCMYK: {
      const bool inverted = layout == SourceLayout::InvertedCMYK;
      // Brings both layouts to amounts of ink, 0 for none and max for full; k below is then the
      // light that black lets through, not the black ink itself.
      auto ink = [&](int c) { return inverted ? max - in[c] : static_cast<std::uint32_t>(in[c]); };
      const std::uint32_t k = max - ink(3);
      // Each colour is (max - ink) × k / max, rounded to nearest by adding max / 2. In 8 bits, ink
      // 55 with black 127 gives (200 × 128 + 127) / 255 = 100. In 16 bits the largest sum, 65535 ×
      // 65535 + 32767, still fits in 32 unsigned bits.
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<T>(((max - ink(c)) * k + max / 2) / max);
      out[3] = static_cast<T>(max);
      break;
    }
    }
  }
}

} // namespace

void SampleConverter::convertUntagged(const void* source, std::byte* rgba, int width) const {
  // bits_ is 8 or 16 by construction. 16-bit samples are read and written as native std::uint16_t,
  // so both buffers need that byte order and alignment.
  if (bits_ == 8)
    convertUntaggedTyped(layout_, static_cast<const std::uint8_t*>(source),
                         reinterpret_cast<std::uint8_t*>(rgba), width);
  else
    convertUntaggedTyped(layout_, static_cast<const std::uint16_t*>(source),
                         reinterpret_cast<std::uint16_t*>(rgba), width);
}

} // namespace imaging
