/*
 * Builds the property dictionary and the displayed size of an image from its headers. The file
 * type is settled first, then the reader for that format supplies size and orientation and throws
 * if it cannot. Only then is Exiv2 asked for camera fields and the colour profile, where a failure
 * merely leaves entries out. The raw header is kept beside this so that it can fill in when Exiv2
 * fails, and for HEIF the header reader's profile is the one used. originalSize needs the header
 * step alone.
 */
#include "imaging/codecs/ImageProperties.hpp"

#include "imaging/Error.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/Exiv2Library.hpp"
#include "imaging/codecs/FileBytes.hpp"
#include "imaging/codecs/HeifDecoder.hpp"
#include "imaging/codecs/ImageType.hpp"
#include "imaging/codecs/JpegDecoder.hpp"
#include "imaging/codecs/PngDecoder.hpp"
#include "imaging/codecs/RawDecoder.hpp"
#include "imaging/codecs/TiffDecoder.hpp"

#include <exiv2/exiv2.hpp>
#include <mutex>
#include <optional>

namespace imaging {
namespace {

// JPEG and PNG headers are parsed from the first bytes of the file; only when they run past
// those (very large metadata segments) is the whole file read.
constexpr std::size_t headBytes = 256 * 1024;
// Ceiling of 1 GiB for the fallback that reads the whole file.
constexpr std::int64_t maxHeaderFileBytes = std::int64_t{1} << 30;

template <typename Parse> auto parseHead(const std::filesystem::path& path, Parse parse) {
  const std::vector<std::byte> head = readFileHead(path, headBytes);
  // Fewer bytes than asked for means that the whole file is already here, so a parse error is
  // final and goes to the caller.
  if (head.size() < headBytes)
    return parse(head);
  // An error on a full head may only mean that the header was cut off, so the parser gets a second
  // try on the whole file; an error there reaches the caller.
  try {
    return parse(head);
  } catch (const ImagingError&) {
    return parse(readFileBytes(path, maxHeaderFileBytes));
  }
}

PropertyValue integer(std::int64_t v) {
  return {v};
}
PropertyValue text(std::string v) {
  return {std::move(v)};
}

// An EXIF value in the platform's kinds: text, integer, double, or a list of them when the tag
// holds several. Undefined and byte-blob types are left out.
std::optional<PropertyValue> convert(const Exiv2::Exifdatum& datum) {
  const long count = datum.count();
  if (count <= 0)
    return std::nullopt;
  switch (datum.typeId()) {
  case Exiv2::asciiString: {
    std::string s = datum.toString();
    // EXIF text is stored with a closing zero and sometimes padded with more. Trailing zeros are
    // removed, and a text of zeros alone becomes an empty text rather than a missing value.
    while (!s.empty() && s.back() == '\0')
      s.pop_back();
    return text(std::move(s));
  }
  case Exiv2::unsignedByte:
  case Exiv2::unsignedShort:
  case Exiv2::unsignedLong:
  case Exiv2::signedByte:
  case Exiv2::signedShort:
  case Exiv2::signedLong: {
    // A single value stays a plain integer; only several make a list.
    if (count == 1)
      return integer(datum.toLong(0));
    PropertyList list;
    for (long i = 0; i < count; ++i)
      list.push_back(integer(datum.toLong(i)));
    return PropertyValue{std::move(list)};
  }
  case Exiv2::unsignedRational:
  case Exiv2::signedRational:
  case Exiv2::tiffFloat:
  case Exiv2::tiffDouble: {
    // Rationals are divided as doubles to avoid float rounding: 28/10 gives 2.8. Float types, and
    // rationals with a zero denominator, are left to Exiv2's toFloat.
    auto number = [&](long i) {
      const Exiv2::Rational r = datum.toRational(i);
      if (datum.typeId() == Exiv2::tiffFloat || datum.typeId() == Exiv2::tiffDouble ||
          r.second == 0)
        return PropertyValue{static_cast<double>(datum.toFloat(i))};
      return PropertyValue{static_cast<double>(r.first) / r.second};
    };
    if (count == 1)
      return number(0);
    PropertyList list;
    for (long i = 0; i < count; ++i)
      list.push_back(number(i));
    return PropertyValue{std::move(list)};
  }
  default:
    return std::nullopt;
  }
}

// A tag that is missing or cannot be converted leaves the dictionary as it was, so an absent key
// means that no usable value was found.
void copyTag(const Exiv2::ExifData& exif, const char* key, std::string_view name,
             PropertyDictionary& into) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end())
    return;
  if (std::optional<PropertyValue> value = convert(*it))
    into.insert_or_assign(std::string(name), std::move(*value));
}

