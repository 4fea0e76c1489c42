#include "ostrel/catalog/Database.hpp"

#include "fixtures/Errors.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Error.hpp"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace {

using fixtures::errorOf;
using ostrel::Database;
using ostrel::RawRow;
using ostrel::Row;

// Collects the values of the given columns of every row; a NULL column reads as "<null>".
std::vector<std::vector<std::string>> collect(Database& db, std::string_view sql,
                                              const std::vector<std::string>& columns,
                                              const ostrel::Parameters& parameters = {}) {
  std::vector<std::vector<std::string>> result;
  db.rows(sql, parameters, [&](const Row& row) {
    std::vector<std::string> values;
    for (const auto& column : columns) {
      const std::string* value = row.find(column);
      values.push_back(value ? *value : "<null>");
    }
    result.push_back(values);
  });
  return result;
}

std::filesystem::path makeMarkedFile(const fixtures::TempDir& dir, const std::string& name,
                                     const std::string& marker) {
  const auto path = dir / name;
  Database db(path, false);
  db.execute("CREATE TABLE marker (name TEXT)");
  db.execute("INSERT INTO marker VALUES (?)", {marker});
  return path;
}

TEST(DatabaseTest, RowsAreTextWithNullColumnsLeftOutAndLaterDuplicatesWinning) {
  fixtures::TempDir dir;
  Database db(dir / "a.sqlite", false);
  const auto rows = collect(db, "SELECT 1 AS n, 2.5 AS r, NULL AS z, 'x' AS d, 'y' AS d, ? AS p",
                            {"n", "r", "z", "d", "p", "missing"}, {"param"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "2.5", "<null>", "y", "param", "<null>"}));

  // A later NULL column does not hide an earlier value of the same name.
  const auto nullLater = collect(db, "SELECT 'x' AS d, NULL AS d", {"d"});
  EXPECT_EQ(nullLater[0][0], "x");
}

TEST(DatabaseTest, InvalidUtf8ArrivesWithReplacementCharacters) {
  fixtures::TempDir dir;
  Database db(dir / "a.sqlite", false);
  const std::map<std::string, std::string> cases = {
      {"CAST(X'41FF42' AS TEXT)", "A\xEF\xBF\xBD"
                                  "B"},
      {"CAST(X'E4BDA0' AS TEXT)", "\xE4\xBD\xA0"},
      {"CAST(X'E4BD41' AS TEXT)", "\xEF\xBF\xBD"
                                  "A"}, // truncated sequence: one U+FFFD
      {"CAST(X'EDA080' AS TEXT)", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
      {"CAST(X'F0908D' AS TEXT)", "\xEF\xBF\xBD"},                         // cut off at the end
      {"CAST(X'4142434445464748494AFF4B' AS TEXT)", "ABCDEFGHIJ\xEF\xBF\xBD"
                                                    "K"}, // after ASCII
      {"CAST(X'414243444546474849E4BDA0' AS TEXT)", "ABCDEFGHI\xE4\xBD\xA0"},
  };
  for (const auto& [expression, expected] : cases) {
    const auto rows = collect(db, "SELECT " + expression + " AS v", {"v"});
    EXPECT_EQ(rows.at(0).at(0), expected) << expression;

    // Raw rows hand over the stored bytes; wellFormed makes of them what a Row holds.
    std::optional<std::string> raw;
    std::string repaired;
    db.rawRows("SELECT " + expression + ", NULL", {}, [&](const RawRow& row) {
      ASSERT_EQ(row.size(), 2);
      EXPECT_FALSE(row.column(1));
      EXPECT_FALSE(row.column(2));
      raw = std::string(Database::wellFormed(*row.column(0), repaired));
    });
    EXPECT_EQ(raw, expected) << expression;
  }
}

TEST(DatabaseTest, SqlFailuresCarrySqliteMessagesAndLeaveTheConnectionUsable) {
  fixtures::TempDir dir;
  Database db(dir / "a.sqlite", false);
  db.execute("CREATE TABLE t (k TEXT PRIMARY KEY)");
  db.execute("INSERT INTO t VALUES ('a')");
  EXPECT_EQ(errorOf([&] { db.execute("SELEC 1"); }), "near \"SELEC\": syntax error");
  EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO t VALUES (?)", {"a"}); }),
            "UNIQUE constraint failed: t.k");
  EXPECT_EQ(errorOf([&] { db.execute("SELECT ?", {"a", "b"}); }), "column index out of range");

  // A statement that yields rows can run for its effect; its rows are dropped.
  db.execute("PRAGMA table_info('t')");

  // The visitor's own error stops the statement and passes through unchanged.
  int seen = 0;
  EXPECT_THROW(
      db.rows("WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 10) "
              "SELECT v FROM n",
              {},
              [&](const Row&) {
                ++seen;
                throw std::logic_error("stop");
              }),
      std::logic_error);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(collect(db, "SELECT COUNT(*) AS c FROM t", {"c"})[0][0], "1");
}

