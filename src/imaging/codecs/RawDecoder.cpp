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
#include <atomic>
#include <cmath>
#include <cstring>
#include <libraw/libraw.h>
#include <mutex>
#include <numeric>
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

// Our LibRaw: the one lent to header and preview readers, which can also tell how LibRaw will read
// the file's preview, and a decoder's own, which develops regions and so needs to know what
// LibRaw keeps to itself.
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

  // Whether dcraw_process treats the unpacked data in ways that a crop would change: zeros
  // mended from their neighbours, Phase One's black correction over the whole raw, Fuji's
  // turned sensors, Foveon, pixels that are not square.
  bool developsAsAWhole() {
    const auto& idata = imgdata.rawdata.iparams;
    return libraw_internal_data.internal_output_params.zero_is_bad != 0 ||
           is_phaseone_compressed() != 0 || is_fuji_rotated() != 0 || idata.is_foveon != 0 ||
           imgdata.rawdata.sizes.pixel_aspect != 1.0 || imgdata.rawdata.raw_image == nullptr;
  }

  // The white level a develop of the whole sensor scales by: what dcraw_process makes of the
  // file's maximum before it scales the colours, by the same steps over the whole sensor: the
  // black levels as LibRaw settles them, the largest photosite above its colour's black (as
  // LibRaw's copy of the sensor finds it, but read in place instead of copied), the maximum less
  // the black, lowered to the data's own maximum when that is near it. For plain Bayer sensors
  // whose black LibRaw subtracts while it copies (those that develop regions).
  int wholeSensorMaximum() {
    raw2image_start(); // the whole sensor's sizes, filters and levels, as a develop begins
    adjust_bl();
    auto& color = imgdata.color;
    const auto& sizes = imgdata.sizes;
    const unsigned filters = imgdata.idata.filters;
    const std::uint16_t* raw = imgdata.rawdata.raw_image;
    const std::size_t pitch = sizes.raw_pitch / 2;
    const int rows = std::min<int>(sizes.height, int{sizes.raw_height} - sizes.top_margin);
    const int columns = std::min<int>(sizes.width, int{sizes.raw_width} - sizes.left_margin);
    std::uint16_t black[4];
    for (int c = 0; c < 4; ++c)
      black[c] = static_cast<std::uint16_t>(color.cblack[c]);
    std::atomic<unsigned> largest{0};
    parallelFor(rows, worthSpreading(std::int64_t{rows} * columns), [&](const auto& range) {
      unsigned found = 0;
      for (int row = range.begin(); row != range.end(); ++row) {
        const std::uint16_t* line =
            raw + static_cast<std::size_t>(row + sizes.top_margin) * pitch + sizes.left_margin;
        const unsigned even = filters >> ((row << 1 & 14) << 1);
        const std::uint16_t blacks[2] = {black[even & 3], black[(even >> 2) & 3]};
        for (int column = 0; column < columns; ++column) {
          const std::uint16_t value = line[column];
          const std::uint16_t floor = blacks[column & 1];
          if (value > floor)
            found = std::max<unsigned>(found, value - floor);
        }
      }
      unsigned seen = largest.load();
      while (found > seen && !largest.compare_exchange_weak(seen, found)) {
      }
    });
    color.data_maximum = static_cast<int>(largest.load());
    color.maximum -= color.black;
    if (color.data_maximum == 0)
      return slowWholeSensorMaximum();
    libraw_decoder_info_t info{};
    get_decoder_info(&info);
    if ((info.decoder_flags & LIBRAW_DECODER_FIXEDMAXC) == 0)
      adjust_maximum();
    return static_cast<int>(color.maximum);
  }

private:
  // The same through LibRaw's own copy of the sensor (at half size), for a sensor without a
  // photosite above black, whose develop takes another way.
  int slowWholeSensorMaximum() {
    auto& p = imgdata.params;
    p.half_size = 1;
    p.user_sat = -1;
    p.cropbox[0] = p.cropbox[1] = 0;
    p.cropbox[2] = p.cropbox[3] = ~0u;
    libraw_decoder_info_t info{};
    get_decoder_info(&info);
    if (raw2image_ex(1) != LIBRAW_SUCCESS)
      throw ImagingError("cannot read raw");
    if (imgdata.color.data_maximum == 0) {
      adjust_bl();
      subtract_black_internal();
    }
    if ((info.decoder_flags & LIBRAW_DECODER_FIXEDMAXC) == 0)
      adjust_maximum();
    const int maximum = static_cast<int>(imgdata.color.maximum);
    free_image();
    return maximum;
  }
};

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
        owned(engine == Engine::Own ? std::make_unique<SharedLibRaw>() : nullptr),
        raw(owned ? *owned : loan.emplace().get()) {}
  // Open for as long as LibRaw reads the file through the stream.
  ImageFile file;
  RawFileStream stream;
  // The decoder's own LibRaw, or the thread's on loan.
  std::unique_ptr<SharedLibRaw> owned;
  std::optional<LibRawLoan> loan;
  LibRaw& raw;
  // The sensor's developed size as stored (before the orientation), the orientation, and the
  // demosaicing the whole sensor is developed with: a region is developed with it too.
  int sensorWidth = 0;
  int sensorHeight = 0;
  int orientation = 1;
  int quality = -1;
  // For a decoder that develops regions: the step a crop's origin moves in (a whole repeat of
  // the colour filter and black level patterns; 0 when regions are developed as a whole) and the
  // whole sensor's white level, found at the first region.
  int regionStep = 0;
  std::optional<int> wholeMaximum;
  // Develops since the file was last opened and unpacked. LibRaw 0.20 keeps every block it
  // allocates in a table of 512 until it is cleared, and each develop leaves two there (the
  // output profile and its description, made anew by every colour conversion): the table would
  // fill after some 250 develops and the next one fail. The decoder clears its LibRaw and
  // unpacks the file again well before that.
  int develops = 0;
  static constexpr int developsPerUnpack = 150;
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

