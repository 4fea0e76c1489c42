// Feeds arbitrary folder records to the Lightroom Classic reader: the input's lines are a root
// text, then triples of folder path, file name and marks, written into a well-formed catalog.
// The catalog is read with the root mapped to a private folder; every photo found must lie inside
// that folder, whatever the catalog's paths say ("..", drive letters, backslashes, control
// characters, symbolic links).

#include "ostrel/intake/Lightroom.hpp"
#include "ostrel/base/Text.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
  static const fs::path path = [] {
    std::string name = (fs::temp_directory_path() / "pelorin-fuzz-XXXXXX").string();
    if (!::mkdtemp(name.data())) {
      std::abort();
    }
    const fs::path made(name);
    fs::create_directories(made / "Mapped" / "inside");
    fs::create_directories(made / "Outside");
    // A link inside the mapped folder that leads out of it.
    fs::create_directory_symlink(made / "Outside", made / "Mapped" / "link");
    return made;
  }();
  return path;
}

void run(sqlite3* db, const char* sql, const std::vector<std::string>& values = {}) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    std::abort();
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].data(),
                      static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
  }
  if (sqlite3_step(statement) != SQLITE_DONE) {
    std::abort();
  }
  sqlite3_finalize(statement);
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start <= text.size() && result.size() < 64) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    result.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = lines(std::string_view(reinterpret_cast<const char*>(data), size));
  // The catalog hands back ill-formed text with replacement characters, which would no longer
  // match the mapping's key; such roots are covered by LightroomFuzz.
  if (!fields.empty() && !ostrel::Text::isValidUtf8(fields[0])) {
    return 0;
  }
  const fs::path catalog = folder() / "Paths.lrcat";
  fs::remove(catalog);
  sqlite3* db = nullptr;
  if (sqlite3_open(catalog.c_str(), &db) != SQLITE_OK) {
    std::abort();
  }
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr,
               nullptr);
  run(db, "CREATE TABLE AgLibraryRootFolder (id_local INTEGER PRIMARY KEY, absolutePath TEXT)");
  run(db, "CREATE TABLE AgLibraryFolder (id_local INTEGER PRIMARY KEY, pathFromRoot TEXT, "
          "rootFolder INTEGER)");
  run(db, "CREATE TABLE AgLibraryFile (id_local INTEGER PRIMARY KEY, folder INTEGER, "
          "idx_filename TEXT)");
  run(db, "CREATE TABLE Adobe_images (id_local INTEGER PRIMARY KEY, rootFile INTEGER, rating, "
          "pick, colorLabels, masterImage)");
  const std::string root = fields.empty() ? "" : fields[0];
  run(db, "INSERT INTO AgLibraryRootFolder VALUES (1, ?)", {root});
  for (std::size_t i = 1; i + 1 < fields.size(); i += 3) {
    const std::string id = std::to_string(i);
    const std::string marks = i + 2 < fields.size() ? fields[i + 2] : "";
    run(db, "INSERT INTO AgLibraryFolder VALUES (?, ?, 1)", {id, fields[i]});
    run(db, "INSERT INTO AgLibraryFile VALUES (?, ?, ?)", {id, id, fields[i + 1]});
    run(db, "INSERT INTO Adobe_images VALUES (?, ?, ?, ?, ?, ?)",
        {id, id, marks.substr(0, 3), marks.size() > 3 ? marks.substr(3, 2) : "", marks,
         marks.size() > 5 ? marks.substr(5) : ""});
  }
  run(db, "COMMIT");
  sqlite3_close(db);

  const fs::path mapped = folder() / "Mapped";
  try {
    const auto batch = ostrel::Lightroom::read(catalog, {{root, mapped}});
    for (const auto& photo : batch.photos) {
      if (photo.path.rfind(mapped.string() + "/", 0) != 0 || photo.rating < 0 || photo.rating > 5 ||
          photo.flag < -1 || photo.flag > 1) {
        std::abort();
      }
    }
  } catch (const ostrel::OstrelError&) {
  }
  return 0;
}
