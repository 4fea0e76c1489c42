#pragma once

// Per-photo keys that browsing needs on every rebuild but that are costly to make: the folded
// search text of each photo (for the case- and accent-insensitive query) and the rank of each
// photo's file name in file-browser order (for the name order). They are made once per photo
// and made again only when the fields they come from change, so typing in the search field costs
// one substring search per photo and the name order one integer sort. Entries are found by
// photo id, so keys survive a reload that removes or reorders photos; missing keys are made in
// parallel.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/browse/EntryTable.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct Photo;

class BrowseKeys {
public:
  // Guards the keys; hold it while using anything the functions below return.
  std::mutex& mutex() { return mutex_; }

  // Brings the search keys up to date with the photo array.
  void refreshSearch(std::span<const Photo> photos);
  // The search key of photos[index] after refreshSearch: the search keys of its path, source,
  // colour, camera, lens, capture time, keywords and collections, joined by a byte that never
  // occurs in a key, so a match never spans two texts.
  std::string_view searchKey(std::size_t index) const { return searchAligned_[index]->key; }

  // For every photo, the rank of its file name among all file names in file-browser order;
  // equal names share a rank. Aligned with `photos`.
  const std::vector<std::uint32_t>& nameRanks(std::span<const Photo> photos);

private:
  // Each entry keeps a 64-bit hash of the texts its key was made from rather than a copy of
  // them: a change is noticed all the same (two texts that differ hash alike about once in 2^64
  // tries), and a large catalog's keys take far less memory and time to make.
  struct SearchEntry {
    Uuid id;
    // Of the searched fields when the key was made; none before it was made.
    std::optional<std::uint64_t> fields;
    std::string key;
    // Set while the entry waits in a refresh's list of keys to make.
    bool queued = false;
  };
  struct NameEntry {
    Uuid id;
    // Of the path when the key was made; none before it was made.
    std::optional<std::uint64_t> path;
    std::string key;
    bool queued = false;
  };

  void rankNames(std::span<const Photo> photos);

  std::mutex mutex_;
  EntryTable<SearchEntry> searchById_;
  // searchAligned_[i] is the entry last used for index i of the photo array, checked before use.
  std::vector<SearchEntry*> searchAligned_;
  EntryTable<NameEntry> namesById_;
  std::vector<NameEntry*> namesAligned_;
  std::vector<std::uint32_t> ranks_;
};

} // namespace ostrel
