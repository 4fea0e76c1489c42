#pragma once

// Imports a Lightroom Classic catalog (an SQLite file with the extension "lrcat"), read-only,
// into an import batch: one new photo per master image whose original can be located on this
// computer, with the catalog's rating, pick flag, colour label, keywords and collections. The
// catalog is never written, develop settings are never read, and the originals stay where they
// are.
//
// A catalog may come from another computer (Windows included), so its folder paths go through a
// table of roots chosen by the user and are checked hard, component by component, before they
// become file paths: no "..", no control characters, no drive letters, no symbolic links. A
// catalog may also be open in Lightroom Classic while it is read; the reader refuses catalogs
// with a lock, journal or write-ahead log beside them and checks before and after reading that
// the file did not change, because the read-only connection opens it immutable.

#include "ostrel/catalog/Database.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"
#include "ostrel/intake/Scan.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

class Lightroom {
public:
  Lightroom() = delete;

  // The catalog's own spelling of a root folder (as listed in ImportBatch::roots of an earlier
  // read) to the local folder that stands for it.
  using Roots = std::map<std::string, std::filesystem::path>;

  // Longest path text accepted from a catalog, in UTF-8 bytes.
  static constexpr std::size_t pathLimit = 4096;

  // Reads the catalog. Throws OstrelError with the user's message, or Cancelled.
  static ImportBatch read(const std::filesystem::path& catalog, const Roots& roots,
                          const CancelToken& cancel = {});

  // Whether `path` is an acceptable absolute (or relative) path text from outside: at most
  // pathLimit bytes, no "//", no control character, backslash, colon, asterisk or question mark,
  // and no "." or ".." component.
  static bool valid(std::string_view path, bool absolute);

  // Whether every existing prefix of the absolute folder path is a real directory (not a
  // symbolic link); "/var" and "/tmp" themselves are not examined. A missing prefix (an offline
  // volume) accepts the path.
  static bool safeDirectory(const std::string& folder);

private:
  // Image id text to the position of its photo in the batch.
  using Indices = std::unordered_map<std::string, std::size_t>;
  // Folder id text to the absolute folder path.
  using Folders = std::unordered_map<std::string, std::string>;

  struct Candidate;
  struct Reading;

  // Reads the master images, makes their records and keeps them in catalog order, then
  // attaches keywords and collections.
  static ImportBatch load(Database& database, const std::string& source, const Roots& roots,
                          const CancelToken& cancel);
  // The query for the master images with the mark columns this catalog has; the labels of the
  // marks it lacks go into `unavailable`. Throws OstrelError when a column every import needs
  // is missing.
  static std::string imageQuery(Database& database, std::vector<std::string>& unavailable);
  // Every master image row with a usable path, in catalog order; virtual copies count in
  // `batch.skipped`, the root folders and their warnings go into `batch`.
  static Reading readImages(Database& database, const Roots& roots, ImportBatch& batch,
                            const CancelToken& cancel);
  static void makeRecords(std::vector<Candidate>& candidates, const std::string& source,
                          const CancelToken& cancel);
  // The records in catalog order with their marks, each path once; returns where each image's
  // photo went.
  static Indices keepInOrder(Reading& reading, ImportBatch& batch);
  static std::set<std::string> columns(Database& database, const std::string& table);
  static Folders folderPaths(Database& database, const Roots& roots, ImportBatch& batch,
                             const CancelToken& cancel);
  static std::optional<std::filesystem::path> photoURL(const std::string& folder, const Row& row);
  // Gives the photos their keywords and collections; returns how many names were left out as
  // too long or too many.
  static std::size_t memberships(Database& database, const Indices& indices,
                                 std::vector<Photo>& photos, std::vector<std::string>& unavailable,
                                 const CancelToken& cancel);
  static bool local(const std::filesystem::path& path);
};

} // namespace ostrel
