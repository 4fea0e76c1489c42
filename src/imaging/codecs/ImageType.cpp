/*
 * Recognises image files by their leading bytes rather than their names. The overload for bytes
 * compares signatures in turn and leaves ISO media files to detectBmff. The overload for paths
 * feeds it the start of the file and looks further only at TIFFs, which may be camera raws: first
 * by extension, then by asking LibRaw. A file that cannot be opened or read is reported as
 * Unknown, not as an error.
 */
#include "imaging/codecs/ImageType.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/FileBytes.hpp"
#include "imaging/codecs/RawDecoder.hpp"
#include "imaging/codecs/RawFileStream.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <libraw/libraw.h>
#include <memory>
#include <optional>
#include <string>

namespace imaging {
namespace {

bool startsWith(std::span<const std::byte> head, std::string_view magic, std::size_t at = 0) {
  // A head too short to hold the signature counts as no match, which also keeps the comparison
  // inside the buffer.
  if (head.size() < at + magic.size())
    return false;
  return std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

bool isHeifBrand(std::string_view brand) {
  static constexpr std::array<std::string_view, 10> brands = {
      "heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"};
  return std::find(brands.begin(), brands.end(), brand) != brands.end();
}

// ISO base media files start with a box "ftyp" whose major brand (and compatible brands) say
// what the file holds. Canon's CR3 is such a file with brand "crx ".
ImageType detectBmff(std::span<const std::byte> head) {
  if (!startsWith(head, "ftyp", 4))
    return ImageType::Unknown;
  auto brandAt = [&](std::size_t at) {
    return std::string_view(reinterpret_cast<const char*>(head.data()) + at, 4);
  };
  if (head.size() >= 12 && brandAt(8) == "crx ")
    return ImageType::Raw;
  std::uint32_t boxSize = 0;
  // The box size is stored high byte first: 00 00 00 18 is 24. The match on "ftyp" at offset 4
  // guarantees that these four bytes exist.
  for (int i = 0; i < 4; ++i)
    boxSize = (boxSize << 8) | std::to_integer<std::uint32_t>(head[i]);
  // The box may be longer than the head that was read, so the scan stops at whichever ends first.
  std::size_t end = std::min<std::size_t>(boxSize, head.size());
  if (head.size() >= 12 && isHeifBrand(brandAt(8)))
    return ImageType::Heif;
  // Bytes 12 to 15 hold the minor version, so compatible brands start at 16; a box of 24 bytes has
  // two, at 16 and 20.
  for (std::size_t at = 16; at + 4 <= end; at += 4)
    if (isHeifBrand(brandAt(at)))
      return ImageType::Heif;
  return ImageType::Unknown;
}

} // namespace

ImageType detectImageType(std::span<const std::byte> head) {
  using namespace std::string_view_literals;
  if (startsWith(head, "\xFF\xD8\xFF"sv))
    return ImageType::Jpeg;
  if (startsWith(head, "\x89PNG\r\n\x1A\n"sv))
    return ImageType::Png;
  if (startsWith(head, "GIF87a"sv) || startsWith(head, "GIF89a"sv))
    return ImageType::Gif;
  // Bytes 4 to 7 hold the RIFF length, which varies, so they are skipped.
  if (startsWith(head, "RIFF"sv) && startsWith(head, "WEBP"sv, 8))
    return ImageType::WebP;
  // Raws with a signature of their own: ORF and RW2 are TIFF variants with other magic numbers;
  // RAF, X3F, MRW and CRW have their own headers.
  for (std::string_view magic :
       {"IIRO"sv, "IIRS"sv, "MMOR"sv, "IIU\0"sv, "FUJIFILMCCD-RAW"sv, "FOVb"sv, "\0MRM"sv})
    if (startsWith(head, magic))
      return ImageType::Raw;
  if (startsWith(head, "HEAPCCDR"sv, 6))
    return ImageType::Raw;
  // The sv suffix keeps the zero bytes as part of each signature; the forms with a plus sign are
  // BigTIFF.
  for (std::string_view magic : {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv})
    if (startsWith(head, magic))
      return ImageType::Tiff;
  return detectBmff(head);
}

namespace {

// A TIFF that is a camera raw: a DNG (DNGVersion tag), or a TIFF container LibRaw identifies as
// a camera file (NEF, CR2, ARW, PEF … under another extension).
bool isTiffRaw(const ImageFile& file) {
  // Any failure, exceptions included, means "not a raw", so the file stays a TIFF.
  try {
    // Declared before the loan and so destroyed after it, as LibRaw reads through this stream.
    RawFileStream stream(file);
    const LibRawLoan loan;
    LibRaw* raw = &loan.get();
    // The byte cap is turned into MiB, with at least 1 so that a small cap does not become 0.
    raw->imgdata.params.max_raw_memory_mb =
        static_cast<unsigned>(std::max<std::int64_t>(1, decodeCaps().maxBytes >> 20));
    if (raw->open_datastream(&stream) != LIBRAW_SUCCESS)
      return false;
    return raw->imgdata.idata.dng_version != 0 || raw->imgdata.idata.raw_count > 0;
  } catch (...) {
    return false;
  }
}

} // namespace

ImageType detectImageType(const std::filesystem::path& path) {
  // Opened inside the try block but needed after it by isTiffRaw, hence the optional.
  std::optional<ImageFile> file;
  std::vector<std::byte> head;
  try {
    file.emplace(path);
    head = file->readHead(64);
  } catch (const ImagingError&) {
    return ImageType::Unknown;
  }
  const ImageType type = detectImageType(head);
  if (type != ImageType::Tiff)
    return type;
  // The extension is checked first because it costs nothing; LibRaw opens the file only when the
  // name does not settle it.
  if (isRawExtension(path.extension().string()) || isTiffRaw(*file))
    return ImageType::Raw;
  return type;
}

void refuseUndecodable(ImageType type) {
  if (type == ImageType::Gif || type == ImageType::WebP) {
    throw ImagingError("unsupported image format");
  }
  throw ImagingError("not an image");
}

std::string_view preferredExtension(ImageType type) {
  switch (type) {
  case ImageType::Jpeg:
    return "jpg";
  case ImageType::Png:
    return "png";
  case ImageType::Tiff:
    return "tif";
  case ImageType::Heif:
    return "heic";
  case ImageType::Gif:
    return "gif";
  case ImageType::WebP:
    return "webp";
  // All raws share this one extension, whatever camera format was detected.
  case ImageType::Raw:
    return "dng";
  case ImageType::Unknown:
    break;
  }
  return {};
}

bool isRawExtension(std::string_view extension) {
  static constexpr std::array<std::string_view, 26> extensions = {
      "arw", "sr2", "srf", "nef", "nrw", "dng", "cr2", "cr3", "crw", "raf", "orf", "rw2", "pef",
      "rwl", "3fr", "fff", "iiq", "raw", "erf", "mos", "srw", "mef", "mrw", "kdc", "dcr", "x3f"};
  if (extension.starts_with('.'))
    extension.remove_prefix(1);
  // Every listed extension has three characters, so longer ones are refused before the copy.
  if (extension.size() > 3)
    return false;
  std::string lower(extension);
  // Goes through unsigned char because tolower is undefined for negative values; ".NEF" ends up as
  // "nef".
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(extensions.begin(), extensions.end(), lower) != extensions.end();
}

} // namespace imaging