TEST(DatabaseTest, KeptStatementsRunAgainWithNewParameters) {
  fixtures::TempDir dir;
  Database db(dir / "a.sqlite", false);
  db.execute("CREATE TABLE t (k TEXT)");
  auto insert = db.prepare("INSERT INTO t VALUES (?)");
  for (const char* value : {"a", "b", "c"}) {
    insert.run({value});
  }
  EXPECT_EQ(collect(db, "SELECT group_concat(k) AS all_keys FROM t", {"all_keys"})[0][0], "a,b,c");
}

TEST(DatabaseTest, FilesThatCannotBeOpenedAreRefused) {
  fixtures::TempDir dir;
  EXPECT_EQ(errorOf([&] { Database(dir / "missing.sqlite", true); }), "无法打开目录文件");
  EXPECT_EQ(errorOf([&] { Database(dir / "no" / "folder.sqlite", false); }), "无法打开目录文件");
}

TEST(DatabaseTest, ForeignFilesAreReadOnlyAndLimited) {
  fixtures::TempDir dir;
  const auto path = makeMarkedFile(dir, "a.sqlite", "a");
  Database foreign(path, true);
  EXPECT_EQ(collect(foreign, "SELECT name FROM marker", {"name"})[0][0], "a");
  EXPECT_EQ(errorOf([&] { foreign.execute("INSERT INTO marker VALUES ('b')"); }),
            "attempt to write a readonly database");
  EXPECT_EQ(errorOf([&] { foreign.execute("SELECT zeroblob(16777217)"); }),
            "string or blob too big");
  EXPECT_EQ(collect(foreign, "PRAGMA trusted_schema", {"trusted_schema"})[0][0], "0");
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-journal"));
}

// A reader beside the catalog's connection: sees what it commits, writes nothing, and never makes
// a file that is not there.
TEST(DatabaseTest, ReadersSeeCommitsAndNeitherWriteNorCreate) {
  fixtures::TempDir dir;
  const auto path = makeMarkedFile(dir, "a.sqlite", "a");
  Database catalog(path, Database::Mode::catalog);
  Database reader(path, Database::Mode::reader);
  EXPECT_EQ(reader.file(), std::filesystem::absolute(path));
  catalog.execute("INSERT INTO marker VALUES ('b')");
  EXPECT_EQ(collect(reader, "SELECT count(*) AS n FROM marker", {"n"})[0][0], "2");
  EXPECT_EQ(errorOf([&] { reader.execute("INSERT INTO marker VALUES ('c')"); }),
            "attempt to write a readonly database");
  EXPECT_EQ(errorOf([&] { Database(dir / "missing.sqlite", Database::Mode::reader); }),
            "无法打开目录文件");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));
}

TEST(DatabaseTest, ForeignFileNamesWithUriCharactersOpenTheRightFile) {
  fixtures::TempDir dir;
  // Decoys: what a naive URI would open for each tricky name.
  makeMarkedFile(dir, "odd", "decoy-query");
  makeMarkedFile(dir, "odd%3Fname.sqlite", "decoy-escape");
  makeMarkedFile(dir, "oddAname.sqlite", "decoy-percent");
  for (const std::string name : {"odd?name.sqlite", "odd#name.sqlite", "odd%41name.sqlite",
                                 "odd?mode=rw&x=1#f%2.sqlite", "空 格.sqlite"}) {
    const auto path = makeMarkedFile(dir, name, name);
    Database foreign(path, true);
    EXPECT_EQ(collect(foreign, "SELECT name FROM marker", {"name"})[0][0], name);
  }
}

