/*
 * Opens SQLite connections and runs SQL on them through one cycle: bind, step, hand over the row,
 * reset. The row functions of Database build a Statement for a single call, while prepare gives
 * the caller one to keep and rerun. Results take one of two paths: run copies each column into a
 * reused Row and repairs its UTF-8, while runRaw exposes the live statement without copying. Both
 * share bind, step and finishRun, so completion, an SQL error and a throwing visitor each leave
 * the statement reset.
 */
#include "ostrel/catalog/Database.hpp"

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/catalog/ReadAhead.hpp"

#include <cstdint>
#include <cstring>
#include <sqlite3.h>

namespace ostrel {

namespace {

// How long SQLite keeps retrying a locked database before the statement fails as busy.
constexpr int busyTimeoutMs = 2500;

// Length of the leading run of ASCII bytes, checked eight bytes at a time: most stored text
// (JSON keys, numbers, paths) is ASCII, and every row of a load passes through here.
std::size_t asciiPrefix(std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    // The mask picks the top bit of each byte, which ASCII never sets, so the test does not depend
    // on byte order.
    if (word & 0x8080808080808080ull) {
      break;
    }
  }
  // Handles the last few bytes and finds the exact stop inside a word that failed. For "/a/é.jpg"
  // the first word fails at i = 0, and this loop then advances to 3.
  while (i < bytes.size() && !(static_cast<unsigned char>(bytes[i]) & 0x80)) {
    ++i;
  }
  return i;
}

bool isWellFormed(std::string_view bytes) {
  // An ASCII prefix ends on a character boundary, so only the rest needs the full check.
  return Text::isValidUtf8(bytes.substr(asciiPrefix(bytes)));
}

// Copies `size` bytes into `out`, with every ill-formed UTF-8 sequence replaced by U+FFFD.
void assignUtf8(std::string& out, const unsigned char* text, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(text), size);
  if (isWellFormed(bytes)) {
    out.assign(bytes);
    return;
  }
  out = Text::wellFormed(bytes);
}

struct ConnectionCloser {
  void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

void runPragma(sqlite3* connection, std::string_view sql) {
  Statement statement(connection, sql);
  statement.run({});
}

} // namespace

const std::string* Row::find(std::string_view column) const {
  // Searching backwards makes the later of two equal names win. The presence test lets a NULL
  // there fall through to an earlier column.
  for (std::size_t i = values_.size(); i-- > 0;) {
    if (present_[i] && (*names_)[i] == column) {
      return &values_[i];
    }
  }
  return nullptr;
}

std::string_view Row::text(std::string_view column) const {
  const std::string* value = find(column);
  return value ? std::string_view(*value) : std::string_view();
}

std::optional<std::string_view> RawRow::column(int index) const {
  if (index < 0 || index >= columns_ || sqlite3_column_type(statement_, index) == SQLITE_NULL) {
    return std::nullopt;
  }
  // The order of calls matters: the type is read before any conversion, and the byte count after
  // the conversion to text, so that it measures that text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, index));
  return text ? std::string_view(text, size) : std::string_view();
}

Statement::Statement(sqlite3* connection, std::string_view sql) : connection_(connection) {
  // A length one past the text tells SQLite it may read up to the terminating zero byte.
  const std::string text(sql);
  if (sqlite3_prepare_v2(connection_, text.c_str(), static_cast<int>(text.size() + 1), &statement_,
                         nullptr) != SQLITE_OK) {
    // The message is copied first because later SQLite calls may overwrite it. The destructor does
    // not run when a constructor throws, so the statement is finalized here.
    const std::string message = sqlite3_errmsg(connection_);
    sqlite3_finalize(statement_);
    throw OstrelError(message);
  }
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), statement_(other.statement_),
      names_(std::move(other.names_)) {
  // Leaves finalizing to the new owner; finalizing a null statement does nothing. The row is not
  // moved, since run points it at the names again.
  other.statement_ = nullptr;
}

void Statement::fail() {
  const std::string message = sqlite3_errmsg(connection_);
  finishRun();
  throw OstrelError(message);
}

void Statement::finishRun() {
  sqlite3_reset(statement_);
  // A reset alone keeps the old bindings, and a later run with fewer parameters would then reuse
  // them instead of seeing NULL.
  sqlite3_clear_bindings(statement_);
}

void Statement::bind(const Parameters& parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the bytes, so the caller's
    // text need not outlive the call.
    if (sqlite3_bind_text64(statement_, static_cast<int>(i + 1), parameters[i].data(),
                            parameters[i].size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
      fail();
    }
  }
}

bool Statement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_DONE) {
    finishRun();
    return false;
  }
  if (result != SQLITE_ROW) {
    fail();
  }
  return true;
}

