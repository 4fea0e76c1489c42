#include "imaging/codecs/TiffDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/bitmap/RowShrinker.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/FileBytes.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace imaging {
namespace {

// libtiff reports through handlers; ours keep the first error for the exception and print nothing.
int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* message = static_cast<std::string*>(user);
  if (message->empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *message = text;
  }
  return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Opens the file for libtiff, which refuses any single allocation above `maxAllocation`.
TiffPtr openTiff(const std::filesystem::path& path, std::string& message,
                 std::int64_t maxAllocation) {
  const ImageFile file(path);
  // libtiff closes the descriptor it is given; the file is read through a copy of ours.
  const int descriptor = ::dup(file.descriptor());
  if (descriptor < 0)
    throw ImagingError("cannot open TIFF: " + path.string());
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(maxAllocation));
  TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, nullptr);
  TiffPtr tif(TIFFFdOpenExt(descriptor, path.c_str(), "rm", options));
  TIFFOpenOptionsFree(options);
  if (!tif) {
    ::close(descriptor);
    throw ImagingError("cannot open TIFF: " + message);
  }
  return tif;
}

struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 8;
  std::uint16_t samples = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  std::uint16_t inkSet = INKSET_CMYK;
  std::uint16_t extraCount = 0;
  bool firstExtraIsAlpha = false;
  std::vector<std::uint8_t> icc;
};

Layout readLayout(TIFF* tif) {
  Layout l;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l.inkSet);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
    l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  std::uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &l.extraCount, &extraTypes) && l.extraCount > 0)
    l.firstExtraIsAlpha =
        extraTypes[0] == EXTRASAMPLE_UNASSALPHA || extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  std::uint32_t iccLength = 0;
  void* icc = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc != nullptr)
    l.icc.assign(static_cast<std::uint8_t*>(icc), static_cast<std::uint8_t*>(icc) + iccLength);
  return l;
}

// Samples per pixel a TIFF may have: colour channels and alpha with a few extra channels (spot
// colours, masks), which the decoder skips. No writer makes more; a header that claims more
// (65535 is possible) only asks for scanlines of gigabytes.
constexpr std::uint16_t maxSamplesPerPixel = 16;

// The sides and the pixel count; bytes are counted per path once the layout is known.
void checkSize(const Layout& l) {
  checkDecodeSize(l.width, l.height, 1, "TIFF");
  if (l.samples == 0 || l.samples > maxSamplesPerPixel)
    throw ImagingError("unsupported TIFF: " + std::to_string(l.samples) + " samples per pixel");
}

// The buffer libtiff fills with one tile, or one strip for its general reader: its size is what
// the file claims, so it is checked as a picture of its own before anything is allocated for it.
std::int64_t chunkBytes(TIFF* tif) {
  if (!TIFFIsTiled(tif))
    return static_cast<std::int64_t>(TIFFStripSize64(tif));
  std::uint32_t tileW = 0;
  std::uint32_t tileH = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileH);
  if (tileW == 0 || tileH == 0)
    throw ImagingError("invalid TIFF tiles");
  checkDecodeSize(tileW, tileH, 1, "TIFF tile");
  return static_cast<std::int64_t>(TIFFTileSize64(tif));
}