struct Metadata {
  PropertyDictionary tiff;
  PropertyDictionary exif;
  std::vector<std::uint8_t> icc;
  // Becomes true only when the whole read succeeded, even if no tag was found; readImageProperties
  // uses it to decide on the raw fallback.
  bool read = false;
};

// What Exiv2 finds; an empty result when it cannot parse the file (its errors stay inside).
Metadata readMetadata(const std::filesystem::path& path) {
  prepareExiv2();
  Metadata m;
  try {
    // Kept in scope for the whole read, since Exiv2 opens the path that this object supplies.
    const ImageFile file(path);
    auto image = Exiv2::ImageFactory::open(file.libraryPath());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    copyTag(exif, "Exif.Image.Make", property::make, m.tiff);
    copyTag(exif, "Exif.Image.Model", property::model, m.tiff);
    // This copy goes into the TIFF sub-dictionary; the top-level orientation comes from the
    // format's header reader instead.
    copyTag(exif, "Exif.Image.Orientation", property::orientation, m.tiff);
    copyTag(exif, "Exif.Photo.LensModel", property::lensModel, m.exif);
    copyTag(exif, "Exif.Photo.DateTimeOriginal", property::dateTimeOriginal, m.exif);
    copyTag(exif, "Exif.Photo.FocalLength", property::focalLength, m.exif);
    copyTag(exif, "Exif.Photo.FNumber", property::fNumber, m.exif);
    copyTag(exif, "Exif.Photo.ExposureTime", property::exposureTime, m.exif);
    copyTag(exif, "Exif.Photo.ISOSpeedRatings", property::isoSpeedRatings, m.exif);
    // The ISO entry is a list even for a single rating, so 400 becomes a list holding 400 and
    // readers meet one shape.
    if (auto it = m.exif.find(property::isoSpeedRatings);
        it != m.exif.end() && it->second.integer())
      it->second = PropertyValue{PropertyList{it->second}};
    if (image->iccProfileDefined()) {
      const Exiv2::DataBuf* icc = image->iccProfile();
      // Files without a profile known to Exiv2 as such may still hold one in the TIFF profile tag,
      // which is tried next.
      m.icc.assign(icc->pData_, icc->pData_ + icc->size_);
    } else if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
               it != exif.end() && it->size() > 0) {
      // Sized beforehand because copy writes straight into the buffer. The profile is taken as
      // plain bytes, so no byte order applies.
      m.icc.resize(static_cast<std::size_t>(it->size()));
      it->copy(m.icc.data(), Exiv2::invalidByteOrder);
    }
    m.read = true;
  } catch (const Exiv2::AnyError&) {
    // Drops the tags copied so far as well: the result is complete or empty, never partial.
    return {};
  } catch (const std::exception&) {
    return {};
  }
  return m;
}

