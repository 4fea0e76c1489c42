#pragma once

// The stand-in's own small layer over SQLite: one connection in WAL mode with foreign keys on,
// statements prepared once per SQL text, typed parameters and columns, and write transactions
// that take the write lock at their start (BEGIN IMMEDIATE) and roll back when the work throws.
// A Database is not thread-safe; the Store serialises access to it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace standin {

// Bytes bound as a BLOB rather than as text.
struct Blob {
  std::string_view bytes;
};

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string_view, Blob>;

// One result row, valid during the visit only.
class SqlRow {
public:
  explicit SqlRow(sqlite3_stmt* statement) : statement_(statement) {}
  bool isNull(int column) const;
  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;
  std::string blob(int column) const;

private:
  sqlite3_stmt* statement_;
};

class Database {
public:
  // Opens (creating when missing) the database file. Throws StandinError.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or more statements without parameters.
  void execute(std::string_view sql);
  // Runs one statement, handing each row to `visit`; returns the number of rows changed.
  int run(std::string_view sql, const std::vector<SqlValue>& parameters = {},
          const std::function<void(const SqlRow&)>& visit = {});
  std::int64_t lastInsertRowid() const;

  int userVersion();
  void setUserVersion(int version);

  // Runs `work` inside BEGIN IMMEDIATE … COMMIT; rolls back and rethrows when it throws.
  template <typename Work> auto immediate(Work&& work) {
    begin();
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        commit();
      } else {
        auto result = work();
        commit();
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

private:
  struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
  };
  using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

  sqlite3_stmt* prepared(std::string_view sql);
  [[noreturn]] void fail(std::string_view what) const;
  void begin();
  void commit();
  void rollback() noexcept;

  sqlite3* connection_ = nullptr;
  std::map<std::string, StatementHandle, std::less<>> statements_;
};

} // namespace standin
