/*
 * Keeps the latest exchanges in memory, where other threads can list them, wait for one or observe
 * each change. An entry is recorded first, and later delivery notes find it by the sequence number
 * that recording returned. One mutex guards the entries and another the observer; waiters are
 * woken and the observer called only after the entries' lock is released. Recording stores a body
 * as given, so redaction is a separate step for the caller.
 */
#include "standin/http/Journal.hpp"

#include "standin/base/Encoding.hpp"
#include "standin/base/Json.hpp"

#include <algorithm>
#include <optional>

namespace standin {

namespace {

constexpr std::size_t capacity = 10000;
constexpr std::size_t largestKeptBody = 64 * 1024;

void redactPasswords(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
  if (value.IsArray()) {
    for (auto& element : value.GetArray()) {
      redactPasswords(element, allocator);
    }
    return;
  }
  if (!value.IsObject()) {
    return;
  }
  for (auto& member : value.GetObject()) {
    const std::string_view name(member.name.GetString(), member.name.GetStringLength());
    if (name == "password" && member.value.IsString()) {
      const auto length =
          characterCount({member.value.GetString(), member.value.GetStringLength()});
      const std::string summary = concat({"(", std::to_string(length), " characters)"});
      // Passing the allocator makes the document copy the text, since `summary` is gone after this
      // block.
      member.value.SetString(summary.c_str(), static_cast<rapidjson::SizeType>(summary.size()),
                             allocator);
    } else {
      redactPasswords(member.value, allocator);
    }
  }
}

std::string sizeSummary(std::size_t size) {
  return concat({"(", std::to_string(size), " bytes)"});
}

} // namespace

std::optional<std::string_view> JournalEntry::header(std::string_view name) const {
  for (const auto& entry : headers) {
    if (equalsIgnoringAsciiCase(entry.name, name)) {
      return entry.value;
    }
  }
  return std::nullopt;
}

std::string redactBody(std::string_view body, std::string_view contentType) {
  if (body.empty()) {
    return {};
  }
  if (auto document = parseJson(body)) {
    redactPasswords(*document, document->GetAllocator());
    auto text = toJsonText(*document);
    // The limit applies to the redacted text, while the summary gives the size of the body as
    // sent.
    return text.size() <= largestKeptBody ? text : sizeSummary(body.size());
  }
  // Not JSON: text is kept as sent unless it might hide a password or is large.
  const bool text = contentType.starts_with("text/");
  if (!text || body.size() > largestKeptBody || body.find("password") != std::string_view::npos) {
    return sizeSummary(body.size());
  }
  return std::string(body);
}

std::string_view describe(BodyDelivery delivery) {
  switch (delivery) {
  case BodyDelivery::Whole:
    return "whole";
  case BodyDelivery::Sending:
    return "sending";
  case BodyDelivery::Complete:
    return "complete";
  case BodyDelivery::Closed:
    return "closed by the client";
  case BodyDelivery::Cut:
    return "cut";
  case BodyDelivery::Stopped:
    return "stopped";
  }
  return "?";
}

std::uint64_t Journal::record(JournalEntry entry) {
  JournalEntry recorded;
  {
    std::lock_guard lock(mutex_);
    // Numbering and appending under one lock keeps the entries in sequence order.
    entry.sequence = next_++;
    entries_.push_back(std::move(entry));
    if (entries_.size() > capacity) {
      entries_.pop_front();
    }
    // Copied while locked: once the lock is released, another thread may change or evict the
    // entry.
    recorded = entries_.back();
  }
  changed_.notify_all();
  notify(recorded);
  return recorded.sequence;
}

void Journal::noteDelivery(std::uint64_t sequence, BodyDelivery delivery,
                           std::size_t bodyBytesSent) {
  std::optional<JournalEntry> noted;
  {
    std::lock_guard lock(mutex_);
    // An entry already evicted or cleared is not found; then nobody is woken or notified.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
      if (entry->sequence == sequence) {
        entry->delivery = delivery;
        entry->bodyBytesSent = bodyBytesSent;
        noted = *entry;
        break;
      }
    }
  }
  if (noted) {
    changed_.notify_all();
    notify(*noted);
  }
}

void Journal::watch(Observer observer) {
  std::lock_guard lock(observerMutex_);
  observer_ = std::move(observer);
}

void Journal::notify(const JournalEntry& entry) {
  // Held during the call, so observer calls never overlap and `watch` cannot swap the observer in
  // the middle of one.
  std::lock_guard lock(observerMutex_);
  if (observer_) {
    observer_(entry);
  }
}

bool Journal::waitFor(const std::function<bool(const JournalEntry&)>& matches,
                      std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Entries already present count too, so a match may return at once. `matches` runs with the
  // entries locked and must not call back into the journal.
  return changed_.wait_for(lock, timeout,
                           [&] { return std::any_of(entries_.begin(), entries_.end(), matches); });
}

std::vector<JournalEntry> Journal::entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

std::vector<JournalEntry> Journal::entriesFor(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<JournalEntry> found;
  for (const auto& entry : entries_) {
    // The query is ignored: "/api/a?x=1" is found for "/api/a". Without a "?" the whole target is
    // compared.
    if (std::string_view(entry.target).substr(0, entry.target.find('?')) == path) {
      found.push_back(entry);
    }
  }
  return found;
}

void Journal::clear() {
  std::lock_guard lock(mutex_);
  // The numbering goes on, so a late delivery note for a removed entry cannot hit a new one.
  entries_.clear();
}

} // namespace standin
