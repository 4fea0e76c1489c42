#include "ostrel/catalog/Library.hpp"

#include "fixtures/Errors.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "fixtures/Temporaries.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/base/Json.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tbb/task_arena.h>
#include <unistd.h>

namespace {

using fixtures::errorOf;
using ostrel::Database;
using ostrel::Library;
using ostrel::OstrelError;
using ostrel::Photo;
using ostrel::Row;

std::string scalar(Database& db, std::string_view sql, const ostrel::Parameters& parameters = {}) {
  std::string value = "<none>";
  db.rows(sql, parameters, [&](const Row& row) { value = std::string(row.text("v")); });
  return value;
}

constexpr std::string_view catalogTable =
    "CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE, data TEXT NOT NULL)";

// A catalog file made directly with SQL, bypassing the store's own checks.
std::filesystem::path rawCatalog(const fixtures::TempDir& dir, const std::vector<std::string>& sql,
                                 const std::string& name = "Library.sqlite") {
  const auto path = dir / name;
  Database db(path, false);
  for (const auto& statement : sql) {
    db.execute(statement);
  }
  return path;
}

void insertRaw(const std::filesystem::path& catalog, const std::string& id, const std::string& path,
               const std::string& data) {
  Database db(catalog, false);
  db.execute("INSERT INTO photos (id,path,data) VALUES (?,?,?)", {id, path, data});
}

std::vector<std::string> paths(const std::vector<Photo>& photos) {
  std::vector<std::string> result;
  for (const auto& photo : photos) {
    result.push_back(photo.path);
  }
  return result;
}

TEST(LibraryTest, CreatesANewCatalogWithItsFolderAndOpensItAgain) {
  fixtures::TempDir dir;
  const auto url = dir / "a" / "b" / "Library.sqlite";
  {
    Library library(url);
    EXPECT_TRUE(library.all().empty());
  }
  Library again(url);
  EXPECT_TRUE(again.all().empty());
  Database db(url, false);
  EXPECT_EQ(scalar(db, "SELECT user_version AS v FROM pragma_user_version"), "1");
  EXPECT_EQ(scalar(db, "SELECT journal_mode AS v FROM pragma_journal_mode"), "delete");
}

// The catalog holds the whole library: a new one is readable by its owner only, like its backups;
// one that exists keeps the mode it has.
TEST(LibraryTest, ANewCatalogIsTheOwnersAloneAndAnExistingOneKeepsItsMode) {
  fixtures::TempDir dir;
  const auto modeOf = [](const std::filesystem::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 0777;
  };
  const auto url = dir / "Library.sqlite";
  Library(url).save({fixtures::samplePhoto(1)});
  EXPECT_EQ(modeOf(url), 0600u);

  const auto shared = dir / "Shared.sqlite";
  Library(shared).save({});
  ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
  Library(shared).save({fixtures::samplePhoto(2)});
  EXPECT_EQ(modeOf(shared), 0644u);
}

TEST(LibraryTest, SchemaCheckAcceptsTheCatalogFormatAndRefusesEverythingElse) {
  const std::string table(catalogTable);
  const std::string version1 = "PRAGMA user_version = 1";
  struct Case {
    const char* name;
    std::vector<std::string> sql;
    std::string expected; // empty: accepted
  };
  const std::vector<Case> cases = {
      {"plain catalog", {table, version1}, ""},
      {"extra index on path", {table, "CREATE INDEX p ON photos(path)", version1}, ""},
      {"extra index on data", {table, "CREATE INDEX d ON photos(data)", version1}, ""},
      {"user version 0", {table}, "图库为空或格式无法识别"},
      {"user version 2", {"PRAGMA user_version = 2"}, "请更新 Pelorin 后再打开此图库"},
      {"user version -1", {table, "PRAGMA user_version = -1"}, "请更新 Pelorin 后再打开此图库"},
      {"no table", {version1}, "图库结构无法识别"},
      {"view", {table, "CREATE VIEW v AS SELECT id FROM photos", version1}, "图库结构无法识别"},
      {"trigger",
       {table, "CREATE TRIGGER t AFTER INSERT ON photos BEGIN SELECT 1; END", version1},
       "图库结构无法识别"},
      {"second table", {table, "CREATE TABLE other (x TEXT)", version1}, "图库结构无法识别"},
      {"fourth column",
       {table, "ALTER TABLE photos ADD COLUMN extra TEXT NOT NULL DEFAULT ''", version1},
       "图库结构无法识别"},
      // SQLite reports the standard type names in upper case whatever the declaration's spelling.
      {"lower-case type",
       {"CREATE TABLE photos (id text PRIMARY KEY, path TEXT NOT NULL UNIQUE, data TEXT NOT NULL)",
        version1},
       ""},
      {"other type",
       {"CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE, data VARCHAR NOT "
        "NULL)",
        version1},
       "图库结构无法识别"},
      {"path without unique index",
       {"CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL, data TEXT NOT NULL)",
        version1},
       "图库结构无法识别"},
      {"partial unique index on path",
       {"CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL, data TEXT NOT NULL)",
        "CREATE UNIQUE INDEX p ON photos(path) WHERE path <> ''", version1},
       "图库结构无法识别"},
      {"unique index on path and data",
       {"CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL, data TEXT NOT NULL)",
        "CREATE UNIQUE INDEX p ON photos(path, data)", version1},
       "图库结构无法识别"},
      {"separate unique index on path",
       {"CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL, data TEXT NOT NULL)",
        "CREATE UNIQUE INDEX p ON photos(path)", version1},
       ""},
      {"id not the key",
       {"CREATE TABLE photos (id TEXT, path TEXT NOT NULL UNIQUE, data TEXT NOT NULL)", version1},
       "图库结构无法识别"},
      {"nullable data",
       {"CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE, data TEXT)",
        version1},
       "图库结构无法识别"},
      {"generated column",
       {"CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE, data TEXT NOT "
        "NULL, g TEXT AS (id))",
        version1},
       "图库结构无法识别"},
      {"other table name",
       {"CREATE TABLE pictures (id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE, data TEXT NOT "
        "NULL)",
        version1},
       "图库结构无法识别"},
  };
  for (const auto& entry : cases) {
    fixtures::TempDir dir;
    const auto url = rawCatalog(dir, entry.sql);
    const std::string result = errorOf([&] { Library library(url); });
    EXPECT_EQ(result, entry.expected.empty() ? "(no error)" : entry.expected) << entry.name;
  }
}

TEST(LibraryTest, FilesThatAreNoCatalogAreRefused) {
  fixtures::TempDir dir;
  EXPECT_EQ(errorOf([&] { Library(dir.write("empty.sqlite", "")); }), "图库为空或格式无法识别");
  EXPECT_EQ(errorOf([&] { Library(dir.write("text.sqlite", std::string(4096, 'x'))); }),
            "file is not a database");
  dir.write("gone.sqlite-journal", "");
  EXPECT_EQ(errorOf([&] { Library(dir / "gone.sqlite"); }), "检测到图库日志，请选择独立的备份文件");
  EXPECT_FALSE(std::filesystem::exists(dir / "gone.sqlite"));

  // The catalog's folder cannot be made where a file stands.
  dir.write("plain", "x");
  try {
    Library library(dir / "plain" / "Library.sqlite");
    ADD_FAILURE() << "opened below a file";
  } catch (const ostrel::FileError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("无法创建文件夹")) << error.what();
  }
  // The cause in the user's words, not the system's English text.
  std::filesystem::create_directory(dir / "locked");
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
  EXPECT_EQ(fixtures::errorWithoutPrivileges(
                [&] { Library library(dir / "locked" / "sub" / "Library.sqlite"); }),
            "other: 无法创建文件夹“" + (dir / "locked" / "sub").string() + "”：没有权限");
}

