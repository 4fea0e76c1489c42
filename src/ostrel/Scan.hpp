#pragma once

// The file types the catalog takes: ordinary image formats and camera raw formats, named by their
// lower-case file-name extensions. They decide which files an import offers, which files a relink
// accepts and which originals count as raw.
//
// The import scan walks the files and folders the user dropped or chose and makes an
// `ImportBatch` of new photo records for the import dialog, which shows it with the
// `ImportPreview` counts of new, already catalogued and unreadable originals.

#include "ostrel/Error.hpp"
#include "ostrel/Models.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ostrel {

// The new records of an import, before they are merged into the catalog.
struct ImportBatch {
  // Each with a new id, its path, a source text and the original's stamp if it could be read.
  std::vector<Photo> photos;
  // Notes about entries that were passed over, in display order (from foreign catalogs).
  std::vector<std::string> warnings;
  // The sorted root-folder texts of a foreign catalog, offered for mapping to local folders.
  std::vector<std::string> roots;
  // How many inputs or folder entries could not be read.
  std::size_t skipped = 0;

  // The records whose original could not be read as a regular file (they have no stamp).
  std::size_t missing() const;
};

// The counts the import dialog shows for a batch, over distinct paths.
struct ImportPreview {
  std::size_t added = 0;    // not yet in the catalog
  std::size_t existing = 0; // already catalogued
  std::size_t missing = 0;  // without a stamp

  ImportPreview() = default;
  ImportPreview(const ImportBatch& batch, std::span<const Photo> existingPhotos);
};

struct Scan {
  // jpg, jpeg, heif, heic, tiff, tif, png.
  static const std::unordered_set<std::string_view>& ordinary() {
    static const std::unordered_set<std::string_view> set = {"jpg",  "jpeg", "heif", "heic",
                                                             "tiff", "tif",  "png"};
    return set;
  }

  // The 26 camera raw extensions.
  static const std::unordered_set<std::string_view>& raw() {
    static const std::unordered_set<std::string_view> set = {
        "arw", "sr2", "srf", "nef", "nrw", "dng", "cr2", "cr3", "crw", "raf", "orf", "rw2", "pef",
        "rwl", "3fr", "fff", "iiq", "raw", "erf", "mos", "srw", "mef", "mrw", "kdc", "dcr", "x3f"};
    return set;
  }

  // The file name's extension without the dot, ASCII letters lower-cased ("" when none).
  static std::string extension(const std::filesystem::path& url) {
    std::string text = url.extension().string();
    if (!text.empty()) {
      text.erase(0, 1);
    }
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return text;
  }

  // Whether a file of this name can be catalogued.
  static bool accepts(const std::filesystem::path& url) {
    const std::string type = extension(url);
    return ordinary().contains(type) || raw().contains(type);
  }

  // Walks the dropped or chosen files and folders, in the order given, and makes a record for
  // every supported, visible, regular file; symbolic links are never followed. An original met
  // twice gives one record. Unreadable inputs, linked inputs, folders that cannot be listed and
  // entries whose names are not UTF-8 count in `skipped`; unsupported, hidden and non-regular
  // entries are passed over. The records come sorted by path in file-browser order. Never throws;
  // a cancelled scan gives an empty batch.
  static ImportBatch files(std::span<const std::filesystem::path> urls,
                           const CancelToken& cancel = CancelToken());
};

} // namespace ostrel
