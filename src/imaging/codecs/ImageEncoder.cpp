/*
 * Turns four-channel pixel rows in memory into the bytes of a JPEG, PNG or TIFF file. Both kinds
 * of input become a Samples view, which encodeSamples routes to the encoder of the chosen format.
 * PNG and TIFF pull one row at a time through sampleRow, while JPEG pulls whole bands through
 * bandOf. Camera fields come last: Exiv2 rewrites the finished file in memory. The view owns no
 * pixels, so the source picture must stay alive and unchanged until the call returns.
 */
#include "imaging/codecs/ImageEncoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/codecs/Exiv2Library.hpp"
#include "imaging/codecs/JpegEncoder.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <png.h>
#include <tiffio.h>

namespace imaging {
namespace {

// The pixels to encode, from a codec's Bitmap or a rendered PixelBuffer (the same layout).
struct Samples {
  int width = 0;
  int height = 0;
  SampleFormat format = SampleFormat::U8;
  const std::byte* data = nullptr;
  // Bytes from one row to the next; a row must hold at least width * 4 samples, since the readers
  // below step four samples per pixel.
  std::size_t rowBytes = 0;

  const std::byte* row(int y) const { return data + rowBytes * static_cast<std::size_t>(y); }
};

Samples samplesOf(const Bitmap& b) {
  return {b.width, b.height, b.format, b.data.data(), b.rowBytes()};
}

// Half floats are turned away here because none of the row readers below has a case for them.
Samples samplesOf(const PixelBuffer& p) {
  SampleFormat format = SampleFormat::U8;
  switch (p.format) {
  case PixelFormat::RGBA8:
    break;
  case PixelFormat::RGBA16:
    format = SampleFormat::U16;
    break;
  case PixelFormat::RGBAf:
    format = SampleFormat::F32;
    break;
  case PixelFormat::RGBAh:
    throw ImagingError("cannot encode half-float pixels");
  }
  return {p.width, p.height, format, p.data.data(), p.rowBytes()};
}

// One row as 8- or 16-bit samples with 3 or 4 channels.
void sampleRow(const Samples& b, int y, int bits, int channels, std::uint8_t* out) {
  const std::byte* row = b.row(y);
  for (int x = 0; x < b.width; ++x)
    for (int c = 0; c < channels; ++c) {
      // The source has four samples per pixel whatever the output has, so three channels simply
      // skip alpha: for x = 2, c = 1 the source index is 9 and the output index 7.
      const std::size_t i = static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c);
      double v = 0;
      switch (b.format) {
      case SampleFormat::U8:
        v = std::to_integer<int>(row[i]) / 255.0;
        break;
      case SampleFormat::U16: {
        std::uint16_t s;
        // Copied out with memcpy because a byte buffer gives no promise of alignment for wider
        // types.
        std::memcpy(&s, row + i * 2, 2);
        v = s / 65535.0;
        break;
      }
      case SampleFormat::F32: {
        float f;
        std::memcpy(&f, row + i * 4, 4);
        // NaN and both infinities become 0, so an infinite highlight turns black; finite values
        // are clamped, 1.7 to 1.0.
        v = std::isfinite(f) ? std::clamp(static_cast<double>(f), 0.0, 1.0) : 0.0;
        break;
      }
      }
      const std::size_t o = static_cast<std::size_t>(x) * channels + static_cast<std::size_t>(c);
      if (bits == 8) {
        // 8-bit sources pass through untouched. Others are rounded to the nearest step: a 16-bit
        // 32768 gives 127.502 and is stored as 128.
        out[o] = b.format == SampleFormat::U8 ? std::to_integer<std::uint8_t>(row[i])
                                              : static_cast<std::uint8_t>(std::lround(v * 255.0));
      } else {
        // 8-bit values spread over the full range, 128 becoming 32896 (128 * 257), and 16-bit
        // values come back unchanged.
        const auto s = static_cast<std::uint16_t>(std::lround(v * 65535.0));
        std::memcpy(out + o * 2, &s, 2);
      }
    }
}

// Decides between three and four output channels. It stops at the first pixel that is not opaque,
// so only an opaque picture costs a full pass.
bool isOpaque(const Samples& b) {
  for (int y = 0; y < b.height; ++y) {
    const std::byte* row = b.row(y);
    for (int x = 0; x < b.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(x) * 4 + 3;
      switch (b.format) {
      case SampleFormat::U8:
        if (row[i] != std::byte{0xFF})
          return false;
        break;
      case SampleFormat::U16: {
        std::uint16_t s;
        std::memcpy(&s, row + i * 2, 2);
        if (s != 0xFFFF)
          return false;
        break;
      }
      case SampleFormat::F32: {
        float f;
        std::memcpy(&f, row + i * 4, 4);
        // Written as a negation so that a NaN alpha counts as not opaque; values above 1 count as
        // opaque.
        if (!(f >= 1.0f))
          return false;
        break;
      }
      }
    }
  }
  return true;
}

// --- JPEG ------------------------------------------------------------------------------------

int jpegQuality(double quality) {
  // Maps 0…1 to 1…100: 0.9 gives 90, and 0.004 rounds to 0 and is lifted to 1.
  return std::max(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), 1);
}

