#pragma once

// The journal: every request the stand-in saw, so tests judge what went over the wire. Secrets
// never enter it: an Authorization header is reduced to whose token it carries ("bearer of user
// <id>", or "unknown"), a Cookie to its length, and every "password" in a JSON body to its length
// in characters. Binary and large bodies are summarised by their size. The journal keeps the
// latest 10,000 entries.
//
// Answers sent piece by piece (the trickled, cut and huge bodies of the hostile modes) also note
// how their delivery went on: how many body bytes went out and how it ended, so a test sees
// when the client closed the connection before the end. Tests may watch the journal as it
// changes, or wait for an entry to reach a state.

#include "standin/base/Clock.hpp"
#include "standin/http/Message.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

// How the body of an answer went out.
enum class BodyDelivery {
  Whole,    // in one piece (not followed byte by byte)
  Sending,  // piece by piece, under way
  Complete, // piece by piece, all of it
  Closed,   // the client closed the connection before the end
  Cut,      // cut short on purpose
  Stopped,  // cut short by the stand-in's stop
};

std::string_view describe(BodyDelivery delivery);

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
  BodyDelivery delivery = BodyDelivery::Whole;
  // Body bytes sent so far, for an answer sent piece by piece.
  std::size_t bodyBytesSent = 0;
  // The connection's TLS handshake resumed an earlier session.
  bool resumedSession = false;

  std::optional<std::string_view> header(std::string_view name) const;
};

class Journal {
public:
  using Observer = std::function<void(const JournalEntry&)>;

  // Records `entry` and gives its sequence number.
  std::uint64_t record(JournalEntry entry);
  // Notes the progress of the answer to entry `sequence`.
  void noteDelivery(std::uint64_t sequence, BodyDelivery delivery, std::size_t bodyBytesSent);
  // Calls `observer` with every recorded entry and every delivery note, on the thread that made
  // it, outside the journal's lock. One observer at a time; an empty one stops watching.
  void watch(Observer observer);
  // Waits until an entry satisfies `matches` (true) or `timeout` has passed (false).
  bool waitFor(const std::function<bool(const JournalEntry&)>& matches,
               std::chrono::milliseconds timeout) const;

  std::vector<JournalEntry> entries() const;
  // The entries whose path (the target before "?") equals `path`.
  std::vector<JournalEntry> entriesFor(std::string_view path) const;
  void clear();

private:
  void notify(const JournalEntry& entry);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<JournalEntry> entries_;
  std::mutex observerMutex_;
  Observer observer_;
  std::uint64_t next_ = 1;
};

// `body` as the journal keeps it.
std::string redactBody(std::string_view body, std::string_view contentType);

} // namespace standin
