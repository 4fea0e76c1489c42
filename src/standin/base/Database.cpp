#include "standin/base/Database.hpp"

#include "standin/base/Error.hpp"

#include <sqlite3.h>

namespace standin {

bool SqlRow::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqlRow::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string SqlRow::text(int column) const {
  const auto* bytes = sqlite3_column_text(statement_, column);
  // The size is asked for after the text, because `sqlite3_column_text` may convert the column to
  // UTF-8 first and the count must be that of the converted bytes.
  const int size = sqlite3_column_bytes(statement_, column);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
               : std::string();
}

std::optional<std::string> SqlRow::optionalText(int column) const {
  if (isNull(column)) {
    return std::nullopt;
  }
  return text(column);
}

std::string SqlRow::blob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both come back as
  // an empty string.
  return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

void Database::StatementDeleter::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

Database::Database(const std::filesystem::path& file) {
  const int status = sqlite3_open_v2(file.c_str(), &connection_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                         SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                                     nullptr);
  if (status != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, and the message belongs to
    // it. It is therefore copied before the close; a null connection means the handle could not be
    // allocated.
    const std::string message = connection_ ? sqlite3_errmsg(connection_) : "out of memory";
    sqlite3_close(connection_);
    connection_ = nullptr;
    throw StandinError("cannot open " + file.string() + ": " + message);
  }
  sqlite3_extended_result_codes(connection_, 1);
  sqlite3_busy_timeout(connection_, 5000);
  execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;"
          "PRAGMA trusted_schema = OFF;");
}

Database::~Database() {
  // The cached statements must be finalized first: `sqlite3_close` refuses to close a connection
  // that still has any.
  statements_.clear();
  sqlite3_close(connection_);
}

void Database::fail(std::string_view what) const {
  throw StandinError(std::string(what) + ": " + sqlite3_errmsg(connection_));
}

void Database::execute(std::string_view sql) {
  // `sqlite3_exec` needs a terminating zero, which a `string_view` does not promise.
  const std::string text(sql);
  if (sqlite3_exec(connection_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail("SQL failed");
  }
}

sqlite3_stmt* Database::prepared(std::string_view sql) {
  if (const auto found = statements_.find(sql); found != statements_.end()) {
    return found->second.get();
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(connection_, sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    fail("cannot prepare statement");
  }
  // The map owns the statement until the `Database` is destroyed; callers get a borrowed pointer
  // and must not finalize it.
  statements_.emplace(std::string(sql), StatementHandle(statement));
  return statement;
}

int Database::run(std::string_view sql, const std::vector<SqlValue>& parameters,
                  const std::function<void(const SqlRow&)>& visit) {
  sqlite3_stmt* statement = prepared(sql);
  // Runs on each way out, also when binding, stepping or `visit` throws, so the cached statement
  // is ready for its next use and keeps no read open. Since equal SQL text shares one statement,
  // `visit` must not run the same text again.
  struct Reset {
    sqlite3_stmt* statement;
    ~Reset() {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
    }
  } reset{statement};
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // SQLite numbers parameters from 1, so `parameters[0]` is bound to index 1.
    const int index = static_cast<int>(i) + 1;
    const auto& value = parameters[i];
    int status = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      status = sqlite3_bind_null(statement, index);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
      status = sqlite3_bind_int64(statement, index, *number);
    } else if (const auto* text = std::get_if<std::string_view>(&value)) {
      status = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    } else {
      const auto& blob = std::get<Blob>(value);
      status = sqlite3_bind_blob64(statement, index, blob.bytes.data(), blob.bytes.size(),
                                   SQLITE_TRANSIENT);
    }
    if (status != SQLITE_OK) {
      fail("cannot bind parameter");
    }
  }
  while (true) {
    const int status = sqlite3_step(statement);
    if (status == SQLITE_DONE) {
      break;
    }
    if (status != SQLITE_ROW) {
      fail("SQL failed");
    }
    if (visit) {
      visit(SqlRow(statement));
    }
  }
  return sqlite3_changes(connection_);
}

std::int64_t Database::lastInsertRowid() const {
  return sqlite3_last_insert_rowid(connection_);
}

int Database::userVersion() {
  int version = 0;
  run("PRAGMA user_version", {},
      [&](const SqlRow& row) { version = static_cast<int>(row.integer(0)); });
  return version;
}

void Database::setUserVersion(int version) {
  execute("PRAGMA user_version = " + std::to_string(version));
}

void Database::begin() {
  execute("BEGIN IMMEDIATE");
}
void Database::commit() {
  execute("COMMIT");
}

void Database::rollback() noexcept {
  // Called while an exception is on its way to the caller, so the result is ignored: throwing from
  // here would end the program.
  sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace standin
