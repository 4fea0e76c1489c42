/*
 * Reads the box tree of a HEIF file into a HeifStructure and gathers the bytes of single items
 * from it. There are two separate paths. checkHeifItemCount walks box headers through a read
 * callback and refuses a file whose declared item count is too high, without building anything.
 * readHeifStructure splits the bytes in memory into boxes, lets one function per box type fill the
 * shared structure, and leaves heifItemData to resolve an item's extents later. Both paths report
 * malformed input by throwing through refuseHeifStructure.
 */
#include "imaging/codecs/HeifBoxes.hpp"

#include "imaging/Error.hpp"

#include <algorithm>
#include <optional>

namespace imaging {
namespace {

// Caps on what the boxes of one file can make the reader hold. Real files have a few boxes at
// each level and a few hundred items; a grid has at most 256 × 256 tiles.
constexpr std::size_t maxBoxes = std::size_t{1} << 17;
// Bounds both the counts that boxes declare and the entries created in the item map.
constexpr std::uint64_t maxItems = std::uint64_t{1} << 17;
constexpr std::uint64_t maxExtents = 4096;
// Extents may take no bytes of the file at all (fields of size 0), so all items' together too.
constexpr std::uint64_t maxAllExtents = std::uint64_t{1} << 20;
// Summed over all the reference boxes of a file, not applied to each one.
constexpr std::uint64_t maxReferences = std::uint64_t{1} << 20;

// Reads big-endian numbers and four-character codes, never past its bytes.
class Reader {
public:
  explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  std::size_t position() const { return at_; }
  std::size_t left() const { return bytes_.size() - at_; }
  bool atEnd() const { return at_ == bytes_.size(); }

  // An unsigned number of 0, 1, 2, 4 or 8 bytes (0 bytes reads as 0).
  std::uint64_t number(std::size_t size) {
    // heifBigEndian does not check bounds itself, so this check must come first.
    need(size);
    const std::uint64_t value = heifBigEndian(bytes_, at_, size);
    at_ += size;
    return value;
  }
  std::string code() {
    need(4);
    std::string text(4, ' ');
    for (std::size_t i = 0; i < 4; ++i)
      text[i] = static_cast<char>(std::to_integer<std::uint8_t>(bytes_[at_ + i]));
    at_ += 4;
    return text;
  }
  void skip(std::size_t size) {
    need(size);
    at_ += size;
  }
  std::span<const std::byte> rest() const { return bytes_.subspan(at_); }

private:
  void need(std::size_t size) const {
    // at_ never passes the end, so left() cannot wrap, and comparing against it avoids the
    // overflow that at_ + size could have with a huge size from the file.
    if (size > left())
      refuseHeifStructure("box ends early");
  }