TEST(LibraryTest, LoadRefusesRowsThatDisagreeWithTheirRecord) {
  const Photo good = fixtures::samplePhoto(1);
  const std::string json = ostrel::toJson(good);
  const std::string id = good.id.text();
  Photo rated = good;
  rated.rating = 6;
  Photo flagged = good;
  flagged.flag = 2;
  Photo relative = good;
  relative.path = "photos/a.jpg";
  Photo future = good;
  future.recipe.version = 2;
  std::string lowerId = id;
  std::transform(lowerId.begin(), lowerId.end(), lowerId.begin(), ::tolower);
  Photo composed = good;
  composed.path = "/photos/caf\xC3\xA9.jpg"; // é precomposed
  const std::string decomposedPath = "/photos/cafe\xCC\x81.jpg";

  struct Case {
    const char* name;
    std::string id;
    std::string path;
    std::string data;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"good", id, good.path, json, ""},
      {"lower-case id", lowerId, good.path, json, "图库索引与照片记录不一致"},
      {"other path", id, "/elsewhere.jpg", json, "图库索引与照片记录不一致"},
      {"other normalisation", id, decomposedPath, ostrel::toJson(composed),
       "图库索引与照片记录不一致"},
      {"not json", id, good.path, "{", "图库中的照片记录无法读取"},
      {"missing key", id, good.path, R"({"id":")" + id + R"("})", "图库中的照片记录无法读取"},
      {"zero byte", id, good.path, json + std::string(1, '\0'), "图库中的照片记录无法读取"},
      {"rating 6", id, good.path, ostrel::toJson(rated), "图库中的照片参数无效"},
      {"flag 2", id, good.path, ostrel::toJson(flagged), "图库中的照片参数无效"},
      {"relative path", id, relative.path, ostrel::toJson(relative), "图库中的照片参数无效"},
      {"recipe version 2", id, good.path, ostrel::toJson(future), "编辑参数版本不兼容"},
  };
  for (const auto& entry : cases) {
    fixtures::TempDir dir;
    const auto url = dir / "Library.sqlite";
    { Library create(url); }
    insertRaw(url, entry.id, entry.path, entry.data);
    Library library(url);
    std::size_t count = 0;
    const std::string result = errorOf([&] { count = library.all().size(); });
    EXPECT_EQ(result, entry.expected.empty() ? "(no error)" : entry.expected) << entry.name;
    if (entry.expected.empty()) {
      EXPECT_EQ(count, 1u);
    }
  }
}

