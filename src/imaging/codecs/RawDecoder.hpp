#pragma once

// Camera raw decoding on LibRaw, standing in for the platform's raw filter. A RawDecoder reads
// and unpacks the file once and keeps the raw data, so the same photo can be rendered again with
// other controls (scale, exposure, white balance) without reading the file again (LibRaw keeps
// the file open while the decoder lives).
//
// Output: linear sRGB (gamma 1/1, sRGB primaries, no automatic brightening), 16 bits per sample,
// upright (the file's orientation applied by LibRaw), as Bitmap U16 LinearSRGB. When the scale
// is 0.5 or less LibRaw's half-size mode is used (one pixel per Bayer quad, no demosaicing), then
// the result is resampled to round(native size × scale).
//
// Exposure is a gain of 2^EV applied to the linear output (values above white clip).
// Temperature and tint are converted to multipliers through the camera matrix (see
// RawWhiteBalance.hpp); when neither is given, the file's as-shot multipliers are used exactly, so
// going back to the as-shot balance gives the as-shot rendering bit for bit.
//
// Memory is capped with LibRaw's max_raw_memory_mb and our pixel limits; LibRaw's failures, and
// any exception thrown inside it, come out as ImagingError.

#include "imaging/Bitmap.hpp"
#include "imaging/Geometry.hpp"
#include "imaging/codecs/RawWhiteBalance.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class LibRaw;

namespace imaging {

struct RawControls {
  double scaleFactor = 1.0;          // (0, 1]; values above 1 are taken as 1
  double exposure = 0.0;             // EV
  std::optional<double> temperature; // kelvin; absent = as shot
  std::optional<double> tint;        // absent = as shot
};

class RawDecoder {
public:
  // Whose LibRaw object the decoder works in. A decoder kept for rendering again makes its own;
  // one that renders once and is dropped on the same thread may borrow the thread's (see
  // LibRawLoan), which spares making and clearing a large object for every decode. A borrowing
  // decoder holds the loan for its whole life.
  enum class Engine { Own, ThreadShared };

  // Reads and unpacks the file. Throws ImagingError when it is not a raw LibRaw can decode, is
  // damaged, or exceeds the memory limits.
  explicit RawDecoder(const std::filesystem::path& path, Engine engine = Engine::Own);
  ~RawDecoder();
  RawDecoder(const RawDecoder&) = delete;
  RawDecoder& operator=(const RawDecoder&) = delete;

  // Full-size output dimensions, upright.
  int nativeWidth() const;
  int nativeHeight() const;
  // LibRaw's version text.
  std::string decoderVersion() const;
  // The file's as-shot white balance as temperature and tint.
  Neutral asShotNeutral() const;

  // Renders with the controls. Not for concurrent use on one decoder.
  Bitmap render(const RawControls& controls);

  // The colour matrix (row-major, linear sRGB) that takes an output rendered with `from` to the
  // output `to` would give, for a live draft that must not develop the raw again: the exposure
  // difference as a gain, and the change of white-balance multipliers (normalised as LibRaw
  // normalises them) carried through the camera-to-sRGB matrix of the last render, M · diag(to /
  // from) · M⁻¹. Exact for sensor values that clip in neither rendering, up to demosaicing and
  // rounding. Absent before the first render (the matrix is known from then on), for cameras
  // that are not three-colour and for a singular matrix. Scale factors are not compared.
  std::optional<std::array<double, 9>> lightChange(const RawControls& from,
                                                   const RawControls& to) const;

  // Whether renderRegion develops only the part of the sensor it is asked for: a plain Bayer
  // sensor of at least 512 × 512 pixels (demosaiced by AHD, whose result for a pixel depends only
  // on the photosites within 5 pixels of it), in a decoder with a LibRaw of its own.
  bool developsRegions() const;

  // The pixels of render(controls) at full size (its scale factor is not looked at) inside
  // `rect` (upright, top row first, within the native size), developed from that part of the
  // sensor and a margin of `regionMargin` photosites around it (clipped at the sensor's edges,
  // its origin moved to a whole repeat of the colour filter and black level patterns). Whatever
  // LibRaw derives from the pixels it develops is pinned to the whole sensor's value: the white
  // level (the whole sensor's maximum after black subtraction, found once from the raw data the
  // way a whole develop finds it), the demosaicing method; automatic brightness and white balance
  // are never used and highlights are clipped, as in render. So the result equals the same part of
  // render(controls) bit for bit: the margin holds every pixel whose demosaicing differs at the
  // crop's edges. Only when developsRegions(); not for concurrent use with render.
  Bitmap renderRegion(const RawControls& controls, const PixelRect& rect);

  // Photosites developed around a region beyond what is asked.
  static constexpr int regionMargin = 32;

  // Width of LibRaw's output in the last render, before resampling to the scale: half the native
  // width when half-size decoding was used.
  int lastDecodedWidth() const;

  // The decoder's file, LibRaw and what it keeps (opaque; named for the decoder's own helpers).
  struct State;

private:
  std::unique_ptr<State> state_;
};

// The raw's embedded preview (LibRaw's thumbnail: usually a JPEG), upright; absent when the file
// has none. maxPixelSize > 0 bounds its long side (a JPEG preview shrinks on load). Throws
// ImagingError when the file is not a readable raw.
std::optional<Bitmap> decodeRawThumbnail(const std::filesystem::path& path, int maxPixelSize = 0);

// The LibRaw object of this thread, lent for reading one file's header or preview, or for one
// decode: made once per thread and reused, since each is large (about 750 kB) and making one
// faults in its pages. It comes cleared with LibRaw's default settings (whatever an earlier
// borrower set), and is cleared again (its file closed, its buffers freed) when the loan ends.
// One loan at a time per thread.
class LibRawLoan {
public:
  LibRawLoan();
  ~LibRawLoan();
  LibRawLoan(const LibRawLoan&) = delete;
  LibRawLoan& operator=(const LibRawLoan&) = delete;

  LibRaw& get() const { return raw_; }

private:
  LibRaw& raw_;
};

// Fields LibRaw reads from the header, for files Exiv2 does not understand.
struct RawHeader {
  int width = 0; // stored size; `orientation` turns it upright
  int height = 0;
  int orientation = 1;
  std::string make;
  std::string model;
  std::string lens;
  double iso = 0;
  double shutter = 0;
  double aperture = 0;
  double focalLength = 0;
  // The EXIF DateTimeOriginal text as the camera wrote it ("YYYY:MM:DD HH:MM:SS", the camera's
  // local time without a zone); empty when the file has none.
  std::string dateTimeOriginal;
};
RawHeader readRawHeader(const std::filesystem::path& path);

} // namespace imaging