// The colour layout our sample path handles, with the number of channels it takes from each
// pixel; false when the image needs libtiff's general RGBA reader.
bool sampleLayout(const Layout& l, SourceLayout& layout, int& channels) {
  if ((l.bits != 8 && l.bits != 16) || l.planar != PLANARCONFIG_CONTIG ||
      l.sampleFormat != SAMPLEFORMAT_UINT)
    return false;
  const bool alpha = l.extraCount > 0 && l.firstExtraIsAlpha;
  switch (l.photometric) {
  case PHOTOMETRIC_MINISBLACK:
  case PHOTOMETRIC_MINISWHITE:
    layout = alpha && l.samples >= 2 ? SourceLayout::GreyAlpha : SourceLayout::Grey;
    channels = layout == SourceLayout::GreyAlpha ? 2 : 1;
    return l.samples >= 1;
  case PHOTOMETRIC_RGB:
    layout = alpha && l.samples >= 4 ? SourceLayout::RGBA : SourceLayout::RGB;
    channels = layout == SourceLayout::RGBA ? 4 : 3;
    return l.samples >= 3;
  case PHOTOMETRIC_SEPARATED:
    layout = SourceLayout::CMYK;
    channels = 4;
    return l.samples >= 4 && l.inkSet == INKSET_CMYK;
  default:
    return false;
  }
}

// Copies the first `channels` samples of each pixel, inverting grey for min-is-white files.
void packRow(const std::uint8_t* in, std::uint8_t* out, const Layout& l, int channels) {
  const std::size_t bytes = l.bits / 8;
  const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
  if (channels == l.samples && !invert) {
    std::memcpy(out, in, bytes * channels * l.width);
    return;
  }
  for (std::uint32_t x = 0; x < l.width; ++x) {
    std::memcpy(out + x * channels * bytes, in + x * l.samples * bytes, bytes * channels);
    if (!invert)
      continue;
    if (bytes == 1) {
      out[x * channels] = static_cast<std::uint8_t>(255 - out[x * channels]);
    } else {
      std::uint16_t v;
      std::memcpy(&v, out + x * channels * 2, 2);
      v = static_cast<std::uint16_t>(65535 - v);
      std::memcpy(out + x * channels * 2, &v, 2);
    }
  }
}

// Reads the samples strip by strip (scanlines) or tile row by tile row (a band of one tile's
// height), converting each row into `rows`, which keeps the whole bitmap or reduces it as the
// rows arrive. Every buffer is checked against the budget before any is allocated.
Bitmap decodeSamples(TIFF* tif, const Layout& l, SourceLayout layout, int channels,
                     int maxPixelSize, std::string& message) {
  const SampleConverter converter(l.icc, layout, l.bits);
  const int width = static_cast<int>(l.width);
  const int height = static_cast<int>(l.height);
  const int factor = RowShrinker::factorFor(width, height, maxPixelSize);
  const std::int64_t pixelBytes = std::int64_t{l.samples} * (l.bits / 8);
  const std::int64_t packedBytes = std::int64_t{width} * channels * (l.bits / 8);
  const bool tiled = TIFFIsTiled(tif);
  std::uint32_t tileW = 0;
  std::uint32_t tileH = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileH);
  const std::int64_t readBytes = tiled ? chunkBytes(tif) + pixelBytes * width * tileH
                                       : static_cast<std::int64_t>(TIFFScanlineSize64(tif));
  checkDecodeBytes(RowShrinker::workingBytes(width, height, factor, converter.outputFormat()) +
                       readBytes + packedBytes,
                   maxPixelSize, "TIFF");

  RowShrinker rows(width, height, factor, converter.outputFormat(), Encoding::SRGB);
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(packedBytes));
  auto convert = [&](const std::uint8_t* row) {
    packRow(row, packed.data(), l, channels);
    converter.convertRow(packed.data(), rows.nextRow(), width);
    rows.commitRow();
  };
  if (!tiled) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize64(tif)));
    if (static_cast<std::int64_t>(row.size()) < pixelBytes * width)
      throw ImagingError("unsupported TIFF layout");
    for (std::uint32_t y = 0; y < l.height; ++y) {
      if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
        throw ImagingError("cannot decode TIFF: " + message);
      convert(row.data());
    }
    return rows.finish();
  }
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize64(tif)));
  if (static_cast<std::int64_t>(tile.size()) < pixelBytes * tileW * tileH)
    throw ImagingError("unsupported TIFF layout");
  const auto pixel = static_cast<std::size_t>(pixelBytes);
  std::vector<std::uint8_t> band(pixel * l.width * tileH);
  for (std::uint32_t ty = 0; ty < l.height; ty += tileH) {
    const std::uint32_t bandRows = std::min(tileH, l.height - ty);
    for (std::uint32_t tx = 0; tx < l.width; tx += tileW) {
      if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0)
        throw ImagingError("cannot decode TIFF: " + message);
      const std::uint32_t cols = std::min(tileW, l.width - tx);
      for (std::uint32_t r = 0; r < bandRows; ++r)
        std::memcpy(band.data() + (std::size_t{r} * l.width + tx) * pixel,
                    tile.data() + std::size_t{r} * tileW * pixel, cols * pixel);
    }
    for (std::uint32_t r = 0; r < bandRows; ++r)
      convert(band.data() + std::size_t{r} * l.width * pixel);
  }
  return rows.finish();
}