// Loads read and decode many records at once; the result and the reported error must be those of
// a plain loop in catalog order.
TEST(LibraryTest, LoadKeepsCatalogOrderAndReportsTheFirstBadRowInThatOrder) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  Library library(url);
  std::vector<Photo> photos;
  // Enough rows for several of the batches a load decodes side by side.
  for (int i = 0; i < 5200; ++i) {
    photos.push_back(fixtures::samplePhoto(i));
  }
  library.save(photos);
  Photo moved = photos[5];
  moved.path = "/moved/last.jpg";
  library.save({moved}); // an update keeps its place
  photos[5] = moved;
  EXPECT_EQ(library.all(), photos);
  // In an arena of one thread nothing runs beside the reading thread: batches wait for their
  // slots until two of them are full, and the reading thread then makes the slots itself.
  tbb::task_arena one(1);
  one.execute([&] { EXPECT_EQ(library.all(), photos); });

  // Two bad rows far apart: whichever comes first in catalog order is the one reported.
  const auto spoil = [&](int early, int late) {
    Photo invalid = photos[static_cast<std::size_t>(early)];
    invalid.rating = 9;
    Database db(url, false);
    db.execute("UPDATE photos SET data=? WHERE id=?", {ostrel::toJson(invalid), invalid.id.text()});
    db.execute("UPDATE photos SET data='[]' WHERE id=?",
               {photos[static_cast<std::size_t>(late)].id.text()});
  };
  spoil(100, 5000);
  EXPECT_EQ(errorOf([&] { library.all(); }), "图库中的照片参数无效");
  library.save(photos);
  spoil(5000, 100);
  EXPECT_EQ(errorOf([&] { library.all(); }), "图库中的照片记录无法读取");
}

