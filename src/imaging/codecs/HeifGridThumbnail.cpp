#include "imaging/codecs/HeifGridThumbnail.hpp"

#include "imaging/Error.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/HeifBoxes.hpp"
#include "imaging/codecs/HeifGrid.hpp"
#include "imaging/codecs/HeifTile.hpp"
#include "imaging/codecs/HeifTileCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace imaging {
namespace {

// A grid descriptor counts rows and columns in one byte each.
constexpr std::size_t maxPlacements = 256 * 256;

// Whether an auxiliary alpha image belongs to the item.
bool hasAlpha(const HeifStructure& structure, std::uint32_t item) {
  for (const auto& [key, to] : structure.references) {
    if (key.first != "auxl" || std::find(to.begin(), to.end(), item) == to.end())
      continue;
    const auto auxiliary = structure.items.find(key.second);
    if (auxiliary == structure.items.end())
      continue;
    const HeifProperty* type = structure.property(auxiliary->second, "auxC");
    const std::string_view urn(reinterpret_cast<const char*>(type ? type->content.data() : nullptr),
                               type ? type->content.size() : 0);
    if (urn.find("alpha") != std::string_view::npos)
      return true;
  }
  return false;
}

std::vector<const HeifProperty*> transformsOf(const HeifStructure& structure,
                                              const HeifItem& item) {
  std::vector<const HeifProperty*> out;
  for (const int index : item.properties) {
    const HeifProperty& property = structure.properties[static_cast<std::size_t>(index)];
    if (property.type == "clap" || property.type == "irot" || property.type == "imir")
      out.push_back(&property);
  }
  return out;
}

struct Area {
  int x, y, width, height;
};

// The clean aperture of a width × height picture: a size and a centre offset, as fractions,
// rounded to whole pixels the way libheif crops.
Area cleanAperture(const HeifProperty& clap, int width, int height) {
  if (clap.content.size() < 32)
    refuseHeifStructure("clean aperture ends early");
  double values[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const std::int64_t numerator = static_cast<std::int32_t>(heifBigEndian(clap.content, i * 8, 4));
    const std::int64_t denominator =
        static_cast<std::int32_t>(heifBigEndian(clap.content, i * 8 + 4, 4));
    if (denominator == 0)
      refuseHeifStructure("bad clean aperture");
    values[i] = static_cast<double>(numerator) / static_cast<double>(denominator);
  }
  const auto span = [](double size, double offset, int length, int& from, int& count) {
    const double centre = offset + (length - 1) / 2.0;
    const double first = std::max(0.0, std::floor(centre - (size - 1) / 2.0));
    const double last = std::min(length - 1.0, std::floor(centre + (size - 1) / 2.0));
    if (!(first <= last))
      refuseHeifStructure("bad clean aperture");
    from = static_cast<int>(first);
    count = static_cast<int>(last - first) + 1;
  };
  Area area{};
  span(values[0], values[2], width, area.x, area.width);
  span(values[1], values[3], height, area.y, area.height);
  return area;
}

// The EXIF orientation that performs an irot (counter-clockwise quarter turns) or an imir, read
// as libheif reads it: 0 swaps top and bottom, 1 left and right.
int orientationOf(const HeifProperty& transform) {
  if (transform.content.empty())
    refuseHeifStructure("transformation ends early");
  const int value = std::to_integer<int>(transform.content[0]);
  if (transform.type == "imir")
    return (value & 1) == 0 ? 4 : 2;
  static constexpr int turns[4] = {1, 8, 3, 6};
  return turns[value & 3];
}

Bitmap crop(const Bitmap& in, const Area& area) {
  Bitmap out;
  out.width = area.width;
  out.height = area.height;
  out.format = in.format;
  out.encoding = in.encoding;
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
  const std::size_t pixel = in.rowBytes() / static_cast<std::size_t>(in.width);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.row(y), in.row(area.y + y) + static_cast<std::size_t>(area.x) * pixel,
                out.rowBytes());
  return out;
}

// The picture's clean aperture mapped onto a canvas of it: whole cells, at least one.
Area onCanvas(const Area& area, int pictureWidth, int pictureHeight, const Bitmap& canvas) {
  const auto scale = [](int from, int count, int length, int cells, int& first, int& size) {
    first = static_cast<int>(std::int64_t{from} * cells / length);
    const auto end = static_cast<int>((std::int64_t{from + count} * cells + length - 1) / length);
    size = std::max(1, std::min(end, cells) - first);
    first = std::min(first, cells - size);
  };
  Area out{};
  scale(area.x, area.width, pictureWidth, canvas.width, out.x, out.width);
  scale(area.y, area.height, pictureHeight, canvas.height, out.y, out.height);
  return out;
}

// Applies the transformations in order to the canvas of a width × height picture; width and
// height become the shown picture's. Without a canvas, only the size is worked out.
void transform(const std::vector<const HeifProperty*>& transforms, int& width, int& height,
               Bitmap* canvas) {
  for (const HeifProperty* step : transforms) {
    if (step->type == "clap") {
      const Area area = cleanAperture(*step, width, height);
      if (canvas != nullptr)
        *canvas = crop(*canvas, onCanvas(area, width, height, *canvas));
      width = area.width;
      height = area.height;
      continue;
    }
    const int orientation = orientationOf(*step);
    orientedSize(orientation, width, height);
    if (canvas != nullptr)
      *canvas = applyOrientation(std::move(*canvas), orientation);
  }
}

// The placements of one coded tile.
using TileGroup = std::vector<const HeifTilePlacement*>;

