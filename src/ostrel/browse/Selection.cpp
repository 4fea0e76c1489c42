// Rebuilding the browsing state: the scope and filter tests, the sort orders, and the repair of
// the selection after the shown list changed. The costly per-photo keys come from BrowseKeys.

#include "ostrel/browse/Selection.hpp"

#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/browse/BrowseKeys.hpp"
#include "ostrel/browse/KeyMatcher.hpp"
#include "ostrel/browse/Storage.hpp"
#include "ostrel/model/Models.hpp"

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <utility>

namespace ostrel {
namespace {

// Turns the catalog's photo array into the list the grid shows, then fits the old selection to it.
// A rebuild refreshes the shared keys, filters the photos to ascending catalog indices, sorts
// those indices and publishes them with their ids as a new Shown. Search and name order read keys_
// by photo index, so the refresh must come first and must see the same array. The old Shown is
// held until the repair ends, because a lost focus is replaced by walking the old display order.
constexpr std::array<std::string_view, 6> orderTitles{"导入顺序", "拍摄时间", "文件名",
                                                      "星级",     "修改时间", "文件大小"};

// Both names are compared with lowercased input, so `english` must be written in lower case;
// `label` is the text handed back.
struct LabelName {
  std::string_view english;
  std::string_view chinese;
  std::string_view label;
};

constexpr std::array<LabelName, 5> labelNames{{
    {"red", "红色", "Red"},
    {"yellow", "黄色", "Yellow"},
    {"green", "绿色", "Green"},
    {"blue", "蓝色", "Blue"},
    {"purple", "紫色", "Purple"},
}};

bool passesFlag(PhotoFlagFilter filter, int flag) {
  switch (filter) {
  case PhotoFlagFilter::all:
    return true;
  case PhotoFlagFilter::picked:
    return flag == 1;
  case PhotoFlagFilter::rejected:
    return flag == -1;
  case PhotoFlagFilter::unflagged:
    return flag == 0;
  }
  // Reached only by a value outside the enumerators, which then passes no photo.
  return false;
}

// Gives the accessors below an object that outlives the call, so they can return a reference when
// a photo has no such text.
const std::string& emptyText() {
  static const std::string empty;
  return empty;
}

// A missing capture record and a missing camera both read as empty text, so an empty camera filter
// finds the photos without one.
const std::string& cameraOf(const Photo& photo) {
  return photo.capture && photo.capture->camera ? photo.capture->camera->str() : emptyText();
}

const std::string& lensOf(const Photo& photo) {
  return photo.capture && photo.capture->lens ? photo.capture->lens->str() : emptyText();
}

const std::string& capturedOf(const Photo& photo) {
  return photo.capture && photo.capture->captured ? *photo.capture->captured : emptyText();
}

// Plain text order of capture texts: code-point order of the canonical forms. Capture texts are
// ASCII in practice, which needs no normalisation.
std::weak_ordering plainCompare(std::string_view left, bool leftAscii, std::string_view right,
                                bool rightAscii) {
  // For two ASCII texts byte order is code-point order. One non-ASCII side is enough to need the
  // canonical comparison.
  if (leftAscii && rightAscii) {
    const int result = left.compare(right);
    return result < 0 ? std::weak_ordering::less
                      : (result > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
  }
  return Text::canonicalCompare(left, right);
}

void sortByCapture(std::vector<std::size_t>& indices, std::span<const Photo> photos,
                   bool descending) {
  // The view points into the photo's own text, and the ASCII test is made once per photo instead
  // of in each comparison.
  struct Keyed {
    std::string_view text;
    bool ascii;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(indices.size());
  for (const std::size_t index : indices) {
    // Must stay a reference: a local copy would leave the stored view dangling after this pass of
    // the loop.
    const std::string& text = capturedOf(photos[index]);
    keyed.push_back({text, Text::isAscii(text), index});
  }
  // Equal texts keep catalog order; photos without a capture time come last either way.
  std::sort(keyed.begin(), keyed.end(), [descending](const Keyed& l, const Keyed& r) {
    // Settled before `descending` is looked at. With one empty text, the left photo goes first
    // exactly when the right one is the empty side.
    if (l.text.empty() || r.text.empty()) {
      if (l.text.empty() && r.text.empty()) {
        return l.index < r.index;
      }
      return r.text.empty();
    }
    const auto order = plainCompare(l.text, l.ascii, r.text, r.ascii);
    if (order == 0) {
      return l.index < r.index;
    }
    return descending ? order > 0 : order < 0;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    indices[i] = keyed[i].index;
  }
}

// Sorts by an optional numeric key: present keys first, ascending or descending; absent keys
// last; equal keys in catalog order.
template <typename Key>
void sortByKey(std::vector<std::size_t>& indices, bool descending, Key key) {
  using Value = typename std::invoke_result_t<Key, std::size_t>::value_type;
  // An absent key gets a default value as filler; `present` keeps that filler from being compared.
  struct Keyed {
    bool present;
    Value value;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(indices.size());
  for (const std::size_t index : indices) {
    const auto value = key(index);
    keyed.push_back({value.has_value(), value.value_or(Value{}), index});
  }
  std::sort(keyed.begin(), keyed.end(), [descending](const Keyed& l, const Keyed& r) {
    if (l.present != r.present) {
      return l.present;
    }
    // Both sides agree on `present` here, so testing the left is enough. Ratings 3, 5, 3 at
    // indices 0, 1, 2 give 1, 0, 2 when descending: the tie is not reversed.
    if (l.present && l.value != r.value) {
      return descending ? r.value < l.value : l.value < r.value;
    }
    return l.index < r.index;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    indices[i] = keyed[i].index;
  }
}

// The name order of `indices` (ascending catalog indices): equal ranks in catalog order either
// way. `order` holds every index of the catalog in that order (ascending ranks), so a large share
// of the catalog is put in order by walking it; a few photos are sorted by their ranks instead.
void sortByRank(std::vector<std::size_t>& indices, const std::vector<std::uint32_t>& ranks,
                const std::vector<std::uint32_t>& order, bool descending) {
  // With 32000 photos in the catalog, 1999 shown ones are sorted here, while 2000 or more take the
  // walk below.
  if (indices.size() * 16 < order.size()) {
    std::vector<std::uint64_t> keyed;
    keyed.reserve(indices.size());
    for (const std::size_t index : indices) {
      // Complementing the rank reverses the rank order alone: ranks 2 and 5 become 0xFFFFFFFD and
      // 0xFFFFFFFA, so 5 sorts first, while the index below it still ascends.
      const std::uint32_t rank = descending ? ~ranks[index] : ranks[index];
      // Rank in the high half and index in the low half make one integer comparison order by rank,
      // then by catalog index. Indices must fit in 32 bits.
      keyed.push_back((std::uint64_t{rank} << 32) | static_cast<std::uint32_t>(index));
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      indices[i] = static_cast<std::size_t>(keyed[i] & 0xFFFFFFFFu);
    }
    return;
  }
  // Which indices are shown, unless all of them are.
  const bool all = indices.size() == order.size();
  std::vector<std::uint64_t> shown;
  if (!all) {
    // One bit per catalog index, rounded up to whole words: 130 photos need 3. It must be filled
    // before `take` runs, since `take` overwrites `indices`.
    shown.assign((order.size() + 63) / 64, 0);
    for (const std::size_t index : indices) {
      // Index 70 sets bit 6 of word 1.
      shown[index / 64] |= std::uint64_t{1} << (index % 64);
    }
  }
  std::size_t next = 0;
  // Writes the shown indices of order[from, to) to the next free places. `next` stays within
  // `indices` because `order` names each catalog index once.
  const auto take = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const std::uint32_t index = order[i];
      if (all || (shown[index / 64] >> (index % 64) & 1) != 0) {
        indices[next++] = index;
      }
    }
  };
  if (!descending) {
    take(0, order.size());
    return;
  }
  // Descending: the runs of equal ranks from the last, each still in catalog order.
  for (std::size_t end = order.size(); end > 0;) {
    std::size_t begin = end - 1;
    // Widens the run while the rank stays the same. Ranks 0, 1, 1, 2 are taken as positions 3,
    // then 1 and 2, then 0; a plain backward walk would also swap the two equal photos.
    while (begin > 0 && ranks[order[begin - 1]] == ranks[order[end - 1]]) {
      --begin;
    }
    take(begin, end);
    end = begin;
  }
}

} // namespace

std::string_view rawValue(PhotoOrder order) {
  // The enumerator is the index into the table, so orderTitles and PhotoOrder must keep the same
  // sequence. Changing a title also makes text stored under the old one unreadable.
  return orderTitles[static_cast<std::size_t>(order)];
}

std::optional<PhotoOrder> photoOrder(std::string_view raw) {
  for (const PhotoOrder order : allPhotoOrders) {
    if (rawValue(order) == raw) {
      return order;
    }
  }
  return std::nullopt;
}

void write(JsonWriter& out, PhotoOrder order) {
  out.string(rawValue(order));
}

void read(JsonValue in, PhotoOrder& order) {
  const auto known = photoOrder(in.asStringView());
  // Throws before the assignment, so the caller's order keeps its value when the text is unknown.
  if (!known) {
    throw JsonError("unknown photo order");
  }
  order = *known;
}

bool includes(PhotoFormatFilter filter, const Photo& photo) {
  switch (filter) {
  case PhotoFormatFilter::all:
    return true;
  case PhotoFormatFilter::raw:
    return photo.isRaw();
  case PhotoFormatFilter::nonRaw:
    return !photo.isRaw();
  }
  return false;
}

// Edited means different from a default Recipe, so a photo whose recipe is back at the defaults
// counts as unedited.
bool includes(PhotoAdjustmentFilter filter, const Recipe& recipe) {
  switch (filter) {
  case PhotoAdjustmentFilter::all:
    return true;
  case PhotoAdjustmentFilter::edited:
    return !(recipe == Recipe());
  case PhotoAdjustmentFilter::unedited:
    return recipe == Recipe();
  }
  return false;
}

std::string normalizedColorLabel(std::string_view text) {
  // The lowered copy serves the lookup only: "RED" gives "Red", but an unlisted "Teal" comes back
  // with its capital.
  const std::string lower = Text::lowercased(text);
  for (const auto& name : labelNames) {
    if (lower == name.english || lower == name.chinese) {
      return std::string(name.label);
    }
  }
  return std::string(text);
}

std::string Scope::title() const {
  switch (kind_) {
  case Kind::all:
    return "全部照片";
  case Kind::collection:
    return text_;
  case Kind::source:
    break;
  }
  if (text_ == "/") {
    return "本机";
  }
  std::string_view path = text_;
  // Trailing slashes would leave an empty last component: "/Photos/2024//" must give "2024". The
  // size test keeps one character of a path made of slashes only.
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  const std::size_t slash = path.rfind('/');
  // "//" has shrunk to "/" by now and is returned as it is, since the part after its slash would
  // be empty.
  if (slash == std::string_view::npos || path.size() == 1) {
    return std::string(path);
  }
  return std::string(path.substr(slash + 1));
}

bool Scope::includes(const Photo& photo) const {
  switch (kind_) {
  case Kind::all:
    return true;
  case Kind::collection:
    return std::find(photo.collections.begin(), photo.collections.end(), text_) !=
           photo.collections.end();
  case Kind::source:
    return StorageNode::containsPath(photo.path, text_);
  }
  return false;
}

// Starting with an empty Shown instead of a null pointer lets visible() and ids() work before the
// first rebuild.
Selection::Selection()
    : shown_(std::make_shared<const Shown>()), keys_(std::make_shared<BrowseKeys>()) {}

bool Selection::hasPhotoFilters() const {
  return minimum != 0 || flag != PhotoFlagFilter::all || format != PhotoFormatFilter::all ||
         adjustment != PhotoAdjustmentFilter::all || color || camera || lens || captureDate;
}

bool Selection::hasFilters() const {
  return hasPhotoFilters() || !query.empty();
}

void Selection::clearFilters() {
  query.clear();
  minimum = 0;
  flag = PhotoFlagFilter::all;
  format = PhotoFormatFilter::all;
  adjustment = PhotoAdjustmentFilter::all;
  color.reset();
  camera.reset();
  lens.reset();
  captureDate.reset();
}

void Selection::rebuild(std::span<const Photo> photos, std::optional<Uuid> developingID) {
  // Copies of this selection share keys_, so the lock covers the refresh and the later reads in
  // filtered and sort.
  std::lock_guard lock(keys_->mutex());
  // The two conditions are those under which filtered reads the search keys and sort reads the
  // name ranks. They must change together with those uses.
  keys_->refresh(photos, !Text::trimmed(query).empty(), order == PhotoOrder::name);
  std::vector<std::size_t> shown = filtered(photos, developingID);
  sort(shown, photos);

  // A new object is built instead of changing the old one, which copies of this selection may
  // still be showing.
  auto next = std::make_shared<Shown>();
  next->ids.reserve(shown.size());
  for (const std::size_t index : shown) {
    next->ids.push_back(photos[index].id);
  }
  next->visible = std::move(shown);
  // position_ still counts along the old list here, so the old ids must stay alive for the repair.
  const std::shared_ptr<const Shown> previous = std::exchange(shown_, std::move(next));
  // The band's positions also count along the old list and mean nothing in the new one.
  band_.reset();
  repairSelection(previous->ids, position_);
}

std::vector<std::size_t> Selection::filtered(std::span<const Photo> photos,
                                             std::optional<Uuid> developingID) {
  std::vector<std::size_t> shown;
  // With nothing to test, the result is every index in catalog order. A query of spaces alone
  // misses this shortcut but keeps all photos in the loop below.
  if (scope.kind() == Scope::Kind::all && !hasFilters()) {
    shown.resize(photos.size());
    std::iota(shown.begin(), shown.end(), std::size_t{0});
    return shown;
  }
  const std::string trimmed = Text::trimmed(query);
  const std::string needle = trimmed.empty() ? std::string() : Text::searchKey(trimmed);
  // The wanted label is normalised once here and each photo's label in the test, so a filter "红色"
  // also matches a photo labelled "red".
  const std::optional<std::string> colorKey =
      color ? std::optional(normalizedColorLabel(*color)) : std::nullopt;
  const std::size_t dateLength = captureDate ? captureDate->size() : 0;
  // Any other length, such as 5, matches no photo.
  const bool datePossible =
      dateLength == 0 || dateLength == 4 || dateLength == 7 || dateLength == 10;

  // Searching alone (the common case while typing) tests only the keys.
  const bool filtersPhotos = scope.kind() != Scope::Kind::all || hasPhotoFilters();
  const auto passesFilters = [&](const Photo& photo) {
    // The minimum is inclusive: 3 keeps ratings of 3 and above.
    if (photo.rating < minimum || !passesFlag(flag, photo.flag) || !scope.includes(photo)) {
      return false;
    }
    if (colorKey && normalizedColorLabel(photo.color) != *colorKey) {
      return false;
    }
    // The exemption covers this one test; the open photo is still hidden when it fails another
    // filter or the search.
    if (!includes(adjustment, photo.recipe) && !(developingID && *developingID == photo.id)) {
      return false;
    }
    if (!includes(format, photo) || (camera && cameraOf(photo) != *camera) ||
        (lens && lensOf(photo) != *lens)) {
      return false;
    }
    if (captureDate) {
      const std::string& captured = capturedOf(photo);
      // An empty prefix would match every text, so length 0 is handled apart and asks for a
      // missing capture time.
      return datePossible &&
             (dateLength == 0 ? captured.empty() : captured.starts_with(*captureDate));
    }
    return true;
  };
  const KeyMatcher matcher(needle);
  for (std::size_t index = 0; index < photos.size(); ++index) {
    if (filtersPhotos && !passesFilters(photos[index])) {
      continue;
    }
    // The signature can only rule a photo out; one that passes must still be found in its full
    // key.
    if (!trimmed.empty() && !(matcher.mayBeIn(keys_->searchSignature(index)) &&
                              matcher.foundIn(keys_->searchKey(index)))) {
      continue;
    }
    // Appending in loop order keeps the indices ascending, which the `added` and name orders rely
    // on.
    shown.push_back(index);
  }
  return shown;
}

void Selection::sort(std::vector<std::size_t>& indices, std::span<const Photo> photos) {
  switch (order) {
  case PhotoOrder::added:
    // The indices arrive in catalog order, so ascending needs no work and descending is a plain
    // reversal.
    if (descending) {
      std::reverse(indices.begin(), indices.end());
    }
    return;
  case PhotoOrder::captured:
    sortByCapture(indices, photos, descending);
    return;
  case PhotoOrder::name:
    sortByRank(indices, keys_->nameRanks(), keys_->nameOrder(), descending);
    return;
  case PhotoOrder::rating:
    sortByKey(indices, descending,
              [&](std::size_t i) { return std::optional<int>(photos[i].rating); });
    return;
  case PhotoOrder::modified:
    sortByKey(indices, descending, [&](std::size_t i) {
      const auto& stamp = photos[i].stamp;
      // A photo without a stamp has no key and so comes last in both directions; the size order
      // does the same.
      return stamp ? std::optional<double>(stamp->date.seconds) : std::nullopt;
    });
    return;
  case PhotoOrder::size:
    sortByKey(indices, descending, [&](std::size_t i) {
      const auto& stamp = photos[i].stamp;
      return stamp ? std::optional<std::int64_t>(stamp->bytes) : std::nullopt;
    });
    return;
  }
}

// Works in a fixed order: trim the selection, choose the focus from what is left, then set anchor
// and position from both. `previousPosition` counts along `previousIds`, not along the new list.
void Selection::repairSelection(const std::vector<Uuid>& previousIds,
                                std::optional<std::size_t> previousPosition) {
  // Keep only the selected photos that are still shown.
  std::unordered_set<Uuid> kept;
  if (selected_.size() <= 4) {
    // Usually one photo: looked for among the shown ones, which is far cheaper than a hash
    // lookup per shown photo.
    for (const Uuid& id : selected_) {
      if (indexOf(id)) {
        kept.insert(id);
      }
    }
  } else {
    for (const Uuid& id : ids()) {
      if (selected_.contains(id)) {
        kept.insert(id);
      }
    }
  }
  selected_ = std::move(kept);

  // A focus that is still selected is kept, even if it moved to another place in the order.
  if (!focus_ || !selected_.contains(*focus_)) {
    focus_.reset();
    if (previousPosition && !ids().empty()) {
      // Candidates: the selected photos, or every shown photo when none is selected.
      std::unordered_set<Uuid> shownIds;
      if (selected_.empty()) {
        shownIds.insert(ids().begin(), ids().end());
      }
      // This refers to one of the two sets without copying it, so selected_ must not change until
      // both searches are done.
      const auto& candidates = selected_.empty() ? shownIds : selected_;
      const std::size_t old = std::min(*previousPosition, previousIds.size());
      // Later neighbours are tried before earlier ones. If A B C D E loses its focus C and also D,
      // the focus goes to E; if E is gone too, the loop below finds B.
      for (std::size_t i = old + 1; i < previousIds.size() && !focus_; ++i) {
        if (candidates.contains(previousIds[i])) {
          focus_ = previousIds[i];
        }
      }
      for (std::size_t i = old; i > 0 && !focus_; --i) {
        if (candidates.contains(previousIds[i - 1])) {
          focus_ = previousIds[i - 1];
        }
      }
      if (!focus_) {
        focus_ = ids().front();
      }
    } else if (!ids().empty()) {
      focus_ = ids().front();
    }
    if (focus_) {
      // Keeps the rule that the focus is selected; it adds something only when the selection had
      // become empty.
      selected_.insert(*focus_);
    }
  }

  if (selected_.size() <= 1) {
    anchor_ = focus_;
  } else if (anchor_ && !selected_.contains(*anchor_)) {
    // The anchor becomes the end of the selected block opposite the focus.
    const auto first = firstSelected();
    // Of B, C and D selected, focus D gives anchor B; with focus B the search below runs from the
    // end and gives D. A later shift-click then extends from the far end.
    if (first && ids()[*first] != focus_) {
      anchor_ = ids()[*first];
    } else {
      anchor_.reset();
      for (std::size_t i = ids().size(); i > 0; --i) {
        if (selected_.contains(ids()[i - 1])) {
          anchor_ = ids()[i - 1];
          break;
        }
      }
    }
  }

  // Set last, because from here on the position must count along the new list.
  position_ = focus_ ? indexOf(*focus_) : std::nullopt;
  direction_ = 1;
}

std::optional<std::size_t> Selection::indexOf(const Uuid& id) const {
  const auto found = std::find(ids().begin(), ids().end(), id);
  if (found == ids().end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - ids().begin());
}

// Walks the display order because selected_ is unordered and cannot tell which of its photos comes
// first.
std::optional<std::size_t> Selection::firstSelected() const {
  for (std::size_t i = 0; i < ids().size(); ++i) {
    if (selected_.contains(ids()[i])) {
      return i;
    }
  }
  return std::nullopt;
}

} // namespace ostrel
