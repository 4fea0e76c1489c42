#pragma once

// The item structure of a HEIF file, read from its boxes with strict bounds: the primary item,
// each item's type, location and associated properties, the references between items and the
// meta box's own data. The reader walks a fixed set of boxes (ftyp, then meta with hdlr, pitm,
// iinf, iloc, iref, iprp/ipco/ipma and idat); every size is checked against its enclosing box
// and every count against a cap, so a damaged or hostile file gives an ImagingError.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace imaging {

struct HeifExtent {
  std::uint64_t offset = 0;
  std::uint64_t length = 0; // 0: up to the end of the source
};

struct HeifItem {
  std::string type; // four characters: "hvc1", "grid", …
  bool located = false;
  int constructionMethod = 0; // 0: file offsets, 1: the meta box's idat
  std::uint64_t baseOffset = 0;
  std::vector<HeifExtent> extents;
  std::vector<int> properties; // indexes into HeifStructure::properties, in association order
};

struct HeifProperty {
  std::string type;
  std::span<const std::byte> box;     // the whole box, header included
  std::span<const std::byte> content; // after the header (a full box's version and flags included)
};

struct HeifStructure {
  std::uint32_t primary = 0;
  std::map<std::uint32_t, HeifItem> items;
  std::vector<HeifProperty> properties;
  // (reference type, from item) → the items referenced, in order.
  std::map<std::pair<std::string, std::uint32_t>, std::vector<std::uint32_t>> references;
  std::span<const std::byte> idat;

  // The item with this id; throws ImagingError when there is none.
  const HeifItem& item(std::uint32_t id) const;
  // The items `from` references with this type (empty when none).
  const std::vector<std::uint32_t>& referenced(const std::string& type, std::uint32_t from) const;
  // The first property of this type associated with the item, or nullptr.
  const HeifProperty* property(const HeifItem& item, const std::string& type) const;
};

// Reads the structure; the spans point into `file`.
HeifStructure readHeifStructure(std::span<const std::byte> file);

// The item's bytes, its extents joined. Throws ImagingError when they lie outside the file or
// the idat, or add up to more than `maxBytes`.
std::vector<std::byte> heifItemData(const HeifStructure& structure, std::span<const std::byte> file,
                                    const HeifItem& item, std::uint64_t maxBytes);

// The unsigned big-endian number of `size` bytes (at most 8) at `at`; the caller has checked that
// they lie inside `bytes`.
std::uint64_t heifBigEndian(std::span<const std::byte> bytes, std::size_t at, std::size_t size);

// The most items a file may hold: libheif's parsing of a file's boxes takes time that grows with
// the square of its item count (0.1 s for a thousand items, 20 s for twenty thousand), before any
// check of ours. Cameras write a few hundred at most: a 48-megapixel photo in 512-pixel tiles is
// 192 tile items beside its gain map's, thumbnail, metadata and depth items; even 200 megapixels
// in 512-pixel tiles is 763.
inline constexpr std::uint64_t maxHeifFileItems = 1024;

// Reads up to `count` bytes at `offset` of a file into `into`; returns how many it read (fewer at
// the end of the file).
using HeifByteReader =
    std::function<std::size_t(std::uint64_t offset, std::byte* into, std::size_t count)>;

// Refuses a file whose meta box declares more than maxHeifFileItems items in its item
// information or item location box, with the reader's error "too many items". Reads only the box
// headers on the way to the two counts, so it costs next to nothing; meant to run before libheif
// is given the file. A file without those boxes passes, for libheif to refuse.
void checkHeifItemCount(const HeifByteReader& read, std::uint64_t size);
void checkHeifItemCount(std::span<const std::byte> file);

// Throws the reader's error for a damaged structure.
[[noreturn]] void refuseHeifStructure(const char* what);

} // namespace imaging