// The placements within the picture, grouped by the coded tile they show (each group in order of
// first use).
std::vector<TileGroup> byTile(const HeifStructure& structure, const HeifGridLayout& layout) {
  std::vector<TileGroup> groups;
  std::unordered_map<std::string, std::size_t> index;
  for (const HeifTilePlacement& placement : layout.tiles) {
    if (placement.x >= layout.width || placement.y >= layout.height)
      continue;
    const auto [at, added] =
        index.try_emplace(heifTileIdentity(structure, placement.item), groups.size());
    if (added)
      groups.emplace_back();
    groups[at->second].push_back(&placement);
  }
  return groups;
}

// Every decode costs at least as much as one of this many pixels: opening a picture and starting
// the HEVC decoder, so that thousands of tiny distinct tiles cannot cost more than the cap allows.
constexpr std::int64_t decodePixelsAtLeast = 256 * 256;

// Refuses decode work beyond a whole decode's pixel cap, or a canvas and tile beyond the budget.
void checkWork(const std::vector<TileGroup>& groups, std::int64_t canvasBytes, int maxPixelSize) {
  std::int64_t pixels = 0;
  std::int64_t largest = 0;
  for (const TileGroup& group : groups) {
    const std::int64_t tile = std::int64_t{group.front()->width} * group.front()->height;
    pixels += std::max(tile, decodePixelsAtLeast);
    largest = std::max(largest, tile);
  }
  // A decoded tile holds at most 16 bytes a pixel (libheif's planes and our copy at 16 bits).
  if (pixels > decodeCaps().maxPixels || canvasBytes + largest * 16 > decodeBudget(maxPixelSize))
    refuseDecodeCost(maxPixelSize, "HEIF");
}

// Whether every tile the grid references is a coded HEVC picture. Tiles of other codings are
// left to the whole decode; references to missing items or to grids are damage the grid reader
// reports.
bool tilesInHevc(const HeifStructure& structure, std::uint32_t grid) {
  for (const std::uint32_t id : structure.referenced("dimg", grid)) {
    const auto tile = structure.items.find(id);
    if (tile != structure.items.end() && tile->second.type != "hvc1" && tile->second.type != "grid")
      return false;
  }
  return true;
}

// Decodes each group's tile once and adds it to the canvas wherever the grid places it; whether
// any tile was deeper than 8 bits.
bool placeTiles(const HeifStructure& structure, std::span<const std::byte> file,
                const HeifGridLayout& layout, const std::vector<TileGroup>& groups,
                int maxPixelSize, HeifTileCanvas& canvas) {
  bool deep = false;
  for (const TileGroup& group : groups) {
    const Bitmap tile =
        decodeHeifTile(structure, file, group.front()->item, structure.primary, maxPixelSize);
    deep = deep || tile.format == SampleFormat::U16;
    // One sum per cut-off size: inner tiles, and those cut at the right or bottom edge.
    std::map<std::pair<int, int>, HeifTileBlocks> sums;
    for (const HeifTilePlacement* placement : group) {
      const int cutWidth = static_cast<int>(std::min<std::int64_t>(
          std::min(tile.width, placement->width), layout.width - placement->x));
      const int cutHeight = static_cast<int>(std::min<std::int64_t>(
          std::min(tile.height, placement->height), layout.height - placement->y));
      auto found = sums.find({cutWidth, cutHeight});
      if (found == sums.end())
        found = sums.emplace(std::pair(cutWidth, cutHeight), canvas.sum(tile, cutWidth, cutHeight))
                    .first;
      canvas.add(found->second, placement->x, placement->y);
    }
  }
  return deep;
}

} // namespace

std::optional<Bitmap> decodeHeifGridThumbnail(std::span<const std::byte> file, int maxPixelSize) {
  const HeifStructure structure = readHeifStructure(file);
  const HeifItem& grid = structure.item(structure.primary);
  if (grid.type != "grid" || hasAlpha(structure, structure.primary) ||
      !tilesInHevc(structure, structure.primary))
    return std::nullopt;
  const HeifGridLayout layout = readHeifGrid(structure, file, structure.primary);
  checkDecodeSize(layout.width, layout.height, 1, "HEIF");
  if (layout.tiles.size() > maxPlacements)
    refuseDecodeCost(maxPixelSize, "HEIF");
  const std::vector<const HeifProperty*> transforms = transformsOf(structure, grid);
  int shownWidth = layout.width;
  int shownHeight = layout.height;
  transform(transforms, shownWidth, shownHeight, nullptr);
  int width = shownWidth;
  int height = shownHeight;
  fitWithin(maxPixelSize, width, height);

  // The canvas shows the picture at about twice a thumbnail's size, for the resampling to
  // follow; a larger reduction gains little from that and would cost four times the memory, so
  // its canvas has the output's size. Never more than the whole picture.
  const double oversample = isThumbnail(maxPixelSize) ? 2.0 : 1.0;
  const double scale =
      std::min(1.0, oversample * std::max(width, height) / std::max(shownWidth, shownHeight));
  const int canvasWidth = std::max(1, static_cast<int>(std::lround(layout.width * scale)));
  const int canvasHeight = std::max(1, static_cast<int>(std::lround(layout.height * scale)));
  const std::vector<TileGroup> groups = byTile(structure, layout);
  checkWork(groups, HeifTileCanvas::bytes(canvasWidth, canvasHeight), maxPixelSize);
  HeifTileCanvas canvas(layout.width, layout.height, canvasWidth, canvasHeight);
  const bool deep = placeTiles(structure, file, layout, groups, maxPixelSize, canvas);
  Bitmap out = canvas.bitmap(deep ? SampleFormat::U16 : SampleFormat::U8);
  int pictureWidth = layout.width;
  int pictureHeight = layout.height;
  transform(transforms, pictureWidth, pictureHeight, &out);
  if (out.width != width || out.height != height)
    out = resize(out, width, height);
  return out;
}

} // namespace imaging