  std::span<const std::byte> bytes_;
  std::size_t at_ = 0;
};

// `whole` includes the box header and `content` starts after it. Both are views into the parsed
// bytes, which must outlive the box.
struct Box {
  std::string type;
  std::span<const std::byte> whole;
  std::span<const std::byte> content;
};

// The boxes that fill `bytes` exactly, each within them.
std::vector<Box> boxesIn(std::span<const std::byte> bytes) {
  std::vector<Box> boxes;
  Reader reader(bytes);
  while (!reader.atEnd()) {
    if (boxes.size() >= maxBoxes)
      refuseHeifStructure("too many boxes");
    const std::size_t start = reader.position();
    std::uint64_t size = reader.number(4);
    std::string type = reader.code();
    std::size_t header = 8;
    // A 32-bit size of 1 means that the real size follows the type as 64 bits; 0 means that the
    // box runs to the end of the enclosing bytes.
    if (size == 1) {
      size = reader.number(8);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - start;
    }
    // A uuid box carries a 16-byte extended type after the normal header, which counts as header
    // here.
    if (type == "uuid") {
      reader.skip(16);
      header += 16;
    }
    // The size includes the header. Requiring at least that much keeps the subtraction below from
    // wrapping and makes each round of the loop move forward.
    if (size < header || size > bytes.size() - start)
      refuseHeifStructure("box size out of bounds");
    boxes.push_back({std::move(type), bytes.subspan(start, size),
                     bytes.subspan(start + header, size - header)});
    // The reader stands just after the header, so this skips the content. A box at 24 with size 32
    // leaves it at 32; skipping 32 − 8 = 24 more reaches the next box at 56.
    reader.skip(size - (reader.position() - start));
  }
  return boxes;
}

// Gives the first match, or null. The pointer leads into `boxes` and is valid as long as that
// vector is left unchanged.
const Box* find(const std::vector<Box>& boxes, const char* type) {
  for (const Box& box : boxes)
    if (box.type == type)
      return &box;
  return nullptr;
}

struct FullBox {
  int version;
  std::uint32_t flags;
};

// The version is the top byte and the flags are the other three: 0x02000001 gives version 2, flags
// 1.
FullBox fullBoxHeader(Reader& reader) {
  const auto word = static_cast<std::uint32_t>(reader.number(4));
  return {static_cast<int>(word >> 24), word & 0xFFFFFF};
}

// Finds or creates the entry for `id`, so item info, locations and associations can each add their
// part to the same item, whichever names it first.
HeifItem& newItem(HeifStructure& structure, std::uint64_t id) {
  if (structure.items.size() >= maxItems)
    refuseHeifStructure("too many items");
  return structure.items[static_cast<std::uint32_t>(id)];
}

void readPrimary(HeifStructure& structure, const Box& pitm) {
  Reader reader(pitm.content);
  const FullBox header = fullBoxHeader(reader);
  // The item is not looked up here; HeifStructure::item refuses an id that has no entry.
  structure.primary = static_cast<std::uint32_t>(reader.number(header.version == 0 ? 2 : 4));
}

void readItemInfo(HeifStructure& structure, const Box& iinf) {
  Reader reader(iinf.content);
  const FullBox header = fullBoxHeader(reader);
  const std::uint64_t count = reader.number(header.version == 0 ? 2 : 4);
  // The declared count serves only as a cap. The entries read below are the boxes that fill the
  // rest of the content.
  if (count > maxItems)
    refuseHeifStructure("too many items");
  for (const Box& infe : boxesIn(reader.rest())) {
    if (infe.type != "infe")
      continue;
    Reader entry(infe.content);
    const FullBox entryHeader = fullBoxHeader(entry);
    if (entryHeader.version < 2)
      continue; // no item type: nothing this reader uses
    const std::uint64_t id = entry.number(entryHeader.version == 2 ? 2 : 4);
    entry.skip(2); // protection index
    std::string type = entry.code();
    HeifItem& item = newItem(structure, id);
    // code() gives four characters each time, so an empty type can only mean that the item has not
    // been described yet.
    if (!item.type.empty())
      refuseHeifStructure("item described twice");
    item.type = std::move(type);
  }
}

void readLocations(HeifStructure& structure, const Box& iloc) {
  Reader reader(iloc.content);
  const FullBox header = fullBoxHeader(reader);
  if (header.version > 2)
    refuseHeifStructure("unknown item location version");
  const std::uint64_t sizes = reader.number(2);
  // Four bits for each field width, in bytes: 0x4480 means offsets of 4, lengths of 4, a base
  // offset of 8 and no index. Version 0 has no index field, so its low bits are ignored.
  const std::size_t offsetSize = sizes >> 12 & 15, lengthSize = sizes >> 8 & 15,
                    baseSize = sizes >> 4 & 15, indexSize = header.version > 0 ? sizes & 15 : 0;
  // A width of 0 means that the field is absent; number(0) then reads it as 0 without moving on.
  for (const std::size_t size : {offsetSize, lengthSize, baseSize, indexSize})
    if (size != 0 && size != 4 && size != 8)
      refuseHeifStructure("bad item location field size");
  const std::uint64_t count = reader.number(header.version < 2 ? 2 : 4);
  if (count > maxItems)
    refuseHeifStructure("too many items");
  std::uint64_t allExtents = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    HeifItem& item = newItem(structure, reader.number(header.version < 2 ? 2 : 4));
    if (item.located)
      refuseHeifStructure("item located twice");
    item.located = true;
    // Only the low four bits hold the method. heifItemData takes 0 as offsets into the file and 1
    // as offsets into the idat content.
    if (header.version > 0)
      item.constructionMethod = static_cast<int>(reader.number(2) & 15);
    // A data reference index of 0 stands for this same file.
    if (reader.number(2) != 0)
      refuseHeifStructure("item data in another file");
    item.baseOffset = reader.number(baseSize);
    const std::uint64_t extents = reader.number(2);
    allExtents += extents;
    // Checked before the extents are read, so an item over the limit adds none to the list.
    if (extents > maxExtents || allExtents > maxAllExtents)
      refuseHeifStructure("too many extents");
    for (std::uint64_t e = 0; e < extents; ++e) {
      reader.skip(indexSize);
      const std::uint64_t offset = reader.number(offsetSize);
      // The offset is read into a local first because it precedes the length in the file.
      item.extents.push_back({offset, reader.number(lengthSize)});
    }
  }
}

void readReferences(HeifStructure& structure, const Box& iref) {
  Reader reader(iref.content);
  const FullBox header = fullBoxHeader(reader);
  const std::size_t idSize = header.version == 0 ? 2 : 4;
  std::uint64_t total = 0;
  for (const Box& reference : boxesIn(reader.rest())) {
    Reader entry(reference.content);
    const auto from = static_cast<std::uint32_t>(entry.number(idSize));
    const std::uint64_t count = entry.number(2);
    // The total is checked before the ids are stored, so many boxes of moderate size cannot add up
    // past the cap.
    total += count;
    if (total > maxReferences)
      refuseHeifStructure("too many references");
    // Boxes with the same type and source item share one list, and their targets are appended in
    // file order.
    auto& to = structure.references[{reference.type, from}];
    for (std::uint64_t i = 0; i < count; ++i)
      to.push_back(static_cast<std::uint32_t>(entry.number(idSize)));
  }
}

void readAssociations(HeifStructure& structure, const Box& ipma) {
  Reader reader(ipma.content);
  const FullBox header = fullBoxHeader(reader);
  const std::uint64_t count = reader.number(4);
  if (count > maxItems)
    refuseHeifStructure("too many items");
  const bool wide = (header.flags & 1) != 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    HeifItem& item = newItem(structure, reader.number(header.version < 1 ? 2 : 4));
    const std::uint64_t associations = reader.number(1);
    for (std::uint64_t a = 0; a < associations; ++a) {
      // The top bit is the "essential" flag and is dropped; the rest is an index counted from 1.
      // In the narrow form 0x83 becomes 3 and is stored as 2.
      const std::uint64_t index = reader.number(wide ? 2 : 1) & (wide ? 0x7FFF : 0x7F);
      // Index 0 means that no property is associated.
      if (index == 0)
        continue;
      // This needs the property list to be complete already, which is why readProperties fills it
      // before it reads any association. HeifStructure::property then indexes without a further
      // check.
      if (index > structure.properties.size())
        refuseHeifStructure("property index out of range");
      item.properties.push_back(static_cast<int>(index - 1));
    }
  }
}