// Makes room for one more develop in LibRaw's table of blocks (see State::develops); inside
// `guarded`.
void readyToDevelop(RawDecoder::State& s) {
  if (++s.develops <= RawDecoder::State::developsPerUnpack)
    return;
  s.raw.recycle();
  s.stream.seek(0, SEEK_SET);
  openChecked(s.raw, s.stream);
  check(s.raw.unpack(), "cannot unpack raw");
  s.develops = 1;
}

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

// The step a region's crop moves its origin in, or 0 when regions are developed as a whole:
// only plain three-colour Bayer sensors developed by AHD are cropped. A crop at an odd place
// would make LibRaw rotate the filter pattern and fold a 2 × 2 black level pattern onto other
// colours; whole repeats of both patterns keep every photosite's colour and black level.
int regionStep(SharedLibRaw* owned, int quality) {
  constexpr int libRawChoice = -1;
  if (owned == nullptr || owned->developsAsAWhole() || quality != libRawChoice)
    return 0;
  const auto& idata = owned->imgdata.rawdata.iparams;
  if (idata.filters < 1000 || idata.colors != 3)
    return 0;
  const auto& cblack = owned->imgdata.rawdata.color.cblack;
  int step = 2;
  for (const unsigned repeat : {cblack[4], cblack[5]}) {
    if (repeat > 16)
      return 0;
    if (repeat > 1)
      step = std::lcm(step, static_cast<int>(repeat));
  }
  return step;
}

// The settings every develop shares: linear sRGB primaries at 16 bits, no automatic brightness
// or white balance, highlights clipped, the demosaicing chosen for the whole sensor, the
// controls' multipliers; the whole sensor and its own white level unless a region says else.
void setDevelop(LibRaw& raw, int quality, const std::array<float, 4>& multipliers, bool half) {
  auto& p = raw.imgdata.params;
  p.half_size = half ? 1 : 0;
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
  p.user_qual = quality;
  p.user_sat = -1;
  p.cropbox[0] = p.cropbox[1] = 0;
  p.cropbox[2] = p.cropbox[3] = ~0u;
  for (int c = 0; c < 4; ++c)
    p.user_mul[c] = multipliers[c];
}

// LibRaw's developed image (`width` pixels a row) inside `part` as U16 linear sRGB with the
// exposure's gain, each sample rounded and clipped.
Bitmap copyDeveloped(const std::uint16_t (*image)[4], int width, const PixelRect& part,
                     float gain) {
  Bitmap out;
  out.width = part.width();
  out.height = part.height();
  out.format = SampleFormat::U16;
  out.encoding = Encoding::LinearSRGB;
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
  // Four channels converted and rounded per pixel.
  const bool spread = worthSpreading(std::int64_t{out.width} * out.height * 4);
  parallelFor(out.height, spread, [&](const tbb::blocked_range<int>& rows) {
    for (int y = rows.begin(); y != rows.end(); ++y) {
      auto* dst = reinterpret_cast<std::uint16_t*>(out.row(y));
      const std::uint16_t(*src)[4] =
          image + static_cast<std::size_t>(y + part.y0) * width + part.x0;
      for (int x = 0; x < out.width; ++x) {
        for (int c = 0; c < 3; ++c)
          dst[x * 4 + c] = static_cast<std::uint16_t>(
              std::min(65535.0f, std::nearbyint(static_cast<float>(src[x][c]) * gain)));
        dst[x * 4 + 3] = 0xFFFF;
      }
    }
  });
  return out;
}

