#pragma once

// The browsing state of the library: which photos of the catalog are shown (a scope and a set of
// filters), in which order, which of them are selected and which one has the focus. One plain
// value, held by the workspace; views change the filter and order fields and then rebuild it with
// the catalog's whole photo array. The grid shows photos[visible()[i]] at display position i.
// The selection gestures (click, rubber band, select all, keyboard moves) are members too, since
// they keep the same invariants on the same private fields.

#include "ostrel/base/Uuid.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ostrel {

struct Photo;
class Recipe;
class BrowseKeys;
class JsonWriter;
class JsonValue;

// Which part of the catalog is browsed: everything, a source folder with its subfolders (the
// folder "/" stands for everything on the computer's own disks), or one collection.
class Scope {
public:
  enum class Kind { all, source, collection };

  Scope() = default;
  static Scope all() { return Scope(); }
  static Scope source(std::string folder) { return Scope(Kind::source, std::move(folder)); }
  static Scope collection(std::string name) { return Scope(Kind::collection, std::move(name)); }

  Kind kind() const { return kind_; }
  // The folder path of a source scope or the name of a collection scope; empty for `all`.
  const std::string& text() const { return text_; }

  // The sidebar and toolbar title: "全部照片", "本机" for the folder "/", the folder's last
  // component, or the collection's name.
  std::string title() const;
  bool includes(const Photo& photo) const;

  bool operator==(const Scope&) const = default;

private:
  Scope(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_ = Kind::all;
  std::string text_;
};

enum class PhotoFlagFilter { all, picked, rejected, unflagged };
enum class PhotoFormatFilter { all, raw, nonRaw };
enum class PhotoAdjustmentFilter { all, edited, unedited };

// The sort keys of the grid. The raw values are the sort menu's titles and what the desk
// preferences file stores.
enum class PhotoOrder { added, captured, name, rating, modified, size };

// The cases in declaration order, which is the order the menus and the filter panel list them.
inline constexpr std::array allPhotoFlagFilters{PhotoFlagFilter::all, PhotoFlagFilter::picked,
                                                PhotoFlagFilter::rejected,
                                                PhotoFlagFilter::unflagged};
inline constexpr std::array allPhotoFormatFilters{PhotoFormatFilter::all, PhotoFormatFilter::raw,
                                                  PhotoFormatFilter::nonRaw};
inline constexpr std::array allPhotoAdjustmentFilters{
    PhotoAdjustmentFilter::all, PhotoAdjustmentFilter::edited, PhotoAdjustmentFilter::unedited};
inline constexpr std::array allPhotoOrders{PhotoOrder::added,    PhotoOrder::captured,
                                           PhotoOrder::name,     PhotoOrder::rating,
                                           PhotoOrder::modified, PhotoOrder::size};

std::string_view rawValue(PhotoOrder order);
// The order whose raw value is exactly `raw`, or nothing.
std::optional<PhotoOrder> photoOrder(std::string_view raw);

// The JSON form of an order is its raw value; any other text fails to read.
void write(JsonWriter& out, PhotoOrder order);
void read(JsonValue in, PhotoOrder& order);

bool includes(PhotoFormatFilter filter, const Photo& photo);
bool includes(PhotoAdjustmentFilter filter, const Recipe& recipe);

// Maps the colour names red, yellow, green, blue and purple (in any letter case) and their Chinese
// names to the stored label texts "Red", "Yellow", "Green", "Blue", "Purple"; any other text,
// including one with surrounding spaces, comes back unchanged.
std::string normalizedColorLabel(std::string_view text);

class Selection {
public:
  Selection();

  // Scope, filters and order: set freely, then rebuild.
  Scope scope;
  int minimum = 0;
  std::string query;
  PhotoFlagFilter flag = PhotoFlagFilter::all;
  PhotoFormatFilter format = PhotoFormatFilter::all;
  PhotoAdjustmentFilter adjustment = PhotoAdjustmentFilter::all;
  // Colour label, in any form that normalizedColorLabel maps.
  std::optional<std::string> color;
  // Exact camera and lens texts; an empty text keeps the photos without one.
  std::optional<std::string> camera;
  std::optional<std::string> lens;
  // Empty (no capture time), or the first 4, 7 or 10 bytes of a capture time.
  std::optional<std::string> captureDate;
  PhotoOrder order = PhotoOrder::added;
  bool descending = false;

  // Indices into the photo array of the last rebuild, in display order.
  const std::vector<std::size_t>& visible() const { return shown_->visible; }
  const std::unordered_set<Uuid>& selected() const { return selected_; }
  // The focused (current) photo; present exactly when something is shown.
  const std::optional<Uuid>& focus() const { return focus_; }
  // The display position of the focus.
  const std::optional<std::size_t>& position() const { return position_; }
  // +1 or -1: which way the focus last moved through the display order.
  int direction() const { return direction_; }