// Repeated texts (folders, camera and lens names, keywords, collections, mixer bands) are held
// once for all the records that read them; each record still reads as stored, and changing one
// record's text changes no other record.
TEST(LibraryTest, LoadedRecordsShareRepeatedTextsAndEachStillReadsAsStored) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  std::vector<Photo> photos;
  for (int i = 0; i < 700; ++i) {
    photos.push_back(fixtures::samplePhoto(i));
  }
  library.save(photos);
  std::vector<Photo> loaded = library.all();
  ASSERT_EQ(loaded, photos);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_EQ(ostrel::toJson(loaded[i]), ostrel::toJson(photos[i]));
  }
  // Photos 0 and 336 share a folder, 0 and 4 a camera and lens, 0 and 2 the collections.
  Photo& first = loaded[0];
  EXPECT_EQ(first.source.data(), loaded[336].source.data());
  EXPECT_EQ(first.capture->camera->data(), loaded[4].capture->camera->data());
  EXPECT_EQ(first.capture->lens->data(), loaded[4].capture->lens->data());
  EXPECT_EQ(first.collections[0].data(), loaded[2].collections[0].data());

  first.source = "/elsewhere";
  first.capture->camera = "Other Camera";
  first.collections[0] = "Renamed";
  first.keywords.front() = "changed";
  ostrel::ColorMixer::Mix mix;
  mix.hue = 0.5;
  ostrel::Effects effects = first.recipe.adjustments();
  effects.mixer.setMix(ostrel::ColorMixer::Band::blue, mix);
  first.recipe.setAdjustments(effects);
  for (std::size_t i = 1; i < loaded.size(); ++i) {
    ASSERT_EQ(loaded[i], photos[i]) << i;
  }
  library.save({first});
  std::vector<Photo> reloaded = library.all();
  EXPECT_EQ(reloaded[0], first);
  EXPECT_EQ(reloaded[0].capture->camera, "Other Camera");
  EXPECT_EQ(reloaded[336], photos[336]);
}

TEST(LibraryTest, EndsAreTheFirstOrLastRecordsInCatalogOrder) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  Library library(url);
  std::vector<Photo> photos;
  for (int i = 0; i < 12; ++i) {
    photos.push_back(fixtures::samplePhoto(i));
  }
  library.save(photos);
  Photo moved = photos[0];
  moved.path = "/moved/first.jpg";
  library.save({moved}); // an update keeps its place
  photos[0] = moved;
  const auto slice = [&](std::size_t from, std::size_t to) {
    return std::vector<Photo>(photos.begin() + static_cast<std::ptrdiff_t>(from),
                              photos.begin() + static_cast<std::ptrdiff_t>(to));
  };
  EXPECT_EQ(library.end(5, false), slice(0, 5));
  EXPECT_EQ(library.end(5, true), slice(7, 12));
  EXPECT_EQ(library.end(50, false), photos);
  EXPECT_EQ(library.end(50, true), photos);
  EXPECT_TRUE(library.end(0, true).empty());

  // A bad record among them fails the read as it fails a whole load.
  Database db(url, false);
  db.execute("UPDATE photos SET data='[]' WHERE id=?", {photos[10].id.text()});
  EXPECT_EQ(library.end(5, false), slice(0, 5));
  EXPECT_EQ(errorOf([&] { library.end(5, true); }), "图库中的照片记录无法读取");
}

// `text` with `piece` put in at byte `at`.
std::string insertedAt(const std::string& text, std::size_t at, std::string_view piece) {
  std::string out;
  out.reserve(text.size() + piece.size());
  out.append(text, 0, at).append(piece).append(text, at, std::string::npos);
  return out;
}

