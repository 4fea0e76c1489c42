/*
 * Turns a grid item's descriptor and its tile references into pixel positions, without decoding
 * any picture. The descriptor is parsed and range-checked first, then the number of references is
 * matched against it, and only then are the tiles walked, each taking its size from its own ispe
 * property. Anything inconsistent ends in refuseHeifStructure, which does not return.
 */
#include "imaging/codecs/HeifGrid.hpp"

#include "imaging/Limits.hpp"

namespace imaging {
namespace {

// The grid descriptor: version, flags (bit 0: 32-bit sizes), rows − 1, columns − 1, width, height.
struct GridDescriptor {
  int rows = 0;
  int columns = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

GridDescriptor readDescriptor(std::span<const std::byte> data) {
  if (data.size() < 4 || heifBigEndian(data, 0, 1) != 0)
    refuseHeifStructure("bad grid descriptor");
  // One flag bit sets the width of both size fields, so a descriptor needs 4 + 2 × 2 = 8 bytes or
  // 4 + 2 × 4 = 12.
  const std::size_t fieldSize = (heifBigEndian(data, 1, 1) & 1) != 0 ? 4 : 2;
  if (data.size() < 4 + 2 * fieldSize)
    refuseHeifStructure("grid descriptor ends early");
  return {static_cast<int>(heifBigEndian(data, 2, 1)) + 1,
          static_cast<int>(heifBigEndian(data, 3, 1)) + 1, heifBigEndian(data, 4, fieldSize),
          heifBigEndian(data, 4 + fieldSize, fieldSize)};
}

} // namespace

void heifItemSize(const HeifStructure& structure, const HeifItem& item, int& width, int& height) {
  const HeifProperty* ispe = structure.property(item, "ispe");
  if (ispe == nullptr || ispe->content.size() < 12)
    refuseHeifStructure("image without size");
  // The content starts with the full box's four bytes of version and flags, so the width is at 4
  // and the height at 8.
  const std::uint64_t w = heifBigEndian(ispe->content, 4, 4);
  const std::uint64_t h = heifBigEndian(ispe->content, 8, 4);
  if (w == 0 || h == 0 || w > Limits::maxSide || h > Limits::maxSide)
    refuseHeifStructure("bad image size");
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

HeifGridLayout readHeifGrid(const HeifStructure& structure, std::span<const std::byte> file,
                            std::uint32_t grid) {
  const GridDescriptor descriptor =
      readDescriptor(heifItemData(structure, file, structure.item(grid), 64));
  if (descriptor.width == 0 || descriptor.height == 0 || descriptor.width > Limits::maxSide ||
      descriptor.height > Limits::maxSide)
    refuseHeifStructure("bad grid size");
  const std::vector<std::uint32_t>& tiles = structure.referenced("dimg", grid);
  // The loops below index the references without a bounds check and rely on this match.
  if (tiles.size() != static_cast<std::size_t>(descriptor.rows) * descriptor.columns)
    refuseHeifStructure("grid tile count differs from its rows and columns");
  HeifGridLayout layout{
      static_cast<int>(descriptor.width), static_cast<int>(descriptor.height), {}};
  layout.tiles.reserve(tiles.size());
  std::int64_t y = 0;
  for (int row = 0; row < descriptor.rows; ++row) {
    std::int64_t x = 0;
    int rowHeight = 0;
    for (int column = 0; column < descriptor.columns; ++column) {
      // The count placed so far is the next index: with 3 columns, row 1 starts at tiles[3].
      const std::uint32_t id = tiles[layout.tiles.size()];
      const HeifItem& tile = structure.item(id);
      if (tile.type != "hvc1")
        refuseHeifStructure("grid tile is not a coded picture");
      HeifTilePlacement placement{id, x, y, 0, 0};
      heifItemSize(structure, tile, placement.width, placement.height);
      layout.tiles.push_back(placement);
      x += placement.width;
      rowHeight = placement.height;
    }
    // The step down is the height of the row's last tile.
    y += rowHeight;
  }
  return layout;
}

} // namespace imaging