// The catalog's own file too: SQLite reads a name that begins with "file:" as a URI, which would
// open another file (or a memory database) than the one named.
TEST(DatabaseTest, CatalogFileNamesAreNeverReadAsUris) {
  fixtures::TempDir dir;
  // Relative names are the ones that can begin with "file:"; they are taken from the current
  // folder, which is put back afterwards.
  struct WorkingFolder {
    std::filesystem::path before = std::filesystem::current_path();
    ~WorkingFolder() { std::filesystem::current_path(before); }
  } working;
  std::filesystem::current_path(dir.path());
  std::filesystem::create_directory("file:odd");
  for (const std::string name :
       {"file:odd.sqlite?mode=memory", "file:odd/x.sqlite", "odd?name#x%41.sqlite"}) {
    {
      Database catalog(name, false);
      catalog.execute("CREATE TABLE marker (name TEXT)");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / name)) << name;
    Database again(dir / name, true);
    EXPECT_EQ(collect(again, "SELECT count(*) AS n FROM marker", {"n"})[0][0], "0") << name;
  }
}

TEST(DatabaseTest, UrisEscapeEverythingButUnreservedCharacters) {
  EXPECT_EQ(Database::uri("/a b/c?d#e%f~g-h_i.j"), "file:///a%20b/c%3Fd%23e%25f~g-h_i.j");
  EXPECT_EQ(Database::uri("/é"), "file:///%C3%A9");
}

TEST(DatabaseTest, DataVersionMovesWhenAnotherConnectionCommits) {
  fixtures::TempDir dir;
  Database first(dir / "a.sqlite", false);
  first.execute("CREATE TABLE t (k TEXT)");
  const std::string before = first.dataVersion();
  first.execute("INSERT INTO t VALUES ('own')");
  EXPECT_EQ(first.dataVersion(), before);
  Database second(dir / "a.sqlite", false);
  second.execute("INSERT INTO t VALUES ('other')");
  EXPECT_NE(first.dataVersion(), before);
}

// Every row of `sql` as "id=text" lines, read by a scan (read ahead in large blocks) or a plain
// raw read.
std::vector<std::string> rawTexts(Database& db, bool scan) {
  std::vector<std::string> texts;
  const auto visit = [&](const RawRow& row) {
    texts.push_back(std::string(row.column(0).value_or("<null>")) + "=" +
                    std::string(row.column(1).value_or("<null>")));
  };
  constexpr std::string_view sql = "SELECT k, v FROM t ORDER BY rowid";
  scan ? db.scanRows(sql, {}, visit) : db.rawRows(sql, {}, visit);
  return texts;
}

TEST(DatabaseTest, ScansReadEveryRowAndSeeWhatOthersCommitBetweenThem) {
  fixtures::TempDir dir;
  Database db(dir / "a.sqlite", false);
  db.execute("CREATE TABLE t (k TEXT, v TEXT)");
  db.execute("BEGIN");
  // Several read-ahead blocks of small rows, rows spilling over many pages, and a file whose end
  // falls inside a block.
  for (int i = 0; i < 3000; ++i) {
    const std::size_t size = i % 500 == 7 ? 300'000 : 200 + i % 300;
    db.execute("INSERT INTO t VALUES (?, ?)",
               {std::to_string(i), std::string(size, static_cast<char>('a' + i % 26))});
  }
  db.execute("COMMIT");
  const std::vector<std::string> plain = rawTexts(db, false);
  ASSERT_EQ(plain.size(), 3000u);
  EXPECT_EQ(rawTexts(db, true), plain);

  // Another connection changes rows all over the file between two scans; the second scan reads
  // the new texts, not a block kept from the first.
  Database other(dir / "a.sqlite", false);
  other.execute("UPDATE t SET v = 'changed ' || k WHERE k % 97 = 0");
  other.execute("DELETE FROM t WHERE k % 101 = 1");
  EXPECT_EQ(rawTexts(db, true), rawTexts(db, false));
  EXPECT_EQ(collect(db, "SELECT v FROM t WHERE k = '194'", {"v"}),
            (std::vector<std::vector<std::string>>{{"changed 194"}}));

  // The connection's own writes after a scan are read back too, and a foreign read-only
  // connection scans the same rows.
  db.execute("UPDATE t SET v = 'own' WHERE k = '5'");
  const std::vector<std::string> now = rawTexts(db, false);
  EXPECT_EQ(rawTexts(db, true), now);
  Database foreign(dir / "a.sqlite", true);
  EXPECT_EQ(rawTexts(foreign, true), now);
}

} // namespace