// A load parses the stored texts where it read them; escaped texts (which shrink as they are
// decoded) and texts that are not well-formed UTF-8 (read as their repaired form, as a database
// row holds them) must come out exactly as one row decoded at a time does, over many batches.
TEST(LibraryTest, LoadReadsEscapedAndRepairedTextsAsSingleRowsDo) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  { Library create(url); }
  {
    Database db(url, false);
    db.execute("BEGIN");
    for (int i = 0; i < 4700; ++i) {
      const Photo photo = fixtures::samplePhoto(i);
      std::string json = ostrel::toJson(photo);
      if (i % 7 == 0) {
        // The same source written with escapes: \u form, a quote and a backslash.
        const std::string source = "\"source\":\"";
        json = insertedAt(json, json.find(source) + source.size(), "\\u4e2d\\\"q\\\\");
      }
      if (i % 13 == 0) {
        // A byte that is not UTF-8 inside a keyword.
        json = insertedAt(json, json.find("\"keywords\":[\"") + 13, "\xFF");
      }
      if (i % 11 == 0) {
        // A repeated key, whose first occurrence counts, and a number with more digits than a
        // double holds.
        json = insertedAt(json, 1, "\"rating\":5,\"color\":\"Gr\\u00fcn\",");
        const std::string saturation = "\"saturation\":0.125";
        json = insertedAt(json, json.find(saturation) + saturation.size(), "00000000000000000001");
      }
      db.execute("INSERT INTO photos (id,path,data) VALUES (?,?,?)",
                 {photo.id.text(), photo.path, json});
    }
    db.execute("COMMIT");
  }
  std::vector<Photo> oneByOne;
  Database db(url, true);
  db.rows("SELECT id,path,data FROM photos ORDER BY rowid", {},
          [&](const Row& row) { oneByOne.push_back(Library::decode(row)); });
  ASSERT_EQ(oneByOne.size(), 4700u);
  EXPECT_EQ(oneByOne[7].source, "\u4E2D\"q\\" + fixtures::samplePhoto(7).source);
  EXPECT_EQ(oneByOne[13].keywords[0], "\uFFFD" + fixtures::samplePhoto(13).keywords[0]);
  EXPECT_EQ(oneByOne[22].rating, 5);
  EXPECT_EQ(oneByOne[22].color, "Gr\u00FCn");
  EXPECT_EQ(oneByOne[22].recipe.saturation, 0.125);
  Library library(url);
  EXPECT_EQ(library.all(), oneByOne);
  EXPECT_EQ(library.all(), oneByOne); // again, with the buffers of the first load reused
}

TEST(LibraryTest, SaveStoresRecordsInCatalogOrderAndReplacesByIdInPlace) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  std::vector<Photo> photos = {fixtures::samplePhoto(1), fixtures::samplePhoto(2),
                               fixtures::samplePhoto(3)};
  library.save(photos);
  photos[0].rate(4);
  photos[0].path = "/moved/one.jpg";
  library.save({photos[0]});
  library.save({});
  EXPECT_EQ(library.all(), photos);

  Database db(dir / "Library.sqlite", false);
  EXPECT_EQ(scalar(db, "SELECT data AS v FROM photos WHERE id=?", {photos[0].id.text()}),
            ostrel::toJson(photos[0]));
}

TEST(LibraryTest, AFailedSaveLeavesThePreviousRecords) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  const std::vector<Photo> before = {fixtures::samplePhoto(1), fixtures::samplePhoto(2)};
  library.save(before);

  Photo edited = before[0];
  edited.rate(5);
  Photo clash = fixtures::samplePhoto(3);
  clash.path = before[1].path; // the path belongs to another id
  EXPECT_EQ(errorOf([&] {
              library.save({edited, clash});
            }),
            "UNIQUE constraint failed: photos.path");
  EXPECT_EQ(library.all(), before);

  Photo invalid = fixtures::samplePhoto(4);
  invalid.flag = 2;
  EXPECT_EQ(errorOf([&] { library.save({edited, invalid}); }), "图库中的照片参数无效");
  Photo future = fixtures::samplePhoto(5);
  future.recipe.version = 2;
  EXPECT_EQ(errorOf([&] { library.save({edited, future}); }), "编辑参数版本不兼容");
  EXPECT_EQ(library.all(), before);
}