// The stored (sensor) pixels of an upright rectangle (top row first) of a stored picture of
// width × height under the orientation value (1, 3, 6 or 8, as LibRaw's flips give).
PixelRect storedRect(const PixelRect& upright, int orientation, int width, int height) {
  const PixelRect& u = upright;
  switch (orientation) {
  case 3:
    return {width - u.x1, height - u.y1, width - u.x0, height - u.y0};
  case 6:
    return {u.y0, height - u.x1, u.y1, height - u.x0};
  case 8:
    return {width - u.y1, u.x0, width - u.y0, u.x1};
  default:
    return u;
  }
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
  s.sensorWidth = sizes.width;
  s.sensorHeight = sizes.height;
  s.orientation = exifOrientationOfFlip(sizes.flip);
  s.quality = demosaicQuality(sizes);
  s.width = sizes.width;
  s.height = sizes.height;
  orientedSize(s.orientation, s.width, s.height);
  s.regionStep = regionStep(s.owned.get(), s.quality);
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

namespace {

// Keeps the matrix of the develop just made (three-colour cameras only).
std::optional<Matrix3> developedMatrix(const LibRaw& raw) {
  if (raw.imgdata.idata.colors != 3)
    return std::nullopt;
  const auto& m = raw.imgdata.color.rgb_cam;
  return Matrix3{m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

} // namespace

Bitmap RawDecoder::render(const RawControls& controls) {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  const double scale = std::clamp(controls.scaleFactor, 1e-4, 1.0);
  setDevelop(s.raw, s.quality, userMultipliers(s.asShotMultipliers, s.asShot, s.camXyz, controls),
             scale <= 0.5);
  Bitmap out;
  guarded([&] {
    readyToDevelop(s);
    check(s.raw.dcraw_process(), "cannot process raw");
    s.rgbCam = developedMatrix(s.raw);
    // The processed image is already in the output space (sRGB primaries, linear); only the
    // file's orientation is left, which we apply ourselves instead of copying through LibRaw's
    // output buffer.
    const auto& sizes = s.raw.imgdata.sizes;
    const std::uint16_t(*image)[4] = s.raw.imgdata.image;
    if (image == nullptr || sizes.iwidth == 0 || sizes.iheight == 0)
      throw ImagingError("unexpected raw output");
    out = copyDeveloped(image, sizes.iwidth, PixelRect{0, 0, sizes.iwidth, sizes.iheight},
                        static_cast<float>(std::exp2(exposureOf(controls))));
  });
  s.lastDecodedWidth = out.width;
  s.raw.free_image();
  out = applyOrientation(std::move(out), s.orientation);
  if (scale < 1.0) {
    const int w = std::max(1, static_cast<int>(std::lround(s.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(s.height * scale)));
    if (w != out.width || h != out.height)
      out = resize(out, w, h);
  }
  return out;
}

bool RawDecoder::developsRegions() const {
  return state_->regionStep > 0;
}

Bitmap RawDecoder::renderRegion(const RawControls& controls, const PixelRect& rect) {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  if (s.regionStep == 0)
    throw std::logic_error("raw develops as a whole");
  if (rect.isEmpty() || !PixelRect{0, 0, s.width, s.height}.contains(rect))
    throw ImagingError("raw region outside the picture");
  const PixelRect wanted = storedRect(rect, s.orientation, s.sensorWidth, s.sensorHeight);
  PixelRect crop = wanted.outset(regionMargin, regionMargin)
                       .intersected(PixelRect{0, 0, s.sensorWidth, s.sensorHeight});
  crop.x0 -= crop.x0 % s.regionStep;
  crop.y0 -= crop.y0 % s.regionStep;
  Bitmap out;
  guarded([&] {
    readyToDevelop(s);
    if (!s.wholeMaximum)
      s.wholeMaximum = s.owned->wholeSensorMaximum();
    setDevelop(s.raw, s.quality,
               userMultipliers(s.asShotMultipliers, s.asShot, s.camXyz, controls), false);
    auto& p = s.raw.imgdata.params;
    p.user_sat = *s.wholeMaximum;
    p.cropbox[0] = static_cast<unsigned>(crop.x0);
    p.cropbox[1] = static_cast<unsigned>(crop.y0);
    p.cropbox[2] = static_cast<unsigned>(crop.width());
    p.cropbox[3] = static_cast<unsigned>(crop.height());
    const int processed = s.raw.dcraw_process();
    // Whole-sensor settings for whoever develops next.
    p.user_sat = -1;
    p.cropbox[0] = p.cropbox[1] = 0;
    p.cropbox[2] = p.cropbox[3] = ~0u;
    check(processed, "cannot process raw");
    s.rgbCam = developedMatrix(s.raw);
    // Where LibRaw put the crop: the developed image starts that far into the sensor.
    const auto& sizes = s.raw.imgdata.sizes;
    const auto& whole = s.raw.imgdata.rawdata.sizes;
    const int left = sizes.left_margin - whole.left_margin;
    const int top = sizes.top_margin - whole.top_margin;
    const std::uint16_t(*image)[4] = s.raw.imgdata.image;
    const PixelRect developed{left, top, left + sizes.iwidth, top + sizes.iheight};
    if (image == nullptr || sizes.iwidth != sizes.width || !developed.contains(wanted))
      throw ImagingError("unexpected raw output");
    out = copyDeveloped(image, sizes.iwidth,
                        PixelRect{wanted.x0 - left, wanted.y0 - top, wanted.x1 - left,
                                  wanted.y1 - top},
                        static_cast<float>(std::exp2(exposureOf(controls))));
  });
  s.raw.free_image();
  return applyOrientation(std::move(out), s.orientation);
}

namespace {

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
