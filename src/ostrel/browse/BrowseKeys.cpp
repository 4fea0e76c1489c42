#include "ostrel/browse/BrowseKeys.hpp"

#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/model/Models.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>
#include <type_traits>
#include <unordered_set>

namespace ostrel {
namespace {

// Joins the search keys; 0xFF never occurs in UTF-8, and search keys are well-formed UTF-8.
constexpr char separator = '\xFF';

// A 64-bit digest of byte strings and words, made for speed: every rebuild digests every photo.
// Bytes go in 16 a step, each step multiplying two words (one with the digest so far folded in)
// into 128 bits and folding the halves. Words (sizes, flags, the addresses of shared texts) are
// summed as a polynomial with an odd factor, which any one changed word changes for certain, and
// the sum is mixed in at the end. A change of the inputs changes the digest except about once in
// 2^64 tries.
class Digest {
public:
  void word(std::uint64_t value) { words_ = (words_ + value) * second; }
  // The bytes 16 a step; a short tail is read as overlapping words, so the length goes in too.
  void bytes(std::string_view text) {
    const char* data = text.data();
    std::size_t size = text.size();
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (size > 16) {
      for (; size > 16; data += 16, size -= 16) {
        hash_ = mix(read8(data) ^ first, read8(data + 8) ^ hash_);
      }
      a = read8(data + size - 16);
      b = read8(data + size - 8);
    } else if (size >= 4) {
      const std::size_t step = (size >> 3) << 2;
      a = (read4(data) << 32) | read4(data + step);
      b = (read4(data + size - 4) << 32) | read4(data + size - 4 - step);
    } else if (size > 0) {
      a = (std::uint64_t{static_cast<unsigned char>(data[0])} << 16) |
          (std::uint64_t{static_cast<unsigned char>(data[size >> 1])} << 8) |
          static_cast<unsigned char>(data[size - 1]);
    }
    hash_ = mix(a ^ second ^ text.size(), b ^ hash_);
  }
  // A shared text is interned: equal texts are one object for the life of the process, so its
  // bits (the address of that object, or none for the empty text) stand for its bytes.
  void text(const SharedText& text) { word(std::bit_cast<std::uintptr_t>(text)); }
  // An absent text as 1, which no object's address is.
  void text(const std::optional<SharedText>& text) {
    word(text ? std::bit_cast<std::uintptr_t>(*text) : 1);
  }
  void text(const std::optional<std::string>& text) {
    word(text.has_value());
    if (text) {
      bytes(*text);
    }
  }
  void list(const std::vector<SharedText>& texts) {
    word(texts.size());
    for (const SharedText& each : texts) {
      text(each);
    }
  }
  std::uint64_t value() const { return mix(hash_ ^ first, words_ ^ second); }

private:
  static_assert(sizeof(SharedText) == sizeof(std::uintptr_t) &&
                std::is_trivially_copyable_v<SharedText>);
  static constexpr std::uint64_t first = 0xA0761D6478BD642Full;
  static constexpr std::uint64_t second = 0xE7037ED1A0B428DBull;

  static std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  }
  static std::uint64_t read8(const char* data) {
    std::uint64_t value;
    std::memcpy(&value, data, sizeof value);
    return value;
  }
  static std::uint64_t read4(const char* data) {
    std::uint32_t value;
    std::memcpy(&value, data, sizeof value);
    return value;
  }