TEST(LibraryTest, MergeSupplementsByPathAndInsertsNewRecords) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  Photo stored = fixtures::samplePhoto(1);
  stored.keywords = {"b"};
  stored.rating = 0;
  stored.editedFields.clear();
  library.save({stored});

  Photo incoming = stored;
  incoming.id = ostrel::Uuid::random();
  incoming.keywords = {"a"};
  incoming.rating = 3;
  Photo fresh = fixtures::samplePhoto(2);
  fresh.collections.clear();
  Photo freshAgain = fresh;
  freshAgain.id = ostrel::Uuid::random();
  freshAgain.collections = {"Trip"};
  library.merge({incoming, fresh, freshAgain});

  const auto photos = library.all();
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0].id, stored.id);
  EXPECT_EQ(photos[0].keywords, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(photos[0].rating, 3);
  EXPECT_EQ(photos[1].id, fresh.id); // the second record of the same path supplemented the first
  EXPECT_EQ(photos[1].collections, (std::vector<std::string>{"Trip"}));
}

TEST(LibraryTest, MergingAnAlreadyCataloguedFolderWritesNothing) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  Library library(url);
  std::vector<Photo> folder;
  for (int i = 0; i < 20; ++i) {
    folder.push_back(fixtures::samplePhoto(i));
  }
  library.merge(folder);
  Database observer(url, false);
  const std::string version = observer.dataVersion();
  const auto modified = std::filesystem::last_write_time(url);

  std::vector<Photo> rescanned = folder;
  for (auto& photo : rescanned) {
    photo.id = ostrel::Uuid::random();
  }
  library.merge(rescanned);
  EXPECT_EQ(observer.dataVersion(), version);
  EXPECT_EQ(std::filesystem::last_write_time(url), modified);
  EXPECT_EQ(library.all(), folder);
}

TEST(LibraryTest, AFailedMergeRollsBackTheWholeMerge) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  const Photo stored = fixtures::samplePhoto(1);
  library.save({stored});

  const Photo fresh = fixtures::samplePhoto(2);
  Photo sameId = fixtures::samplePhoto(3);
  sameId.id = stored.id; // new path, existing id: inserting must fail
  EXPECT_EQ(errorOf([&] {
              library.merge({fresh, sameId});
            }),
            "UNIQUE constraint failed: photos.id");
  EXPECT_EQ(library.all(), std::vector<Photo>{stored});
}

TEST(LibraryTest, RemoveReferencesDeletesByIdAndIgnoresUnknownIds) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  const std::vector<Photo> photos = {fixtures::samplePhoto(1), fixtures::samplePhoto(2),
                                     fixtures::samplePhoto(3)};
  library.save(photos);
  library.removeReferences({photos[1].id, ostrel::Uuid::random()});
  EXPECT_EQ(paths(library.all()), (std::vector<std::string>{photos[0].path, photos[2].path}));
  library.removeReferences({});
}

// A new catalog is made under a hidden temporary name and appears under its own name only when
// complete, so an interrupted creation leaves nothing that a later open would refuse.
TEST(LibraryTest, AFailedCreationLeavesNothingSoTheNextOpenCreatesIt) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  bool visibleWhenInterrupted = true;
  std::size_t temporariesWhenInterrupted = 0;
  EXPECT_EQ(errorOf([&] {
              Library library(url, [&] {
                visibleWhenInterrupted = std::filesystem::exists(url);
                temporariesWhenInterrupted = fixtures::temporaries(dir.path()).size();
                throw OstrelError("interrupted");
              });
            }),
            "interrupted");
  EXPECT_FALSE(visibleWhenInterrupted);
  EXPECT_EQ(temporariesWhenInterrupted, 1u);
  EXPECT_FALSE(std::filesystem::exists(url));
  EXPECT_TRUE(fixtures::temporaries(dir.path()).empty());
  Library library(url);
  EXPECT_TRUE(library.all().empty());
}

// A child process that starts creating the catalog at `url` and stops where the new file exists
// but has no table yet, until it is killed or released. Once released it opens the finished
// catalog and exits with the number of records it finds (100 when that fails).
class CreatingChild {
public:
  explicit CreatingChild(const std::filesystem::path& url) {
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) {
      throw std::runtime_error("no pipe");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      create(url);
    }
    char byte = 0;
    if (pid_ < 0 || ::read(ready_[0], &byte, 1) != 1) {
      throw std::runtime_error("the child did not stop");
    }
  }
  ~CreatingChild() {
    for (const int fd : {ready_[0], ready_[1], release_[0], release_[1]}) {
      ::close(fd);
    }
  }

  // Kills it where it stopped, or lets it go on; returns its wait status.
  int kill() { return finish(true); }
  int release() { return finish(false); }

