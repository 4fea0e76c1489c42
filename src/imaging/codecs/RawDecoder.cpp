#include "imaging/codecs/RawDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/system/Threads.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/FileBytes.hpp"
#include "imaging/codecs/JpegDecoder.hpp"
#include "imaging/codecs/RawFileStream.hpp"
#include "imaging/color/ColorMatrices.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <libraw/libraw.h>
#include <mutex>
#include <stdexcept>
#include <tbb/task_arena.h>

namespace imaging {
namespace {

void check(int code, const char* what) {
  if (code != LIBRAW_SUCCESS)
    throw ImagingError(std::string(what) + ": " + libraw_strerror(code));
}

void configure(LibRaw& raw) {
  raw.imgdata.params.max_raw_memory_mb =
      static_cast<unsigned>(std::max<std::int64_t>(1, decodeCaps().maxBytes >> 20));
}

// Opens the file (LibRaw reads only the headers here) and checks its size before anything large
// is allocated.
void openChecked(LibRaw& raw, RawFileStream& stream) {
  configure(raw);
  check(raw.open_datastream(&stream), "cannot open raw");
  const auto& s = raw.imgdata.sizes;
  // The raw mosaic (16-bit) LibRaw keeps, and its 4 × 16-bit working image and our RGBA copy.
  checkDecodeSize(s.raw_width, s.raw_height, 2, "raw");
  checkDecodeSize(s.width, s.height, 16, "raw");
}

// Runs a LibRaw step within the process's thread budget, turning anything it throws into
// ImagingError.
template <typename F> void guarded(F&& f) {
  const OpenMpBudget budget;
  try {
    f();
  } catch (const ImagingError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw ImagingError("raw decode out of memory");
  } catch (...) {
    throw ImagingError("raw decode failed");
  }
}

int exifOrientationOfFlip(int flip) {
  switch (flip) {
  case 3:
    return 3;
  case 5:
    return 8;
  case 6:
    return 6;
  default:
    return 1;
  }
}

bool nonZero(const float (&m)[4][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (m[r][c] != 0)
        return true;
  return false;
}

// The camera matrix (XYZ → camera RGB): a DNG's ColorMatrix (the D65 one when there are two),
// else the matrix LibRaw knows for the camera. False when neither exists.
bool cameraMatrix(const libraw_data_t& data, double (&camXyz)[3][3]) {
  const float(*chosen)[3] = nullptr;
  for (const auto& dng : data.color.dng_color)
    if (nonZero(dng.colormatrix) && (chosen == nullptr || dng.illuminant == 21))
      chosen = dng.colormatrix;
  if (chosen == nullptr && nonZero(data.color.cam_xyz))
    chosen = data.color.cam_xyz;
  if (chosen == nullptr)
    return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      camXyz[r][c] = chosen[r][c];
  return true;
}

// LibRaw's exif callback: keeps the first EXIF DateTimeOriginal text LibRaw meets while it reads
// the headers, exactly as the camera wrote it. (LibRaw's own timestamp is that text through
// mktime, in the process's time zone; turning it back gives other texts in other zones and
// loses the hour that daylight saving skips.)
void keepCaptureTime(void* context, int tag, int, int length, unsigned int, void* stream, INT64) {
  constexpr int dateTimeOriginal = 0x9003;
  auto* text = static_cast<std::string*>(context);
  if (tag != dateTimeOriginal || length <= 0 || length > 64 || !text->empty())
    return;
  char buffer[64] = {};
  const int got = static_cast<LibRaw_abstract_datastream*>(stream)->read(buffer, 1, length);
  text->assign(buffer, ::strnlen(buffer, static_cast<std::size_t>(std::max(got, 0))));
}

// LibRaw's demosaicing for the sensor: its own choice (AHD for most cameras), except for a
// sensor of fewer pixels than one of AHD's tiles. AHD works through tiles of 512 × 512 pixels
// with a buffer of about 7 MB per thread, allocated and cleared whatever the picture's size;
// AAHD, LibRaw's refinement of AHD, keeps buffers the size of the picture.
int demosaicQuality(const libraw_image_sizes_t& sizes) {
  constexpr int libRawChoice = -1;
  constexpr int aahd = 12;
  constexpr std::int64_t ahdTilePixels = 512 * 512;
  return std::int64_t{sizes.width} * sizes.height < ahdTilePixels ? aahd : libRawChoice;
}

} // namespace

struct RawDecoder::State {
  State(const std::filesystem::path& path, Engine engine)
      : file(path), stream(file),
        owned(engine == Engine::Own ? std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE) : nullptr),
        raw(owned ? *owned : loan.emplace().get()) {}
  // Open for as long as LibRaw reads the file through the stream.
  ImageFile file;
  RawFileStream stream;
  // The decoder's own LibRaw, or the thread's on loan.
  std::unique_ptr<LibRaw> owned;
  std::optional<LibRawLoan> loan;
  LibRaw& raw;
  double asShotMultipliers[4] = {1, 1, 1, 1};
  double camXyz[3][3] = {};
  Neutral asShot;
  int width = 0;
  int height = 0;
  int lastDecodedWidth = 0;
  // LibRaw's camera-to-output matrix as the last render used it (three-colour cameras only).
  std::optional<Matrix3> rgbCam;
  std::mutex mutex;
};

namespace {

// The exposure in EV as a render applies it.
double exposureOf(const RawControls& controls) {
  return std::clamp(controls.exposure, -10.0, 10.0);
}

// LibRaw's user multipliers for the controls: the file's as-shot ones exactly when neither
// temperature nor tint is given, otherwise those of the neutral through the camera matrix.
std::array<float, 4> userMultipliers(const double (&asShotMultipliers)[4], const Neutral& asShot,
                                     const double (&camXyz)[3][3], const RawControls& controls) {
  std::array<float, 4> result{};
  if (!controls.temperature && !controls.tint) {
    for (int c = 0; c < 4; ++c)
      result[c] = static_cast<float>(asShotMultipliers[c]);
    return result;
  }
  const Neutral neutral{controls.temperature.value_or(asShot.temperature),
                        controls.tint.value_or(asShot.tint)};
  double mul[3];
  multipliersFromNeutral(neutral, camXyz, mul);
  for (int c = 0; c < 3; ++c)
    result[c] = static_cast<float>(mul[c]);
  result[3] = result[1];
  return result;
}

} // namespace

RawDecoder::RawDecoder(const std::filesystem::path& path, Engine engine)
    : state_(std::make_unique<State>(path, engine)) {
  State& s = *state_;
  guarded([&] {
    openChecked(s.raw, s.stream);
    check(s.raw.unpack(), "cannot unpack raw");
  });
  const auto& color = s.raw.imgdata.color;
  // As-shot multipliers: the camera's, when it recorded usable ones, else the daylight ones.
  const bool cameraValid = color.cam_mul[0] > 0 && color.cam_mul[1] > 0 && color.cam_mul[2] > 0;
  const float* mul = cameraValid ? color.cam_mul : color.pre_mul;
  for (int c = 0; c < 4; ++c)
    s.asShotMultipliers[c] = mul[c];
  if (s.asShotMultipliers[3] <= 0)
    s.asShotMultipliers[3] = s.asShotMultipliers[1];
  const bool matrix = cameraMatrix(s.raw.imgdata, s.camXyz);
  if (!matrix) {
    // No camera matrix: treat the camera as linear sRGB (XYZ D65 → sRGB).
    const double xyzToSrgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                    {-0.9692660, 1.8760108, 0.0415560},
                                    {0.0556434, -0.2040259, 1.0572252}};
    std::memcpy(s.camXyz, xyzToSrgb, sizeof xyzToSrgb);
  }
  const double m[3] = {s.asShotMultipliers[0], s.asShotMultipliers[1], s.asShotMultipliers[2]};
  s.asShot = neutralFromMultipliers(m, s.camXyz);
  const auto& sizes = s.raw.imgdata.sizes;
  s.width = sizes.width;
  s.height = sizes.height;
  orientedSize(exifOrientationOfFlip(sizes.flip), s.width, s.height);
}