void readProperties(HeifStructure& structure, const Box& iprp) {
  const std::vector<Box> boxes = boxesIn(iprp.content);
  const Box* ipco = find(boxes, "ipco");
  if (ipco == nullptr)
    refuseHeifStructure("no item properties");
  // Every box is kept, even of an unknown type, because associations refer to properties by
  // position and a dropped one would shift those after it.
  for (Box& property : boxesIn(ipco->content))
    structure.properties.push_back({std::move(property.type), property.whole, property.content});
  // There may be several association boxes, so all are read rather than the first that find would
  // give.
  for (const Box& box : boxes)
    if (box.type == "ipma")
      readAssociations(structure, box);
}

// How many boxes the item count check walks at the top level and inside the meta box before it
// gives up: real files have a handful at each.
constexpr int maxWalkedBoxes = 1024;

// A box header read through a HeifByteReader.
struct BoxHead {
  std::string type;
  std::uint64_t content = 0; // offset of the content in the file
  // One past the box's last byte, hence also where the next box starts.
  std::uint64_t end = 0;
};

// Reads up to 16 bytes at `at`; throws when fewer than `need` are there before `end`.
std::vector<std::byte> readSome(const HeifByteReader& read, std::uint64_t at, std::uint64_t end,
                                std::size_t need) {
  // Sixteen bytes cover a header with a 64-bit size: 4 for the size, 4 for the type, 8 for the
  // large size. Callers keep `at` within `end`, so the subtraction cannot wrap.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(16, end - at));
  std::vector<std::byte> bytes(want);
  if (want < need || read(at, bytes.data(), want) < need)
    refuseHeifStructure("box ends early");
  return bytes;
}