  // Any filter other than the search text is set (a present empty text counts).
  bool hasPhotoFilters() const;
  // hasPhotoFilters, or a non-empty (untrimmed) query.
  bool hasFilters() const;
  // Clears the query and every filter; scope, order and the selection stay. Does not rebuild.
  void clearFilters();

  // Recomputes the shown list from the catalog's whole photo array (in catalog order) and repairs
  // the selection so that it only names shown photos. The photo open in the develop view
  // (`developingID`) stays shown while an edit-state filter would hide it.
  void rebuild(std::span<const Photo> photos, std::optional<Uuid> developingID);

  // The click on a display position; `adding` while the command key is held, `extending` while
  // shift is held. Positions outside the shown range change nothing.
  void select(std::ptrdiff_t position, bool adding, bool extending);
  // The rubber band over display positions (in any order; the band gives them ascending), with a
  // preferred focus position.
  void selectMarquee(std::vector<std::ptrdiff_t> positions,
                     std::optional<std::ptrdiff_t> preferredFocus, bool adding, bool extending);
  // One move of a rubber band that started on `pressed` (the selection at the press): the result
  // is that of a copy of `pressed` given selectMarquee(positions, …). When this selection is what
  // the same band (same `pressed` object, modifiers and shown list) made on its last move, only
  // the cells that entered or left the band since then are changed, so a move over thousands of
  // cells costs the cells at the band's edge. Returns whether the selection or focus changed.
  bool moveMarquee(const std::shared_ptr<const Selection>& pressed,
                   std::vector<std::ptrdiff_t> positions,
                   std::optional<std::ptrdiff_t> preferredFocus, bool adding, bool extending);
  void selectAll();
  // Moves the focus to a position, clamped into the shown range (Home, End).
  void move(std::ptrdiff_t position, bool extending);
  // Moves the focus by a signed number of positions, clamped into the shown range (arrows).
  void step(std::ptrdiff_t delta, bool extending);

private:
  std::vector<std::size_t> filtered(std::span<const Photo> photos,
                                    std::optional<Uuid> developingID);
  void sort(std::vector<std::size_t>& indices, std::span<const Photo> photos);
  void repairSelection(const std::vector<Uuid>& previousIds,
                       std::optional<std::size_t> previousPosition);
  void moveFocus(std::size_t position);
  std::optional<std::size_t> indexOf(const Uuid& id) const;
  // Becomes `pressed` again (a band that selects nothing leaves the selection of the press).
  bool restore(const Selection& pressed);
  // The band's focus after its cells changed: the preferred position when chosen, else the first
  // chosen cell of the band, else the first selected photo.
  std::optional<std::size_t> bandFocus(const std::vector<std::ptrdiff_t>& positions,
                                       std::optional<std::ptrdiff_t> preferredFocus) const;
  std::optional<std::size_t> firstSelected() const;

  // What the last rebuild shows: photo indices and their ids in display order. Shared by copies
  // (a selection is copied on every click, arrow step and band move) and replaced by a rebuild.
  struct Shown {
    std::vector<std::size_t> visible;
    std::vector<Uuid> ids;
  };
  const std::vector<Uuid>& ids() const { return shown_->ids; }

  std::shared_ptr<const Shown> shown_;
  std::unordered_set<Uuid> selected_;
  std::optional<Uuid> focus_;
  std::optional<std::size_t> position_;
  int direction_ = 1;
  std::optional<Uuid> anchor_;
  // The rubber-band move that made this selection (moveMarquee), so that the next move of the
  // same band changes only the cells at its edge; cleared by every other gesture and by rebuild.
  struct Band {
    std::weak_ptr<const Selection> pressed; // identifies the band without keeping it alive
    std::vector<std::ptrdiff_t> positions;  // ascending, shown
    bool adding = false;
    bool extending = false;
  };
  std::shared_ptr<const Band> band_;
  // Costly per-photo keys (folded search texts, file-name ranks), shared by the copies of one
  // browsing state and kept up to date across rebuilds.
  std::shared_ptr<BrowseKeys> keys_;
};

} // namespace ostrel

// Feeds the case number and, for the cases with a text, the text.
template <> struct std::hash<ostrel::Scope> {
  std::size_t operator()(const ostrel::Scope& scope) const noexcept {
    const auto kind = static_cast<std::size_t>(scope.kind());
    if (scope.kind() == ostrel::Scope::Kind::all) {
      return kind;
    }
    return (kind * 0x9E3779B97F4A7C15ull) ^ std::hash<std::string>{}(scope.text());
  }
};
