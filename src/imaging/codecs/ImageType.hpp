#pragma once

// Recognises an image file's format from its first bytes, the way the platform's image reader
// does, so that a file named with the wrong extension still opens with the right decoder and a
// text file named ".jpg" is refused. TIFF-based camera raws share TIFF's signature; they are told
// apart by the file's extension and, failing that, by LibRaw (see the path overload).

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

namespace imaging {

enum class ImageType { Unknown, Jpeg, Png, Tiff, Heif, Gif, WebP, Raw };

// The format told by the leading bytes alone (at least 32 bytes should be given when the file
// has them). TIFF-based raws come back as Tiff; raws with their own signature (CR3, CRW, RAF,
// ORF, RW2, X3F, MRW) come back as Raw.
ImageType detectImageType(std::span<const std::byte> head);

// Reads the first bytes of the file and calls detectImageType; then a Tiff whose extension is a
// camera-raw extension, or which LibRaw recognises as a camera file, becomes Raw. Unreadable files
// give Unknown.
ImageType detectImageType(const std::filesystem::path& path);

// The usual extension of each type, without the dot ("jpg", "png", "tif", "heic", "gif", "webp",
// "dng"); empty for Unknown.
std::string_view preferredExtension(ImageType type);

// Throws the ImagingError for a type no decoder reads: "unsupported image format" for GIF and
// WebP, "not an image" for the rest.
[[noreturn]] void refuseUndecodable(ImageType type);

// True when the lower-cased extension (with or without the leading dot) is one of the 26
// camera-raw extensions.
bool isRawExtension(std::string_view extension);

} // namespace imaging