// Rows of stored samples as the 8-bit RGBA bands the JPEG encoder asks for.
PixelBuffer bandOf(const Samples& b, int top, int bottom) {
  // The format stays at PixelBuffer's default, and the rows written below rely on that being four
  // bytes per pixel. `bottom` is exclusive: rows 16 to 24 make a band of height 8.
  PixelBuffer band;
  band.width = b.width;
  band.height = bottom - top;
  band.data.resize(band.rowBytes() * static_cast<std::size_t>(band.height));
  for (int y = top; y < bottom; ++y) {
    auto* out = reinterpret_cast<std::uint8_t*>(band.row(y - top));
    if (b.format == SampleFormat::U8)
      std::memcpy(out, b.row(y), band.rowBytes());
    else
      sampleRow(b, y, 8, 4, out);
  }
  return band;
}

std::vector<std::uint8_t> encodeJpeg(const Samples& b, const EncodeOptions& options) {
  const JpegSettings settings{b.width, b.height, jpegQuality(options.quality),
                              iccProfile(options.space)};
  // Each band is built on request in a buffer of its own, and the shared samples are only read, so
  // requests may come from several threads.
  return encodeJpegInBands(settings, [&](int top, int bottom) { return bandOf(b, top, bottom); });
}

// --- PNG -------------------------------------------------------------------------------------

void onPngError(png_structp png, png_const_charp) {
  // libpng does not allow its error callback to return; the jump lands at the setjmp in writePng,
  // which then reports false.
  png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}
// The io pointer is the output vector that writePng registered with png_set_write_fn.
void writePngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void flushPng(png_structp) {}

// Frees both libpng structs on return and on throw. `info` is still null when its creation failed,
// so it is passed on only when set.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

// The vectors and the writer belong to the caller because a longjmp skips destructors: an object
// created in here after the setjmp could leak. Keep new locals trivial.
bool writePng(PngWriter& w, const Samples& b, int bits, int channels,
              const std::vector<std::uint8_t>& icc, const char* profileName,
              std::vector<std::uint8_t>& out, std::vector<std::uint8_t>& row) {
  if (setjmp(png_jmpbuf(w.png)))
    return false;
  png_set_write_fn(w.png, &out, writePngBytes, flushPng);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(b.width), static_cast<png_uint_32>(b.height),
               bits, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The profile has to be set before png_write_info, which writes the chunks that precede the
  // pixels.
  png_set_iCCP(w.png, w.info, profileName, PNG_COMPRESSION_TYPE_BASE, icc.data(),
               static_cast<png_uint_32>(icc.size()));
  png_write_info(w.png, w.info);
  // PNG stores the high byte first. The swap acts on rows, so it is set after the header and
  // before the first row.
  if (bits == 16)
    png_set_swap(w.png); // our rows are native little-endian
  for (int y = 0; y < b.height; ++y) {
    sampleRow(b, y, bits, channels, row.data());
    png_write_row(w.png, row.data());
  }
  png_write_end(w.png, nullptr);
  return true;
}

std::vector<std::uint8_t> encodePng(const Samples& b, const EncodeOptions& options) {
  // Any depth other than 16 falls back to 8.
  const int bits = options.bitsPerSample == 16 ? 16 : 8;
  const int channels = isOpaque(b) ? 3 : 4;
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
  // The info struct is tried only once the write struct exists; on a throw, PngWriter frees
  // whatever was made.
  if (w.png == nullptr || (w.info = png_create_info_struct(w.png)) == nullptr)
    throw ImagingError("cannot encode PNG");
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(b.width) * channels * (bits / 8));
  // Every space other than SRGB is labelled Display P3, so a new OutputSpace value needs a name
  // here.
  const char* name = options.space == OutputSpace::SRGB ? "sRGB" : "Display P3";
  if (!writePng(w, b, bits, channels, iccProfile(options.space), name, out, row))
    throw ImagingError("cannot encode PNG");
  return out;
}