// libtiff's general reader: any layout it understands, at 8 bits. Asked for a top-left raster it
// only flips: orientations 1–4 come back upright, and of 5–8 what is left is a transpose (5, 7)
// or a transverse (6, 8).
Bitmap decodeGeneral(TIFF* tif, const Layout& l, int maxPixelSize, std::string& message) {
  char text[1024] = {};
  if (!TIFFRGBAImageOK(tif, text))
    throw ImagingError(std::string("unsupported TIFF: ") + text);
  // The whole raster, and the strip or tile buffer libtiff reads it through.
  checkDecodeBytes(std::int64_t{l.width} * l.height * 4 + chunkBytes(tif), maxPixelSize, "TIFF");
  Bitmap out;
  out.width = static_cast<int>(l.width);
  out.height = static_cast<int>(l.height);
  out.format = SampleFormat::U8;
  out.data.resize(out.rowBytes() * l.height);
  if (!TIFFReadRGBAImageOriented(tif, l.width, l.height,
                                 reinterpret_cast<std::uint32_t*>(out.data.data()),
                                 ORIENTATION_TOPLEFT, 0))
    throw ImagingError("cannot decode TIFF: " + message);
  // TIFFReadRGBAImage packs ABGR in a native uint32, which on little-endian hosts is R,G,B,A bytes.
  if (!l.icc.empty()) {
    const SampleConverter converter(l.icc, SourceLayout::RGBA, 8);
    for (int y = 0; y < out.height; ++y)
      converter.convertRow(out.row(y), out.row(y), out.width);
  }
  return out;
}

int orientationAfterGeneralReader(int orientation) {
  switch (orientation) {
  case 5:
  case 7:
    return 5;
  case 6:
  case 8:
    return 7;
  default:
    return 1;
  }
}

} // namespace

Bitmap decodeTiff(const std::filesystem::path& path, int maxPixelSize) {
  std::string message;
  TiffPtr tif = openTiff(path, message, decodeBudget(maxPixelSize));
  const Layout l = readLayout(tif.get());
  checkSize(l);
  SourceLayout layout = SourceLayout::RGB;
  int channels = 3;
  Bitmap out;
  int orientation = l.orientation;
  if (sampleLayout(l, layout, channels)) {
    out = decodeSamples(tif.get(), l, layout, channels, maxPixelSize, message);
  } else {
    out = decodeGeneral(tif.get(), l, maxPixelSize, message);
    orientation = orientationAfterGeneralReader(orientation);
  }
  reduceToFit(out, maxPixelSize);
  return applyOrientation(std::move(out), orientation);
}

StoredHeader readTiffHeader(const std::filesystem::path& path) {
  std::string message;
  // Only the directory is read: the small budget of a thumbnail is plenty.
  TiffPtr tif = openTiff(path, message, decodeBudget(DecodeCaps::thumbnailSide));
  const Layout l = readLayout(tif.get());
  return {static_cast<int>(l.width), static_cast<int>(l.height), l.orientation};
}

} // namespace imaging