void Statement::run(const Parameters& parameters, const RowVisitor& visit) {
  if (!statement_) {
    return; // An empty SQL text prepares to no statement; running it does nothing.
  }
  bind(parameters);
  const int columns = sqlite3_column_count(statement_);
  names_.resize(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement_, i);
    names_[static_cast<std::size_t>(i)] = name ? name : "";
  }
  row_.names_ = &names_;
  // The strings stay allocated from row to row, so later rows can reuse their memory.
  row_.values_.resize(names_.size());
  row_.present_.assign(names_.size(), 0);
  while (step()) {
    // Stepping goes on without a visitor, because a statement may need several steps to finish its
    // work.
    if (!visit) {
      continue;
    }
    for (int i = 0; i < columns; ++i) {
      const auto index = static_cast<std::size_t>(i);
      if (sqlite3_column_type(statement_, i) == SQLITE_NULL) {
        // The value still holds an earlier row's text; only this flag hides it.
        row_.present_[index] = 0;
        continue;
      }
      const auto* text = sqlite3_column_text(statement_, i);
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, i));
      assignUtf8(row_.values_[index], text, size);
      row_.present_[index] = 1;
    }
    try {
      visit(row_);
    } catch (...) {
      // Without this reset the abandoned statement would keep its read open.
      finishRun();
      throw;
    }
  }
}

void Statement::runRaw(const Parameters& parameters, const RawRowVisitor& visit) {
  if (!statement_) {
    return;
  }
  bind(parameters);
  RawRow row;
  row.statement_ = statement_;
  row.columns_ = sqlite3_column_count(statement_);
  while (step()) {
    try {
      visit(row);
    } catch (...) {
      finishRun();
      throw;
    }
  }
}

Database::Database(const std::filesystem::path& path, Mode mode) {
  const bool readOnly = mode != Mode::catalog;
  // With immutable=1 SQLite takes no locks and assumes the file does not change, so the reader
  // mode, which runs beside a writer, must go without it.
  const char* parameters = mode == Mode::catalog   ? "?mode=rwc"
                           : mode == Mode::foreign ? "?mode=ro&immutable=1"
                                                   : "?mode=ro";
  const std::string name = uri(path) + parameters;
  const int flags = SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX |
                    (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3* opened = nullptr;
  const int result = sqlite3_open_v2(name.c_str(), &opened, flags, ReadAheadScope::vfsName());
  Connection connection(opened);
  if (result != SQLITE_OK || !connection) {
    throw OstrelError("无法打开目录文件");
  }
  sqlite3_busy_timeout(connection.get(), busyTimeoutMs);
  if (mode == Mode::foreign) {
    sqlite3_limit(connection.get(), SQLITE_LIMIT_LENGTH, foreignLengthLimit);
  }
  if (readOnly) {
    // Limits which functions and virtual tables the views and triggers stored in the file may use.
    runPragma(connection.get(), "PRAGMA trusted_schema = OFF");
    runPragma(connection.get(), "PRAGMA query_only = ON");
  }
  handle_ = connection.release();
}

Database::~Database() {
  sqlite3_close(handle_);
}

void Database::rows(std::string_view sql, const Parameters& parameters, const RowVisitor& visit) {
  Statement statement(handle_, sql);
  statement.run(parameters, visit);
}

void Database::rawRows(std::string_view sql, const Parameters& parameters,
                       const RawRowVisitor& visit) {
  Statement statement(handle_, sql);
  statement.runRaw(parameters, visit);
}

void Database::scanRows(std::string_view sql, const Parameters& parameters,
                        const RawRowVisitor& visit) {
  Statement statement(handle_, sql);
  // Declared after the statement, so it ends before the statement is finalized.
  const ReadAheadScope readAhead(handle_);
  statement.runRaw(parameters, visit);
}

// The result points into either argument, so both must outlive it, and reusing the buffer
// invalidates an earlier repaired result.
std::string_view Database::wellFormed(std::string_view text, std::string& repaired) {
  if (isWellFormed(text)) {
    return text;
  }
  repaired = Text::wellFormed(text);
  return repaired;
}

void Database::execute(std::string_view sql, const Parameters& parameters) {
  rows(sql, parameters, {});
}

Statement Database::prepare(std::string_view sql) {
  return Statement(handle_, sql);
}

// Values are comparable only on the same connection, whose own commits leave the number unchanged.
// Restore relies on this to notice other writers.
std::string Database::dataVersion() {
  std::optional<std::string> version;
  rows("PRAGMA data_version", {}, [&](const Row& row) {
    const std::string* value = row.find("data_version");
    version = value ? std::optional<std::string>(*value) : std::nullopt;
  });
  if (!version) {
    throw OstrelError("无法确认当前图库状态");
  }
  return *version;
}

std::filesystem::path Database::file() const {
  const char* name = sqlite3_db_filename(handle_, "main");
  return name ? std::filesystem::path(name) : std::filesystem::path();
}

std::string Database::uri(const std::filesystem::path& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const std::string absolute = std::filesystem::absolute(path).string();
  std::string uri = "file://";
  uri.reserve(uri.size() + absolute.size() * 3);
  for (const char byte : absolute) {
    const auto c = static_cast<unsigned char>(byte);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri.push_back(byte);
      continue;
    }
    uri.push_back('%');
    uri.push_back(hex[c >> 4]);
    uri.push_back(hex[c & 0x0F]);
  }
  return uri;
}

} // namespace ostrel
