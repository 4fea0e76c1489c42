#pragma once

// The journal: every request the stand-in saw, so tests judge what went over the wire. Secrets
// never enter it: an Authorization header is reduced to whose token it carries ("bearer of user
// <id>", or "unknown"), a Cookie to its length, and every "password" in a JSON body to its length
// in characters. Binary and large bodies are summarised by their size. The journal keeps the
// latest 10,000 entries.

#include "standin/base/Clock.hpp"
#include "standin/http/Message.hpp"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

struct JournalEntry {
  std::uint64_t sequence = 0;
  Millis at = 0;
  std::string host;
  std::string method;
  std::string target;
  std::vector<Header> headers;
  std::string body;
  // The status answered; 0 when no HTTP answer was given (a refused TLS handshake, a hang cut
  // short by the stop).
  int status = 0;
  // The hostile rule that shaped the answer, empty for an honest one.
  std::string hostile;

  std::optional<std::string_view> header(std::string_view name) const;
};

class Journal {
public:
  void record(JournalEntry entry);
  std::vector<JournalEntry> entries() const;
  // The entries whose path (the target before "?") equals `path`.
  std::vector<JournalEntry> entriesFor(std::string_view path) const;
  void clear();

private:
  mutable std::mutex mutex_;
  std::deque<JournalEntry> entries_;
  std::uint64_t next_ = 1;
};

// `body` as the journal keeps it.
std::string redactBody(std::string_view body, std::string_view contentType);

} // namespace standin