// --- TIFF ------------------------------------------------------------------------------------

// A growable in-memory file for libtiff's client interface.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  // May lie past the end after a seek: memRead then yields nothing, and memWrite fills the gap
  // with zeros.
  std::size_t position = 0;
};

tmsize_t memRead(thandle_t h, void* data, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  // Gives at most what is left: with 10 bytes stored and position 8, a request for 4 returns 2.
  const std::size_t n = std::min<std::size_t>(
      static_cast<std::size_t>(size), f->bytes.size() - std::min(f->position, f->bytes.size()));
  std::memcpy(data, f->bytes.data() + f->position, n);
  f->position += n;
  return static_cast<tmsize_t>(n);
}
// Overwrites in place and grows only as needed, because libtiff goes back to patch offsets. With 6
// bytes stored, 8 bytes written at position 4 replace two and extend the file to 12.
tmsize_t memWrite(thandle_t h, void* data, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  const std::size_t end = f->position + static_cast<std::size_t>(size);
  if (end > f->bytes.size())
    f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->position, data, static_cast<std::size_t>(size));
  f->position = end;
  return size;
}
toff_t memSeek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  const std::size_t base = whence == SEEK_CUR   ? f->position
                           : whence == SEEK_END ? f->bytes.size()
                                                : 0;
  // The offset is unsigned, so a step backwards arrives as a huge number and the addition wraps to
  // the right place: 100 plus a wrapped -4 is 96.
  f->position = base + static_cast<std::size_t>(offset);
  return f->position;
}
// Nothing to release: the bytes belong to encodeTiff's MemoryFile, which takes them after closing.
int memClose(thandle_t) {
  return 0;
}
toff_t memSize(thandle_t h) {
  return static_cast<MemoryFile*>(h)->bytes.size();
}
// Zero tells libtiff that mapping is unavailable, so it uses memRead instead.
int memMap(thandle_t, void**, toff_t*) {
  return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}
// A nonzero result marks the message as handled and keeps libtiff's global handlers quiet;
// encodeTiff notices failures by return values.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

std::vector<std::uint8_t> encodeTiff(const Samples& b, const EncodeOptions& options) {
  const int bits = options.bitsPerSample == 16 ? 16 : 8;
  const int channels = isOpaque(b) ? 3 : 4;
  MemoryFile file;
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, quietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, quietHandler, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "w", &file, memRead, memWrite, memSeek, memClose, memSize,
                                memMap, memUnmap, opts);
  TIFFOpenOptionsFree(opts);
  if (tif == nullptr)
    throw ImagingError("cannot encode TIFF");
  const std::vector<std::uint8_t>& icc = iccProfile(options.space);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(b.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(b.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(channels));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // The predictor tag belongs to the Deflate codec, so it must come after the compression tag.
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // libtiff derives the strip height from the size of a row, so width, depth and channel count
  // must already be set.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (channels == 4) {
    // Declares alpha as unassociated, meaning that colours are not premultiplied; the samples are
    // written without any such conversion.
    const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc.size()), icc.data());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(b.width) * channels * (bits / 8));
  bool ok = true;
  for (int y = 0; y < b.height && ok; ++y) {
    // No byte swap as in PNG: libtiff creates the file in the machine's own byte order.
    sampleRow(b, y, bits, channels, row.data());
    ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  // The directory call stands first so that it runs even after a failed row; `ok` then keeps the
  // earlier failure.
  ok = TIFFWriteDirectory(tif) == 1 && ok;
  // Closed before the check so that the handle is also released on failure, and before `file`
  // gives up its bytes.
  TIFFClose(tif);
  if (!ok)
    throw ImagingError("cannot encode TIFF");
  return std::move(file.bytes);
}

// --- Camera fields ---------------------------------------------------------------------------

Exiv2::URational toRational(double v) {
  // Keeps exposure times in their usual form: 0.004 has the inverse 250 and becomes 1/250, while
  // 0.3 has no whole inverse and becomes 3000/10000.
  if (v > 0 && v < 1) {
    const double inverse = 1.0 / v;
    if (std::abs(inverse - std::round(inverse)) < 1e-6)
      return {1, static_cast<std::uint32_t>(std::lround(inverse))};
  }
  // The cap of 4e5 keeps the numerator at 4,000,000,000 or less, which fits 32 bits; negative
  // values become 0. An f-number of 2.8 is stored as 28000/10000.
  const double scaled = std::clamp(v, 0.0, 4e5) * 10000.0;
  return {static_cast<std::uint32_t>(std::llround(scaled)), 10000};
}

