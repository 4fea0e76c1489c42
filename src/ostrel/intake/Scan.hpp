#pragma once

// The import scan walks the files and folders the user dropped or chose and makes an
// `ImportBatch` of new photo records for the import dialog, which shows it with the
// `ImportPreview` counts of new, already catalogued and unreadable originals.

#include "ostrel/base/Error.hpp"
#include "ostrel/model/FileTypes.hpp"
#include "ostrel/model/Models.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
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

struct Scan : FileTypes {
  // Walks the dropped or chosen files and folders, in the order given, and makes a record for
  // every supported, visible, regular file; symbolic links are never followed. An original met
  // twice gives one record. Unreadable inputs, linked inputs, folders that cannot be listed and
  // entries whose names are not UTF-8 count in `skipped`; unsupported, hidden and non-regular
  // entries are passed over. The records come sorted by path in file-browser order. Never throws;
  // a cancelled scan gives an empty batch.
  static ImportBatch files(std::span<const std::filesystem::path> urls,
                           const CancelToken& cancel = CancelToken());

  // Called with a folder's path once its entries have been read, before its subfolders are.
  using FolderListed = std::function<void(const std::string& folder)>;
  // The same, calling `listed` for every folder walked. Tests use it to change the tree at a
  // chosen point of the walk.
  static ImportBatch files(std::span<const std::filesystem::path> urls, const CancelToken& cancel,
                           const FolderListed& listed);
};

} // namespace ostrel