// The header of the box at `at`, which must lie within `end`.
BoxHead boxHeadAt(const HeifByteReader& read, std::uint64_t at, std::uint64_t end) {
  const std::vector<std::byte> bytes = readSome(read, at, end, 8);
  std::uint64_t size = heifBigEndian(bytes, 0, 4);
  BoxHead head;
  for (std::size_t i = 4; i < 8; ++i)
    head.type += static_cast<char>(std::to_integer<std::uint8_t>(bytes[i]));
  std::uint64_t header = 8;
  if (size == 1) {
    if (bytes.size() < 16)
      refuseHeifStructure("box ends early");
    size = heifBigEndian(bytes, 8, 8);
    header = 16;
  } else if (size == 0) {
    size = end - at;
  }
  // The extended type is counted but not read, since only the start of the content matters here.
  if (head.type == "uuid")
    header += 16;
  // Comparing with end - at avoids overflow in at + size. The minimum of one header makes findBox
  // advance at each step.
  if (size < header || size > end - at)
    refuseHeifStructure("box size out of bounds");
  head.content = at + header;
  head.end = at + size;
  return head;
}

// The first box of `type` between `at` and `end`, if any within the boxes walked.
std::optional<BoxHead> findBox(const HeifByteReader& read, std::uint64_t at, std::uint64_t end,
                               const char* type) {
  // Fewer than 8 bytes left cannot hold a header and end the walk quietly, whereas boxesIn refuses
  // such a remainder.
  for (int walked = 0; at + 8 <= end; ++walked) {
    if (walked == maxWalkedBoxes)
      refuseHeifStructure("too many boxes");
    BoxHead head = boxHeadAt(read, at, end);
    if (head.type == type)
      return head;
    at = head.end;
  }
  return std::nullopt;
}

// The count a full box declares after its version and flags and `skip` more bytes: 2 bytes
// below version `wideFrom`, else 4.
std::uint64_t declaredCount(const HeifByteReader& read, const BoxHead& box, std::size_t skip,
                            int wideFrom) {
  // Asks for enough to hold the 2-byte count; the 4-byte form is checked again once the version is
  // known. For an item location box of version 2, `skip` is 2 and the count occupies bytes 6 to 9
  // of the content.
  const std::vector<std::byte> bytes = readSome(read, box.content, box.end, 4 + skip + 2);
  const int version = std::to_integer<int>(bytes[0]);
  const std::size_t size = version < wideFrom ? 2 : 4;
  if (bytes.size() < 4 + skip + size)
    refuseHeifStructure("box ends early");
  return heifBigEndian(bytes, 4 + skip, size);
}

} // namespace

void checkHeifItemCount(const HeifByteReader& read, std::uint64_t size) {
  const std::optional<BoxHead> meta = findBox(read, 0, size, "meta");
  // Without a meta box there is no count to judge, so the file passes here; readHeifStructure
  // refuses it instead.
  if (!meta || meta->end - meta->content < 4)
    return;
  const std::uint64_t children = meta->content + 4; // after its version and flags
  std::uint64_t items = 0;
  if (const std::optional<BoxHead> iinf = findBox(read, children, meta->end, "iinf"))
    items = declaredCount(read, *iinf, 0, 1);
  // The item location box's count follows its four field sizes (two bytes).
  if (const std::optional<BoxHead> iloc = findBox(read, children, meta->end, "iloc"))
    items = std::max(items, declaredCount(read, *iloc, 2, 2));
  // Items may be declared in either box, so the larger of the two counts is the one held to the
  // limit.
  if (items > maxHeifFileItems)
    refuseHeifStructure("too many items");
}

// Wraps bytes in memory as a reader callback, so both overloads run the same walk.
void checkHeifItemCount(std::span<const std::byte> file) {
  checkHeifItemCount(
      [file](std::uint64_t offset, std::byte* into, std::size_t count) -> std::size_t {
        // An offset at or past the end reads nothing; this also keeps the subtraction below from
        // wrapping.
        if (offset >= file.size())
          return 0;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, file.size() - offset));
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
        return n;
      },
      file.size());
}