Exiv2::ExifData cameraExif(const CameraFields& f) {
  Exiv2::ExifData exif;
  if (f.make)
    exif["Exif.Image.Make"] = *f.make;
  if (f.model)
    exif["Exif.Image.Model"] = *f.model;
  if (f.dateTimeOriginal)
    exif["Exif.Photo.DateTimeOriginal"] = *f.dateTimeOriginal;
  if (f.exposureTime)
    exif["Exif.Photo.ExposureTime"] = toRational(*f.exposureTime);
  if (f.fNumber)
    exif["Exif.Photo.FNumber"] = toRational(*f.fNumber);
  if (f.focalLength)
    exif["Exif.Photo.FocalLength"] = toRational(*f.focalLength);
  // All ratings go into one tag of 16-bit values, so 102400 is stored as 65535.
  if (!f.isoSpeedRatings.empty()) {
    Exiv2::UShortValue iso;
    for (std::int64_t v : f.isoSpeedRatings)
      iso.value_.push_back(static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535)));
    exif.add(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings"), &iso);
  }
  if (f.lensModel)
    exif["Exif.Photo.LensModel"] = *f.lensModel;
  return exif;
}

std::vector<std::uint8_t> withCameraFields(const std::vector<std::uint8_t>& encoded,
                                           const CameraFields& fields) {
  Exiv2::ExifData exif = cameraExif(fields);
  // With no field set the file is returned as encoded, without a pass through Exiv2.
  if (exif.empty())
    return encoded;
  try {
    prepareExiv2();
    auto image = Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
    // Reading first loads what the file already carries, such as its profile, so that rewriting
    // keeps it; setExifData then replaces the EXIF part.
    image->readMetadata();
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // The stream position after writing is not known, so it is rewound before the whole file is
    // read back.
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf data = io.read(static_cast<long>(io.size()));
    return {data.pData_, data.pData_ + data.size_};
  } catch (const Exiv2::AnyError& error) {
    throw ImagingError(std::string("cannot write camera fields: ") + error.what());
  } catch (const std::exception& error) {
    throw ImagingError(std::string("cannot write camera fields: ") + error.what());
  }
}

std::vector<std::uint8_t> encodeSamples(const Samples& samples, const EncodeOptions& options) {
  if (samples.width < 1 || samples.height < 1)
    throw ImagingError("nothing to encode");
  std::vector<std::uint8_t> encoded;
  switch (options.format) {
  case EncodedFormat::Jpeg:
    encoded = encodeJpeg(samples, options);
    break;
  case EncodedFormat::Png:
    encoded = encodePng(samples, options);
    break;
  case EncodedFormat::Tiff:
    encoded = encodeTiff(samples, options);
    break;
  }
  // Runs on the finished file, so the three encoders need to know nothing about EXIF.
  if (options.camera)
    encoded = withCameraFields(encoded, *options.camera);
  return encoded;
}

} // namespace

std::vector<std::uint8_t> encodeImage(const Bitmap& bitmap, const EncodeOptions& options) {
  // Refuses a buffer shorter than its stated size before any row is read; surplus bytes at the end
  // are accepted.
  if (bitmap.data.size() < bitmap.rowBytes() * static_cast<std::size_t>(bitmap.height))
    throw ImagingError("nothing to encode");
  return encodeSamples(samplesOf(bitmap), options);
}

std::vector<std::uint8_t> encodeImage(const PixelBuffer& pixels, const EncodeOptions& options) {
  if (pixels.data.size() < pixels.rowBytes() * static_cast<std::size_t>(pixels.height))
    throw ImagingError("nothing to encode");
  return encodeSamples(samplesOf(pixels), options);
}

// Skips the Samples view: the caller's callback feeds the band encoder directly. Camera fields
// still need the complete JPEG, so they are added once all bands are coded.
std::vector<std::uint8_t> encodeJpeg(int width, int height, const JpegRows& rows,
                                     const EncodeOptions& options) {
  const JpegSettings settings{width, height, jpegQuality(options.quality),
                              iccProfile(options.space)};
  std::vector<std::uint8_t> encoded = encodeJpegInBands(settings, rows);
  if (options.camera)
    encoded = withCameraFields(encoded, *options.camera);
  return encoded;
}

} // namespace imaging