RawDecoder::~RawDecoder() = default;

int RawDecoder::nativeWidth() const {
  return state_->width;
}
int RawDecoder::nativeHeight() const {
  return state_->height;
}
std::string RawDecoder::decoderVersion() const {
  return LibRaw::version();
}
Neutral RawDecoder::asShotNeutral() const {
  return state_->asShot;
}
int RawDecoder::lastDecodedWidth() const {
  return state_->lastDecodedWidth;
}

std::optional<std::array<double, 9>> RawDecoder::lightChange(const RawControls& from,
                                                             const RawControls& to) const {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  if (!s.rgbCam || std::abs(determinant(*s.rgbCam)) < 1e-12)
    return std::nullopt;
  // LibRaw divides the multipliers by the smallest of the four (highlights clipped), then clips
  // the scaled sensor values; the per-channel ratio of those normalised multipliers is the
  // change in camera space.
  const auto normalised = [&](const RawControls& controls) {
    const std::array<float, 4> m =
        userMultipliers(s.asShotMultipliers, s.asShot, s.camXyz, controls);
    const double smallest = *std::min_element(m.begin(), m.end());
    return std::array<double, 3>{m[0] / smallest, m[1] / smallest, m[2] / smallest};
  };
  const std::array<double, 3> before = normalised(from);
  const std::array<double, 3> after = normalised(to);
  const double gain = std::exp2(exposureOf(to) - exposureOf(from));
  const Matrix3 scale{gain * after[0] / before[0], 0, 0, 0, gain * after[1] / before[1], 0, 0, 0,
                      gain * after[2] / before[2]};
  return multiply(*s.rgbCam, multiply(scale, inverse(*s.rgbCam)));
}

