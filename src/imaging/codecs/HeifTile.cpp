#include "imaging/codecs/HeifTile.hpp"

#include "imaging/codecs/HeifLibrary.hpp"

#include <vector>

namespace imaging {
namespace {

// Coded data of one tile; a tile's data is a small fraction of its decoded size.
constexpr std::uint64_t maxTileBytes = std::uint64_t{64} << 20;

void putBig(std::string& out, std::uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i)
    out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string box(const char* type, const std::string& content) {
  std::string out;
  putBig(out, 8 + content.size(), 4);
  return out + type + content;
}

std::string fullBox(const char* type, const std::string& content) {
  return box(type, std::string(4, '\0') + content);
}

std::string text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whether a colr property holds an nclx description (else an ICC profile).
bool isNclx(const HeifProperty& colr) {
  return colr.content.size() >= 4 && text(colr.content.first(4)) == "nclx";
}

// The colr properties to decode the tile with: of each kind, the grid's if it has one, else the
// tile's.
std::vector<const HeifProperty*> colours(const HeifStructure& structure, const HeifItem& tile,
                                         const HeifItem& grid) {
  std::vector<const HeifProperty*> chosen;
  for (const bool nclx : {true, false}) {
    const HeifProperty* found = nullptr;
    for (const HeifItem* item : {&grid, &tile}) {
      for (const int index : item->properties) {
        const HeifProperty& property = structure.properties[static_cast<std::size_t>(index)];
        if (property.type == "colr" && isNclx(property) == nclx) {
          found = &property;
          break;
        }
      }
      if (found != nullptr)
        break;
    }
    if (found != nullptr)
      chosen.push_back(found);
  }
  return chosen;
}

// ftyp, a meta box describing item 1 as an HEVC picture with `properties`, and mdat with `data`.
std::string wrapped(const std::vector<const HeifProperty*>& properties,
                    const std::vector<std::byte>& data) {
  std::string propertyBoxes;
  std::string associations;
  putBig(associations, 1, 4); // one item
  putBig(associations, 1, 2); // item 1
  putBig(associations, properties.size(), 1);
  for (std::size_t i = 0; i < properties.size(); ++i) {
    propertyBoxes += text(properties[i]->box);
    putBig(associations, 0x80 | (i + 1), 1); // essential, 1-based index
  }
  std::string itemInfo;
  putBig(itemInfo, 1, 2);
  std::string entry;
  putBig(entry, 0x02000000, 4); // version 2
  putBig(entry, 1, 2);
  putBig(entry, 0, 2);
  entry += "hvc1";
  entry += '\0';
  itemInfo += box("infe", entry);
  const std::string head = fullBox("hdlr", std::string(4, '\0') + "pict" + std::string(13, '\0')) +
                           fullBox("pitm", std::string("\0\1", 2)) + fullBox("iinf", itemInfo) +
                           box("iprp", box("ipco", propertyBoxes) + fullBox("ipma", associations));
  const std::string fileType = box("ftyp", std::string("heic\0\0\0\0mif1heic", 16));
  // The location box has a fixed size, so the data's offset is known before it is written.
  constexpr std::size_t locationSize = 12 + 2 + 2 + 2 + 2 + 2 + 4 + 4;
  const std::size_t metaSize = 12 + head.size() + locationSize;
  std::string location;
  putBig(location, 0x4400, 2); // 4-byte offsets and lengths, no base offset
  putBig(location, 1, 2);
  putBig(location, 1, 2);
  putBig(location, 0, 2);
  putBig(location, 1, 2);
  putBig(location, fileType.size() + metaSize + 8, 4);
  putBig(location, data.size(), 4);
  return fileType + fullBox("meta", head + fullBox("iloc", location)) + box("mdat", text(data));
}

} // namespace

Bitmap decodeHeifTile(const HeifStructure& structure, std::span<const std::byte> file,
                      std::uint32_t tileId, std::uint32_t gridId, int maxPixelSize) {
  const HeifItem& tile = structure.item(tileId);
  const HeifProperty* configuration = structure.property(tile, "hvcC");
  const HeifProperty* size = structure.property(tile, "ispe");
  if (configuration == nullptr || size == nullptr)
    refuseHeifStructure("grid tile without decoder configuration");
  std::vector<const HeifProperty*> properties{configuration, size};
  for (const HeifProperty* colr : colours(structure, tile, structure.item(gridId)))
    properties.push_back(colr);
  const std::string bytes = wrapped(properties, heifItemData(structure, file, tile, maxTileBytes));
  const HeifContextPtr context =
      openHeif(std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
  const HeifHandlePtr handle = heifPrimaryImage(context.get());
  return decodeHeifHandle(handle.get(), maxPixelSize);
}

std::string heifTileIdentity(const HeifStructure& structure, std::uint32_t tileId) {
  const HeifItem& tile = structure.item(tileId);
  std::string identity;
  putBig(identity, static_cast<std::uint64_t>(tile.constructionMethod), 1);
  putBig(identity, tile.baseOffset, 8);
  for (const HeifExtent& extent : tile.extents) {
    putBig(identity, extent.offset, 8);
    putBig(identity, extent.length, 8);
  }
  identity += '|';
  for (const int index : tile.properties)
    putBig(identity, static_cast<std::uint64_t>(index), 4);
  return identity;
}

} // namespace imaging
