#include "ostrel/browse/BrowseKeys.hpp"

#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/model/Models.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>
#include <unordered_set>

namespace ostrel {
namespace {

// Joins the search keys; 0xFF never occurs in UTF-8, and search keys are well-formed UTF-8.
constexpr char separator = '\xFF';

void appendText(std::string& out, std::string_view text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(text);
}

template <class T> void appendOptional(std::string& out, const std::optional<T>& text) {
  out.push_back(text ? '\1' : '\0');
  if (text) {
    appendText(out, *text);
  }
}

void appendList(std::string& out, const std::vector<SharedText>& texts) {
  const auto count = static_cast<std::uint32_t>(texts.size());
  out.append(reinterpret_cast<const char*>(&count), sizeof count);
  for (const auto& text : texts) {
    appendText(out, text);
  }
}

std::uint64_t digest(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

// An unambiguous snapshot of the searched fields, whose digest notices that a key is stale.
void writeFields(const Photo& photo, std::string& out) {
  out.clear();
  appendText(out, photo.path);
  appendText(out, photo.source);
  appendText(out, photo.color);
  const bool hasCapture = photo.capture.has_value();
  out.push_back(hasCapture ? '\1' : '\0');
  if (hasCapture) {
    appendOptional(out, photo.capture->camera);
    appendOptional(out, photo.capture->lens);
    appendOptional(out, photo.capture->captured);
  }
  appendList(out, photo.keywords);
  appendList(out, photo.collections);
}

std::uint64_t fieldsDigest(const Photo& photo) {
  thread_local std::string fields;
  writeFields(photo, fields);
  return digest(fields);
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

} // namespace

void BrowseKeys::refreshSearch(std::span<const Photo> photos) {
  if (searchAligned_.size() != photos.size() || prune(searchById_, photos)) {
    searchAligned_.assign(photos.size(), nullptr);
  }
  // Which aligned entries are still current; the check runs in parallel and only reads.
  const std::vector<char> current = parallelMap(
      photos.size(), {},
      [&](std::size_t index) -> char {
        const SearchEntry* entry = searchAligned_[index];
        return entry != nullptr && entry->id == photos[index].id &&
               entry->fields == fieldsDigest(photos[index]);
      },
      2048);
  searchById_.reserve(photos.size());
  // Each entry is queued once (even if a damaged catalog repeats an id), so the keys can be
  // made in parallel without two threads writing one entry.
  std::vector<std::size_t> stale;
  for (std::size_t index = 0; index < photos.size(); ++index) {
    if (!current[index]) {
      const Photo& photo = photos[index];
      SearchEntry* entry = &searchById_.findOrAdd(photo.id);
      searchAligned_[index] = entry;
      if (!entry->queued) {
        entry->queued = true;
        stale.push_back(index);
      }
    }
  }
  parallelMap(
      stale.size(), {},
      [&](std::size_t i) {
        const Photo& photo = photos[stale[i]];
        SearchEntry& entry = *searchAligned_[stale[i]];
        const std::uint64_t fields = fieldsDigest(photo);
        if (entry.fields != fields) {
          entry.fields = fields;
          entry.key = makeSearchKey(photo);
        }
        entry.queued = false;
      },
      256);
}

const std::vector<std::uint32_t>& BrowseKeys::nameRanks(std::span<const Photo> photos) {
  bool changed = ranks_.size() != photos.size();
  if (namesAligned_.size() != photos.size() || prune(namesById_, photos)) {
    namesAligned_.assign(photos.size(), nullptr);
    changed = true;
  }
  // Which aligned entries are still current, and the digest of every path.
  struct Check {
    std::uint64_t path = 0;
    bool current = false;
  };
  const std::vector<Check> checks = parallelMap(
      photos.size(), {},
      [&](std::size_t index) {
        const NameEntry* entry = namesAligned_[index];
        const std::uint64_t path = digest(photos[index].path);
        return Check{path,
                     entry != nullptr && entry->id == photos[index].id && entry->path == path};
      },
      2048);
  namesById_.reserve(photos.size());
  // As for the search keys, each entry is queued once, with the first photo that names it.
  std::vector<std::size_t> stale;
  for (std::size_t index = 0; index < photos.size(); ++index) {
    if (checks[index].current) {
      continue;
    }
    const Photo& photo = photos[index];
    NameEntry* entry = &namesById_.findOrAdd(photo.id);
    if (entry->path != checks[index].path && !entry->queued) {
      entry->queued = true;
      stale.push_back(index);
    }
    namesAligned_[index] = entry;
    changed = true;
  }
  parallelMap(
      stale.size(), {},
      [&](std::size_t i) {
        NameEntry& entry = *namesAligned_[stale[i]];
        entry.key = Text::sortKey(fileName(photos[stale[i]].path));
        entry.path = checks[stale[i]].path;
        entry.queued = false;
      },
      256);
  if (changed) {
    rankNames(photos);
  }
  return ranks_;
}

void BrowseKeys::rankNames(std::span<const Photo> photos) {
  std::vector<std::uint32_t> order(photos.size());
  std::iota(order.begin(), order.end(), 0u);
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_sort(order.begin(), order.end(), [this](std::uint32_t left, std::uint32_t right) {
      return namesAligned_[left]->key < namesAligned_[right]->key;
    });
  });
  ranks_.assign(photos.size(), 0);
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && namesAligned_[order[i]]->key != namesAligned_[order[i - 1]]->key) {
      ++rank;
    }
    ranks_[order[i]] = rank;
  }
}

} // namespace ostrel