  std::uint64_t hash_ = 0x8EBC6AF09C88C6E3ull;
  std::uint64_t words_ = 0;
};

std::uint64_t pathDigest(const Photo& photo) {
  Digest digest;
  digest.bytes(photo.path);
  return digest.value();
}

// Of every field the search key is made from (the path by its digest); notices that a key is
// stale.
std::uint64_t fieldsDigest(const Photo& photo, std::uint64_t path) {
  Digest digest;
  digest.word(path);
  digest.text(photo.source);
  digest.text(photo.color);
  digest.word(photo.capture.has_value());
  if (photo.capture) {
    digest.text(photo.capture->camera);
    digest.text(photo.capture->lens);
    digest.text(photo.capture->captured);
  }
  digest.list(photo.keywords);
  digest.list(photo.collections);
  return digest.value();
}

void appendFolded(std::string& key, std::string_view folded) {
  if (!key.empty()) {
    key.push_back(separator);
  }
  key += folded;
}

void appendKey(std::string& key, std::string_view text) {
  appendFolded(key, Text::searchKey(text));
}

// The texts a catalog repeats (folders, colours, cameras, lenses, keywords, collections) are
// shared, and a shared text's address names it for the life of the process: each thread folds
// each of them once and keeps the key in a small table by that address.
void appendKey(std::string& key, const SharedText& text) {
  struct Folded {
    const char* text = nullptr;
    std::string key;
  };
  thread_local std::array<Folded, 1024> recent;
  Folded& slot = recent[(reinterpret_cast<std::uintptr_t>(text.data()) >> 4) % recent.size()];
  if (slot.text != text.data()) {
    slot.key = Text::searchKey(text.view());
    slot.text = text.data();
  }
  appendFolded(key, slot.key);
}

// The texts in the order the query tries them.
std::string makeSearchKey(const Photo& photo) {
  std::string key;
  appendKey(key, std::string_view(photo.path));
  appendKey(key, photo.source);
  appendKey(key, photo.color);
  if (photo.capture) {
    for (const std::optional<SharedText>* text : {&photo.capture->camera, &photo.capture->lens}) {
      if (*text) {
        appendKey(key, **text);
      }
    }
    if (photo.capture->captured) {
      appendKey(key, std::string_view(*photo.capture->captured));
    }
  }
  for (const auto& keyword : photo.keywords) {
    appendKey(key, keyword);
  }
  for (const auto& name : photo.collections) {
    appendKey(key, name);
  }
  return key;
}

std::string_view fileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Drops the entries of photos that left the catalog once they outnumber the live ones.
template <typename Entry> bool prune(EntryTable<Entry>& entries, std::span<const Photo> photos) {
  if (entries.size() <= 2 * photos.size() + 1024) {
    return false;
  }
  std::unordered_set<Uuid> live;
  live.reserve(photos.size());
  for (const Photo& photo : photos) {
    live.insert(photo.id);
  }
  entries.keepIf([&](const Entry& entry) { return live.contains(entry.id); });
  return true;
}

// A photo whose keys are not current, with the digests they are made from.
struct Stale {
  std::size_t index = 0;
  std::uint64_t path = 0;
  std::uint64_t fields = 0;
  bool search = false;
  bool name = false;
};

// Checking whether a photo's keys are current costs tens of nanoseconds, a typical catalog's
// check a millisecond or two. Spread over the pool it would wait for its slowest piece, and on a
// machine busy with other programs that piece's thread may be off its core for a whole time
// slice; so only catalogs far larger than that are checked in parallel.
constexpr std::size_t checkSpreadLimit = std::size_t{1} << 18;

// `check(index, found)` for every index, which appends to `found` when the photo is stale; the
// stale photos in index order.
template <class Check> std::vector<Stale> findStale(std::size_t count, const Check& check) {
  const auto scan = [&](std::size_t begin, std::size_t end) {
    std::vector<Stale> found;
    for (std::size_t index = begin; index < end; ++index) {
      check(index, found);
    }
    return found;
  };
  if (count < checkSpreadLimit) {
    return scan(0, count);
  }
  constexpr std::size_t piece = 16384;
  const std::vector<std::vector<Stale>> pieces =
      parallelMap((count + piece - 1) / piece, {}, [&](std::size_t at) {
        return scan(at * piece, std::min(count, (at + 1) * piece));
      });
  std::vector<Stale> found;
  for (const auto& each : pieces) {
    found.insert(found.end(), each.begin(), each.end());
  }
  return found;
}

} // namespace