private:
  [[noreturn]] void create(const std::filesystem::path& url) {
    try {
      Library library(url, [&] {
        char byte = 1;
        if (::write(ready_[1], &byte, 1) != 1 || ::read(release_[0], &byte, 1) != 1) {
          ::_exit(101);
        }
      });
      // Counted with SQL: the pool threads that Library::all uses do not survive a fork.
      Database db(url, true);
      ::_exit(std::stoi(scalar(db, "SELECT count(*) AS v FROM photos")));
    } catch (...) {
      ::_exit(100);
    }
  }

  int finish(bool killed) {
    char byte = 1;
    if (killed) {
      ::kill(pid_, SIGKILL);
    } else if (::write(release_[1], &byte, 1) != 1) {
      return -1;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return status;
  }

  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(LibraryTest, AProcessKilledWhileCreatingTheCatalogLeavesNoHalfMadeOne) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  ASSERT_TRUE(WIFSIGNALED(CreatingChild(url).kill()));
  const auto left = fixtures::temporaries(dir.path());
  ASSERT_EQ(left.size(), 1u);

  { EXPECT_TRUE(Library(url).all().empty()); }
  // The killed creation's file is removed when the catalog opens once it has lain there for an
  // hour; until then it may belong to a creation still at work.
  EXPECT_EQ(fixtures::temporaries(dir.path()), left);
  fixtures::backdate(dir / left[0], std::chrono::hours(2));
  { EXPECT_TRUE(Library(url).all().empty()); }
  EXPECT_TRUE(fixtures::temporaries(dir.path()).empty());
}

// Two processes making the same new catalog at once: the one that finishes second opens the
// catalog the first one finished, instead of reading a half-made file.
TEST(LibraryTest, TwoProcessesCreatingOneCatalogBothOpenTheFinishedOne) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  CreatingChild child(url);
  const std::string error = errorOf([&] {
    Library library(url);
    library.save({fixtures::samplePhoto(1)});
  });
  const int status = child.release();
  EXPECT_EQ(error, "(no error)");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1); // the child found the record saved here
  EXPECT_EQ(Library(url).all(), std::vector<Photo>{fixtures::samplePhoto(1)});
  EXPECT_TRUE(fixtures::temporaries(dir.path()).empty());
}

// A process killed while it saves must leave a catalog that opens and holds every batch whose
// transaction committed, and no part of the batch it was writing.
TEST(LibraryTest, AProcessKilledWhileSavingLeavesEveryCommittedRecord) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  { Library create(url); }
  constexpr int batchSize = 400;
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    Library library(url);
    for (int batch = 0;; ++batch) {
      std::vector<Photo> photos;
      for (int i = 0; i < batchSize; ++i) {
        photos.push_back(fixtures::samplePhoto(batch * batchSize + i));
      }
      library.save(photos);
      if (::write(channel[1], &batch, sizeof batch) != sizeof batch) {
        ::_exit(1);
      }
    }
  }
  ::close(channel[1]);
  int committed = -1;
  int batch = 0;
  while (committed < 3 && ::read(channel[0], &batch, sizeof batch) == sizeof batch) {
    committed = batch;
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(channel[0]);
  ASSERT_TRUE(WIFSIGNALED(status));

  Library library(url);
  const auto photos = library.all();
  EXPECT_GE(photos.size(), static_cast<std::size_t>((committed + 1) * batchSize));
  EXPECT_EQ(photos.size() % batchSize, 0u);
  for (std::size_t i = 0; i < photos.size(); ++i) {
    ASSERT_EQ(photos[i], fixtures::samplePhoto(static_cast<int>(i))) << i;
  }
}

} // namespace
