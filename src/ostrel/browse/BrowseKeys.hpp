#pragma once

// Per-photo keys that browsing needs on every rebuild but that are costly to make: the folded
// search text of each photo (for the case- and accent-insensitive query) and the rank of each
// photo's file name in file-browser order (for the name order). They are made once per photo
// and made again only when the fields they come from change, so typing in the search field costs
// one substring search per photo and the name order one walk through the stored order. Entries are
// found by photo id, so keys survive a reload that removes or reorders photos; missing keys are
// made in parallel.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/browse/EntryTable.hpp"
#include "ostrel/browse/KeyMatcher.hpp"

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

  // Brings the keys the next rebuild uses up to date with the photo array: the search keys when
  // `search`, the name ranks and order when `names`. One pass over the photos checks both.
  void refresh(std::span<const Photo> photos, bool search, bool names);
  // The search key of photos[index] after a refresh with `search`: the search keys of its path,
  // source, colour, camera, lens, capture time, keywords and collections, joined by a byte that
  // never occurs in a key, so a match never spans two texts.
  std::string_view searchKey(std::size_t index) const { return searchAligned_[index]->key; }
  // Its signature, kept in one array in photo order so that a search reads 32 bytes a photo for
  // most photos rather than their keys.
  const KeyMatcher::Signature& searchSignature(std::size_t index) const {
    return signatures_[index];
  }

  // After a refresh with `names`: for every photo, the rank of its file name among all file names
  // in file-browser order (equal names share a rank), aligned with the photo array; and every
  // index of the photo array by rank, equal ranks in catalog order.
  const std::vector<std::uint32_t>& nameRanks() const { return ranks_; }
  const std::vector<std::uint32_t>& nameOrder() const { return order_; }

private:
  // Each entry keeps a 64-bit digest of the fields its key was made from rather than a copy of
  // them: a change is noticed all the same (two that differ digest alike about once in 2^64
  // tries), and a large catalog's keys take far less memory and time to make. Every rebuild
  // checks every photo's digest, so it is cheap: the bytes of the path and the capture time, and
  // only the address of each shared text.
  struct SearchEntry {
    Uuid id;
    // Of the searched fields when the key was made; none before it was made.
    std::optional<std::uint64_t> fields;
    std::string key;
    KeyMatcher::Signature signature;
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
  std::vector<KeyMatcher::Signature> signatures_;
  EntryTable<NameEntry> namesById_;
  std::vector<NameEntry*> namesAligned_;
  std::vector<std::uint32_t> ranks_;
  std::vector<std::uint32_t> order_;
};

} // namespace ostrel