// Camera fields LibRaw found, for raws Exiv2 could not read.
void fillFromRaw(const RawHeader& raw, Metadata& m) {
  // Empty texts and numbers that are not positive count as unknown and get no entry. emplace would
  // also leave an existing entry alone.
  if (!raw.make.empty())
    m.tiff.emplace(property::make, text(raw.make));
  if (!raw.model.empty())
    m.tiff.emplace(property::model, text(raw.model));
  if (!raw.lens.empty())
    m.exif.emplace(property::lensModel, text(raw.lens));
  // Wrapped in a list to match the shape readMetadata gives; the cast drops any fraction.
  if (raw.iso > 0)
    m.exif.emplace(property::isoSpeedRatings,
                   PropertyValue{PropertyList{integer(static_cast<std::int64_t>(raw.iso))}});
  if (raw.shutter > 0)
    m.exif.emplace(property::exposureTime, PropertyValue{raw.shutter});
  if (raw.aperture > 0)
    m.exif.emplace(property::fNumber, PropertyValue{raw.aperture});
  if (raw.focalLength > 0)
    m.exif.emplace(property::focalLength, PropertyValue{raw.focalLength});
  if (!raw.dateTimeOriginal.empty())
    m.exif.emplace(property::dateTimeOriginal, text(raw.dateTimeOriginal));
}

struct Header : StoredHeader {
  // Filled for HEIF only; for the other types it stays empty and the profile comes from Metadata.
  std::vector<std::uint8_t> heifIcc;
};

// Stored size and orientation from the format's own header reader; throws for damaged files.
Header readHeader(const std::filesystem::path& path, ImageType type, RawHeader* raw) {
  // `raw` is written only for raw files and must not be null then; the caller can reuse that
  // header for camera fields without reading it again.
  switch (type) {
  case ImageType::Jpeg:
    return {parseHead(path, [](const auto& bytes) { return readJpegHeader(bytes); }), {}};
  case ImageType::Png:
    return {parseHead(path, [](const auto& bytes) { return readPngHeader(bytes); }), {}};
  case ImageType::Tiff:
    return {readTiffHeader(path), {}};
  case ImageType::Heif: {
    const HeifHeader h = readHeifHeader(path);
    return {{h.width, h.height, 1}, h.icc};
  }
  case ImageType::Raw: {
    *raw = readRawHeader(path);
    return {{raw->width, raw->height, raw->orientation}, {}};
  }
  case ImageType::Gif:
  case ImageType::WebP:
  case ImageType::Unknown:
    break;
  }
  // Types without a header reader leave the switch and end here. This call always throws, so no
  // return follows.
  refuseUndecodable(type);
}

} // namespace

PropertyDictionary readImageProperties(const std::filesystem::path& path) {
  const ImageType type = detectImageType(path);
  RawHeader raw;
  // Comes before the metadata so that an unreadable or damaged image throws here, before Exiv2 is
  // involved.
  const Header header = readHeader(path, type, &raw);
  Metadata metadata = readMetadata(path);
  if (type == ImageType::Raw && !metadata.read)
    fillFromRaw(raw, metadata);
  // Replaces whatever profile Exiv2 found, even when the HEIF header has none.
  if (type == ImageType::Heif)
    metadata.icc = header.heifIcc;
  PropertyDictionary properties;
  properties.emplace(property::pixelWidth, integer(header.width));
  properties.emplace(property::pixelHeight, integer(header.height));
  properties.emplace(property::orientation, integer(header.orientation));
  // A profile that yields no name adds no entry.
  if (const std::string name = iccProfileName(metadata.icc); !name.empty())
    properties.emplace(property::profileName, text(name));
  // Sub-dictionaries appear only when they hold something. They are moved out, so `metadata` must
  // not be read for them afterwards.
  if (!metadata.tiff.empty())
    properties.emplace(property::tiffDictionary, PropertyValue{std::move(metadata.tiff)});
  if (!metadata.exif.empty())
    properties.emplace(property::exifDictionary, PropertyValue{std::move(metadata.exif)});
  return properties;
}

PixelSize originalSize(const std::filesystem::path& path) {
  RawHeader raw;
  const Header header = readHeader(path, detectImageType(path), &raw);
  PixelSize size{header.width, header.height};
  // Adjusts both sides in place: 4000 × 3000 stored with orientation 6, a quarter turn, is shown
  // as 3000 × 4000.
  orientedSize(header.orientation, size.width, size.height);
  return size;
}

} // namespace imaging
