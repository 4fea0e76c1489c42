#pragma once

// One SQLite connection, the only layer over the SQLite C API. Everything crosses it as text:
// parameters are bound as text and every result column is read back as its text form, so callers
// compare and parse strings ("1", "ok", "TEXT"). Two kinds of connection exist: the read-write
// connection of the application's own catalog, and a read-only, immutable connection for foreign
// files (catalog backups, other applications' catalogs) that can neither be written to nor lock
// anything. SQL failures are thrown as OstrelError carrying SQLite's own English message.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel {

// One result row: column name to text value. A NULL column is absent; when two result columns
// share a name, the later non-NULL one is the value found. Values are valid UTF-8 (invalid byte
// sequences arrive as U+FFFD). A row handed to a visitor is only valid during that call.
class Row {
public:
  // The value of `column`, or nullptr when the column is NULL or not in the result.
  const std::string* find(std::string_view column) const;
  // The value of `column`, or the empty text when it is NULL or missing.
  std::string_view text(std::string_view column) const;

private:
  friend class Statement;
  const std::vector<std::string>* names_ = nullptr;
  std::vector<std::string> values_;
  std::vector<char> present_;
};

using RowVisitor = std::function<void(const Row&)>;
using Parameters = std::vector<std::string_view>;

// One result row as SQLite holds it, for readers of many rows that want no copy: columns by
// position, a NULL column as nothing. The texts are the stored bytes, not yet checked as UTF-8;
// pass each through `Database::wellFormed` to see what a `Row` would hold. Valid only during
// the visit.
class RawRow {
public:
  int size() const { return columns_; }
  std::optional<std::string_view> column(int index) const;

private:
  friend class Statement;
  sqlite3_stmt* statement_ = nullptr;
  int columns_ = 0;
};

using RawRowVisitor = std::function<void(const RawRow&)>;

// A prepared statement that can be run many times with new parameters. It belongs to the
// Database that made it and must go away before it. Running resets it afterwards, so a statement
// that is kept between runs holds no lock and no open read.
class Statement {
public:
  Statement(sqlite3* connection, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;

  // Binds `parameters` in order as text and steps to completion, handing each row to `visit`.
  // An error thrown by the visitor stops the statement and is passed on unchanged.
  void run(const Parameters& parameters, const RowVisitor& visit = {});
  // The same, handing each row over uncopied and unchecked.
  void runRaw(const Parameters& parameters, const RawRowVisitor& visit);

private:
  [[noreturn]] void fail();
  void finishRun();
  void bind(const Parameters& parameters);
  // Steps once; false when the statement is done.
  bool step();

  sqlite3* connection_;
  sqlite3_stmt* statement_ = nullptr;
  std::vector<std::string> names_;
  Row row_;
};

class Database {
public:
  // How a file is opened.
  enum class Mode {
    // Read-write, created when missing: the catalog's own connection.
    catalog,
    // Read-only and immutable, with a cap on the size of a value: a foreign file.
    foreign,
    // Read-only beside the catalog's own connection: takes SQLite's locks, so it sees what that
    // connection has committed and nothing half-written; never creates the file.
    reader,
  };

  // Opens `path` (through `uri`) in `mode`. Throws OstrelError "无法打开目录文件" when SQLite
  // cannot open it.
  Database(const std::filesystem::path& path, Mode mode);
  // Mode::foreign when `readOnly`, else Mode::catalog.
  Database(const std::filesystem::path& path, bool readOnly)
      : Database(path, readOnly ? Mode::foreign : Mode::catalog) {}
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement with text parameters, handing each row to `visit` in SQLite's order.
  void rows(std::string_view sql, const Parameters& parameters, const RowVisitor& visit);
  // The same, handing each row over uncopied and unchecked (see RawRow).
  void rawRows(std::string_view sql, const Parameters& parameters, const RawRowVisitor& visit);
  // The same for a statement that reads most of the file in order (a whole catalog): the file is
  // read ahead in large blocks while it runs, not page by page (see ReadAhead.hpp).
  void scanRows(std::string_view sql, const Parameters& parameters, const RawRowVisitor& visit);
  // Runs one statement for its effect; rows it yields are read and dropped.
  void execute(std::string_view sql, const Parameters& parameters = {});
  // Prepares a statement to be run repeatedly (see Statement).
  Statement prepare(std::string_view sql);
  // "PRAGMA data_version": changes when another connection commits to the same file.
  std::string dataVersion();
  // The file this connection reads.
  std::filesystem::path file() const;

  // The one form in which SQLite is given a file name (to open it, or as the target of
  // "VACUUM INTO"): a "file:" URI of the absolute path with every byte other than A-Z a-z 0-9
  // - . _ ~ and "/" percent-encoded. SQLite reads any name that begins with "file:" as a URI, so a
  // plain name could open another file; in this form "?", "#", "%" or a leading "file:" in a
  // name cannot change which file is opened or which URI parameters apply.
  static std::string uri(const std::filesystem::path& path);

  // `text` as a Row holds it: unchanged when it is well-formed UTF-8 (then `repaired` is left
  // alone and nothing is copied), otherwise with every ill-formed sequence replaced by U+FFFD,
  // written to `repaired` and returned from there.
  static std::string_view wellFormed(std::string_view text, std::string& repaired);

  // The largest string or blob a foreign file may hand back (SQLite's length limit).
  static constexpr int foreignLengthLimit = 16 * 1024 * 1024;

private:
  sqlite3* handle_ = nullptr;
};

} // namespace ostrel