// The caller must ensure that the bytes exist and that `size` is at most 8, beyond which the
// leading bytes would be shifted out. Bytes 01 02 give 258; size 0 gives 0.
std::uint64_t heifBigEndian(std::span<const std::byte> bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value = value << 8 | std::to_integer<std::uint8_t>(bytes[at + i]);
  return value;
}

// Always throws, so callers go on after a failed check as if the condition held, such as using a
// pointer just tested for null.
void refuseHeifStructure(const char* what) {
  throw ImagingError(std::string("cannot read HEIF: ") + what);
}

const HeifItem& HeifStructure::item(std::uint32_t id) const {
  const auto found = items.find(id);
  if (found == items.end())
    refuseHeifStructure("missing item");
  return found->second;
}

const std::vector<std::uint32_t>& HeifStructure::referenced(const std::string& type,
                                                            std::uint32_t from) const {
  // Static, so that the reference returned for an absent entry stays valid after the call.
  static const std::vector<std::uint32_t> none;
  const auto found = references.find({type, from});
  return found == references.end() ? none : found->second;
}

// Gives the first match in the item's association order, or null when it has none of that type.
const HeifProperty* HeifStructure::property(const HeifItem& item, const std::string& type) const {
  for (const int index : item.properties)
    if (properties[static_cast<std::size_t>(index)].type == type)
      return &properties[static_cast<std::size_t>(index)];
  return nullptr;
}

HeifStructure readHeifStructure(std::span<const std::byte> file) {
  const std::vector<Box> top = boxesIn(file);
  if (top.empty() || top.front().type != "ftyp")
    refuseHeifStructure("no file type box");
  const Box* meta = find(top, "meta");
  if (meta == nullptr)
    refuseHeifStructure("no meta box");
  Reader metaReader(meta->content);
  // Read only to move past the version and flags; the child boxes start after them.
  fullBoxHeader(metaReader);
  const std::vector<Box> inMeta = boxesIn(metaReader.rest());
  HeifStructure structure;
  const Box* pitm = find(inMeta, "pitm");
  const Box* iinf = find(inMeta, "iinf");
  const Box* iloc = find(inMeta, "iloc");
  const Box* iprp = find(inMeta, "iprp");
  if (pitm == nullptr || iinf == nullptr || iloc == nullptr || iprp == nullptr)
    refuseHeifStructure("incomplete meta box");
  readPrimary(structure, *pitm);
  readItemInfo(structure, *iinf);
  readProperties(structure, *iprp);
  readLocations(structure, *iloc);
  if (const Box* iref = find(inMeta, "iref"))
    readReferences(structure, *iref);
  // Optional, as only items with construction method 1 take their data from it.
  if (const Box* idat = find(inMeta, "idat"))
    structure.idat = idat->content;
  return structure;
}

// Joins the item's extents in listed order into one buffer of at most `maxBytes`.
std::vector<std::byte> heifItemData(const HeifStructure& structure, std::span<const std::byte> file,
                                    const HeifItem& item, std::uint64_t maxBytes) {
  if (!item.located || item.extents.empty())
    refuseHeifStructure("item without data");
  if (item.constructionMethod > 1)
    refuseHeifStructure("unsupported item construction");
  const std::span<const std::byte> source = item.constructionMethod == 0 ? file : structure.idat;
  std::vector<std::byte> data;
  for (const HeifExtent& extent : item.extents) {
    const std::uint64_t offset = item.baseOffset + extent.offset;
    // The sum is unsigned and may wrap: a base of 2⁶⁴ − 8 plus an offset of 16 gives 8, which is
    // less than the base and so is caught.
    if (offset < item.baseOffset || offset > source.size())
      refuseHeifStructure("item data out of bounds");
    // A length of 0 means everything from the offset to the end of the source.
    const std::uint64_t length = extent.length == 0 ? source.size() - offset : extent.length;
    if (length > source.size() - offset)
      refuseHeifStructure("item data out of bounds");
    // data.size() starts at 0 and this check keeps it within `maxBytes`, so the subtraction cannot
    // wrap.
    if (length > maxBytes - data.size())
      refuseHeifStructure("item data too large");
    const auto from = source.begin() + static_cast<std::ptrdiff_t>(offset);
    data.insert(data.end(), from, from + static_cast<std::ptrdiff_t>(length));
  }
  return data;
}

} // namespace imaging