void BrowseKeys::refresh(std::span<const Photo> photos, bool search, bool names) {
  if (search && (searchAligned_.size() != photos.size() || prune(searchById_, photos))) {
    searchAligned_.assign(photos.size(), nullptr);
    signatures_.assign(photos.size(), {});
  }
  bool renamed = false;
  if (names && (namesAligned_.size() != photos.size() || prune(namesById_, photos))) {
    namesAligned_.assign(photos.size(), nullptr);
    renamed = true;
  }
  // The photos whose aligned entries are not current. The path is digested once for both kinds
  // of key.
  const std::vector<Stale> stale =
      findStale(photos.size(), [&](std::size_t index, std::vector<Stale>& found) {
        const Photo& photo = photos[index];
        Stale check{.index = index, .path = pathDigest(photo)};
        if (search) {
          check.fields = fieldsDigest(photo, check.path);
          const SearchEntry* entry = searchAligned_[index];
          check.search =
              entry == nullptr || entry->id != photo.id || entry->fields != check.fields;
        }
        if (names) {
          const NameEntry* entry = namesAligned_[index];
          check.name =
              entry == nullptr || entry->id != photo.id || entry->path != check.path;
        }
        if (check.search || check.name) {
          found.push_back(check);
        }
      });
  // Each entry is queued once (even if a damaged catalog repeats an id, with the first photo
  // that names it), so the keys can be made in parallel without two threads writing one entry.
  std::vector<const Stale*> staleSearch;
  std::vector<const Stale*> staleNames;
  if (!stale.empty() && search) {
    searchById_.reserve(photos.size());
  }
  if (!stale.empty() && names) {
    namesById_.reserve(photos.size());
  }
  for (const Stale& check : stale) {
    const Photo& photo = photos[check.index];
    if (check.search) {
      SearchEntry* entry = &searchById_.findOrAdd(photo.id);
      searchAligned_[check.index] = entry;
      if (entry->fields != check.fields && !entry->queued) {
        entry->queued = true;
        staleSearch.push_back(&check);
      }
    }
    if (check.name) {
      NameEntry* entry = &namesById_.findOrAdd(photo.id);
      namesAligned_[check.index] = entry;
      if (entry->path != check.path && !entry->queued) {
        entry->queued = true;
        staleNames.push_back(&check);
      }
      renamed = true;
    }
  }
  parallelMap(
      staleSearch.size(), {},
      [&](std::size_t i) {
        const Stale& check = *staleSearch[i];
        SearchEntry& entry = *searchAligned_[check.index];
        entry.key = makeSearchKey(photos[check.index]);
        entry.signature = KeyMatcher::signature(entry.key);
        entry.fields = check.fields;
        entry.queued = false;
      },
      256);
  for (const Stale& check : stale) {
    if (check.search) {
      signatures_[check.index] = searchAligned_[check.index]->signature;
    }
  }
  parallelMap(
      staleNames.size(), {},
      [&](std::size_t i) {
        const Stale& check = *staleNames[i];
        NameEntry& entry = *namesAligned_[check.index];
        entry.key = Text::sortKey(fileName(photos[check.index].path));
        entry.path = check.path;
        entry.queued = false;
      },
      256);
  if (names && (renamed || ranks_.size() != photos.size())) {
    rankNames(photos);
  }
}

void BrowseKeys::rankNames(std::span<const Photo> photos) {
  order_.resize(photos.size());
  std::iota(order_.begin(), order_.end(), 0u);
  // Equal names in catalog order, so that the order is total and a walk through it needs no
  // further sort.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_sort(
        order_.begin(), order_.end(), [this](std::uint32_t left, std::uint32_t right) {
          const int order = namesAligned_[left]->key.compare(namesAligned_[right]->key);
          return order != 0 ? order < 0 : left < right;
        });
  });
  ranks_.assign(photos.size(), 0);
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (i > 0 && namesAligned_[order_[i]]->key != namesAligned_[order_[i - 1]]->key) {
      ++rank;
    }
    ranks_[order_[i]] = rank;
  }
}

} // namespace ostrel