Bitmap RawDecoder::render(const RawControls& controls) {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  const double scale = std::clamp(controls.scaleFactor, 1e-4, 1.0);
  auto& p = s.raw.imgdata.params;
  p.half_size = scale <= 0.5 ? 1 : 0;
  p.output_bps = 16;
  p.gamm[0] = 1.0;
  p.gamm[1] = 1.0;
  p.output_color = 1; // sRGB primaries
  p.no_auto_bright = 1;
  p.highlight = 0;
  p.use_camera_wb = 0;
  p.use_auto_wb = 0;
  p.use_camera_matrix = 3;
  p.bright = 1.0f; // exposure is applied when the output is copied
  p.user_qual = demosaicQuality(s.raw.imgdata.sizes);
  const std::array<float, 4> multipliers =
      userMultipliers(s.asShotMultipliers, s.asShot, s.camXyz, controls);
  for (int c = 0; c < 4; ++c)
    p.user_mul[c] = multipliers[c];
  Bitmap out;
  guarded([&] {
    check(s.raw.dcraw_process(), "cannot process raw");
    s.rgbCam.reset();
    if (s.raw.imgdata.idata.colors == 3) {
      const auto& m = s.raw.imgdata.color.rgb_cam;
      s.rgbCam =
          Matrix3{m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
    }
    // The processed image is already in the output space (sRGB primaries, linear); only the
    // file's orientation is left, which we apply ourselves instead of copying through LibRaw's
    // output buffer.
    const auto& sizes = s.raw.imgdata.sizes;
    const std::uint16_t(*image)[4] = s.raw.imgdata.image;
    if (image == nullptr || sizes.iwidth == 0 || sizes.iheight == 0)
      throw ImagingError("unexpected raw output");
    out.width = sizes.iwidth;
    out.height = sizes.iheight;
    out.format = SampleFormat::U16;
    out.encoding = Encoding::LinearSRGB;
    out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
    const float gain = static_cast<float>(std::exp2(exposureOf(controls)));
    // Four channels converted and rounded per pixel.
    const bool spread = worthSpreading(std::int64_t{out.width} * out.height * 4);
    parallelFor(out.height, spread, [&](const tbb::blocked_range<int>& rows) {
      for (int y = rows.begin(); y != rows.end(); ++y) {
        auto* dst = reinterpret_cast<std::uint16_t*>(out.row(y));
        const std::uint16_t(*src)[4] = image + static_cast<std::size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
          for (int c = 0; c < 3; ++c)
            dst[x * 4 + c] = static_cast<std::uint16_t>(
                std::min(65535.0f, std::nearbyint(static_cast<float>(src[x][c]) * gain)));
          dst[x * 4 + 3] = 0xFFFF;
        }
      }
    });
  });
  s.lastDecodedWidth = out.width;
  s.raw.free_image();
  out = applyOrientation(std::move(out), exifOrientationOfFlip(s.raw.imgdata.sizes.flip));
  if (scale < 1.0) {
    const int w = std::max(1, static_cast<int>(std::lround(s.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(s.height * scale)));
    if (w != out.width || h != out.height)
      out = resize(out, w, h);
  }
  return out;
}

namespace {

// The LibRaw lent to header and preview readers, which can also tell how LibRaw will read the
// file's preview.
class SharedLibRaw : public LibRaw {
public:
  SharedLibRaw() : LibRaw(LIBRAW_OPTIONS_NONE) {}

  // Whether unpack_thumb() would write past its buffer. A preview stored as colour layers (one
  // plane per colour: a TIFF preview whose compression reads as 0) is read as its byte count
  // times the colour count into a buffer of width × height × colours, so any byte count above
  // width × height overruns it — a real layered RGB preview, whose byte count covers all three
  // layers, as much as a damaged one.
  bool previewOverrunsItsBuffer() const {
    const auto& t = imgdata.thumbnail;
    return write_thumb == &SharedLibRaw::layer_thumb &&
           std::int64_t{t.tlength} > std::int64_t{t.twidth} * t.theight;
  }
};

// The thread's LibRaw and the settings it was made with.
struct ThreadLibRaw {
  // Never on the stack: too large.
  std::unique_ptr<SharedLibRaw> raw = std::make_unique<SharedLibRaw>();
  libraw_output_params_t defaults = raw->imgdata.params;
};

ThreadLibRaw& threadLibRaw() {
  thread_local ThreadLibRaw shared;
  return shared;
}

thread_local bool lent = false;

} // namespace

LibRawLoan::LibRawLoan() : raw_(*threadLibRaw().raw) {
  // A second loan would clear the file the first is reading.
  if (lent)
    throw std::logic_error("LibRaw lent twice on one thread");
  lent = true;
  raw_.recycle();
  // Clearing keeps the settings; a decode that borrowed the object set its own.
  raw_.imgdata.params = threadLibRaw().defaults;
  // A handler set up by an earlier borrower would point at its gone data.
  raw_.set_exifparser_handler(nullptr, nullptr);
}

LibRawLoan::~LibRawLoan() {
  raw_.recycle();
  lent = false;
}

namespace {

std::optional<Bitmap> decodePreview(const std::filesystem::path& path, int maxPixelSize) {
  const ImageFile file(path);
  RawFileStream stream(file);
  const LibRawLoan loan;
  // The thread's object is always a SharedLibRaw.
  auto& raw = static_cast<SharedLibRaw&>(loan.get());
  std::optional<Bitmap> result;
  guarded([&] {
    openChecked(raw, stream);
    if (raw.imgdata.thumbnail.tlength == 0 || raw.previewOverrunsItsBuffer())
      return;
    if (raw.unpack_thumb() != LIBRAW_SUCCESS)
      return;
    int error = LIBRAW_SUCCESS;
    libraw_processed_image_t* image = raw.dcraw_make_mem_thumb(&error);
    if (image == nullptr)
      return;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> owned(
        image, LibRaw::dcraw_clear_mem);
    const int orientation = exifOrientationOfFlip(raw.imgdata.sizes.flip);
    if (image->type == LIBRAW_IMAGE_JPEG) {
      // The raw's orientation applies; a tag inside the preview would turn it twice.
      Bitmap bitmap =
          decodeJpeg(std::span(reinterpret_cast<const std::byte*>(image->data), image->data_size),
                     maxPixelSize, false);
      result = applyOrientation(std::move(bitmap), orientation);
      return;
    }
    if (image->colors != 3 || image->bits != 8)
      return;
    // The size is what the file claims; the pixels are what LibRaw read.
    checkDecodeSize(image->width, image->height, 4, "raw preview");
    if (image->data_size / 3 < std::size_t{image->width} * image->height)
      throw ImagingError("raw preview truncated");
    Bitmap bitmap;
    bitmap.width = image->width;
    bitmap.height = image->height;
    bitmap.data.resize(bitmap.rowBytes() * static_cast<std::size_t>(bitmap.height));
    for (std::size_t i = 0; i < static_cast<std::size_t>(bitmap.width) * bitmap.height; ++i) {
      for (int c = 0; c < 3; ++c)
        bitmap.data[i * 4 + static_cast<std::size_t>(c)] = std::byte{image->data[i * 3 + c]};
      bitmap.data[i * 4 + 3] = std::byte{0xFF};
    }
    reduceToFit(bitmap, maxPixelSize);
    result = applyOrientation(std::move(bitmap), orientation);
  });
  return result;
}

} // namespace

std::optional<Bitmap> decodeRawThumbnail(const std::filesystem::path& path, int maxPixelSize) {
  // The preview is decoded, reduced and turned while the thread's LibRaw is on loan. Isolated, a
  // wait inside those parallel loops only helps with them, never with other pool work that may
  // borrow the object too.
  return tbb::this_task_arena::isolate([&] { return decodePreview(path, maxPixelSize); });
}

RawHeader readRawHeader(const std::filesystem::path& path) {
  // LibRaw objects are large (about 750 kB): never on the stack.
  const ImageFile file(path);
  RawFileStream stream(file);
  const LibRawLoan loan;
  LibRaw& raw = loan.get();
  RawHeader header;
  guarded([&] {
    configure(raw);
    raw.set_exifparser_handler(keepCaptureTime, &header.dateTimeOriginal);
    check(raw.open_datastream(&stream), "cannot open raw");
    const auto& d = raw.imgdata;
    header.width = d.sizes.width;
    header.height = d.sizes.height;
    header.orientation = exifOrientationOfFlip(d.sizes.flip);
    header.make = d.idata.make;
    header.model = d.idata.model;
    header.lens = d.lens.Lens;
    header.iso = d.other.iso_speed;
    header.shutter = d.other.shutter;
    header.aperture = d.other.aperture;
    header.focalLength = d.other.focal_len;
  });
  return header;
}

} // namespace imaging
