#include "imaging/codecs/HeifDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/FileBytes.hpp"
#include "imaging/codecs/HeifBoxes.hpp"
#include "imaging/codecs/HeifGridThumbnail.hpp"
#include "imaging/codecs/HeifLibrary.hpp"

#include <algorithm>

namespace imaging {
namespace {

// libheif reads the boxes through these calls from the opened file, skipping the coded data.
struct FileReader {
  const ImageFile& file;
  std::int64_t position = 0;

  static std::int64_t tell(void* self) { return static_cast<FileReader*>(self)->position; }
  static int read(void* data, std::size_t size, void* self) {
    auto& reader = *static_cast<FileReader*>(self);
    try {
      if (reader.file.readAt(reader.position, data, size) != size)
        return 1;
    } catch (const ImagingError&) {
      return 1;
    }
    reader.position += static_cast<std::int64_t>(size);
    return 0;
  }
  static int seek(std::int64_t position, void* self) {
    auto& reader = *static_cast<FileReader*>(self);
    if (position < 0 || position > reader.file.size())
      return 1;
    reader.position = position;
    return 0;
  }
  static heif_reader_grow_status grow(std::int64_t size, void* self) {
    return size <= static_cast<FileReader*>(self)->file.size()
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
  }
  static const heif_reader calls;
};

const heif_reader FileReader::calls = {1, tell, read, seek, grow};

// The first thumbnail item of the primary image, if it has one.
HeifHandlePtr thumbnailOf(heif_image_handle* primary) {
  heif_item_id id = 0;
  if (heifApi().image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) < 1)
    return nullptr;
  heif_image_handle* thumb = nullptr;
  checkHeif(heifApi().image_handle_get_thumbnail(primary, id, &thumb),
            "cannot read HEIF thumbnail");
  return HeifHandlePtr(thumb);
}

} // namespace

// libheif decodes whole pictures only (a grid's every tile, however many times it names one
// coded picture). So a thumbnail comes from the file's own thumbnail item when that is large
// enough; a grid whose whole decode would hold more than a reduced decode's budget is reduced
// tile by tile; anything else that costly is refused.
Bitmap decodeHeif(std::span<const std::byte> file, int maxPixelSize, bool thumbnailItem) {
  HeifContextPtr context = openHeif(file);
  HeifHandlePtr handle = heifPrimaryImage(context.get());
  if (thumbnailItem && isThumbnail(maxPixelSize)) {
    if (HeifHandlePtr thumbnail = thumbnailOf(handle.get());
        thumbnail && std::max(heifApi().image_handle_get_width(thumbnail.get()),
                              heifApi().image_handle_get_height(thumbnail.get())) >= maxPixelSize) {
      Bitmap out = decodeHeifHandle(thumbnail.get(), maxPixelSize);
      reduceToFit(out, maxPixelSize);
      return out;
    }
  }
  if (maxPixelSize > 0 && heifDecodeBytes(handle.get()) > decodeBudget(maxPixelSize)) {
    if (std::optional<Bitmap> out = decodeHeifGridThumbnail(file, maxPixelSize))
      return std::move(*out);
  }
  Bitmap out = decodeHeifHandle(handle.get(), maxPixelSize);
  reduceToFit(out, maxPixelSize);
  return out;
}

std::optional<Bitmap> decodeHeifThumbnail(std::span<const std::byte> file) {
  HeifContextPtr context = openHeif(file);
  HeifHandlePtr handle = heifPrimaryImage(context.get());
  HeifHandlePtr thumbnail = thumbnailOf(handle.get());
  if (!thumbnail)
    return std::nullopt;
  return decodeHeifHandle(thumbnail.get(), DecodeCaps::thumbnailSide);
}

HeifHeader readHeifHeader(const std::filesystem::path& path) {
  const ImageFile file(path);
  checkHeifItemCount(
      [&file](std::uint64_t offset, std::byte* into, std::size_t count) {
        return file.readAt(static_cast<std::int64_t>(offset), into, count);
      },
      static_cast<std::uint64_t>(file.size()));
  HeifContextPtr context = newHeifContext();
  FileReader reader{file};
  checkHeif(heifApi().context_read_from_reader(context.get(), &FileReader::calls, &reader, nullptr),
            "cannot read HEIF");
  HeifHandlePtr handle = heifPrimaryImage(context.get());
  return {heifApi().image_handle_get_width(handle.get()),
          heifApi().image_handle_get_height(handle.get()), heifProfile(handle.get())};
}

HeifHeader readHeifHeader(std::span<const std::byte> file) {
  HeifContextPtr context = openHeif(file);
  HeifHandlePtr handle = heifPrimaryImage(context.get());
  return {heifApi().image_handle_get_width(handle.get()),
          heifApi().image_handle_get_height(handle.get()),
          {}};
}

} // namespace imaging
