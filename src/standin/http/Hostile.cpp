/*
 * Turns one-line fault rules into altered, replaced or held replies. `parseHostileRule` reads a
 * rule from text, and `HostileRules` keeps the rules in order and counts the requests matching
 * each one, which lets a rule strike only at chosen occurrences. `take` picks the rule for a
 * request; `replacementReply` then builds an answer from the rule alone, or `alterReply` spoils an
 * honest one, depending on `replacesReply`. Holding works through two sets of occurrences, held
 * and released, and a condition variable. Rules, counters and both sets share one mutex.
 */
#include "standin/http/Hostile.hpp"

#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"
#include "standin/base/Json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace standin {

namespace {

// Serves both directions: `describe` looks up the name of an action, and `parseHostileRule` finds
// the actions written as a bare word. A new action needs an entry here and the array size raised
// to match.
constexpr std::array<std::pair<HostileAction, std::string_view>, 16> actionNames = {{
    {HostileAction::Delay, "delay"},
    {HostileAction::Hang, "hang"},
    {HostileAction::Hold, "hold"},
    {HostileAction::Status, "status"},
    {HostileAction::NotJson, "not-json"},
    {HostileAction::Truncated, "truncated"},
    {HostileAction::Html, "html"},
    {HostileAction::Empty, "empty"},
    {HostileAction::DropKey, "drop"},
    {HostileAction::RetypeKey, "retype"},
    {HostileAction::RepeatIds, "repeat-ids"},
    {HostileAction::CutBody, "cut"},
    {HostileAction::HugeBody, "huge"},
    {HostileAction::Trickle, "trickle"},
    {HostileAction::Throttle, "throttle"},
    {HostileAction::UntrustedCertificate, "untrusted-certificate"},
}};

std::string_view actionName(HostileAction action) {
  for (const auto& [candidate, name] : actionNames) {
    if (candidate == action) {
      return name;
    }
  }
  return "?";
}

template <typename Number> Number parseNumber(std::string_view key, std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number in range: an empty value, "5x", a negative number and one
  // too large for `Number` are all refused.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    throw StandinError("hostile rule: " + std::string(key) + " needs a number, not '" +
                       std::string(text) + "'");
  }
  return value;
}

void setAction(HostileRule& rule, bool& hasAction, HostileAction action) {
  // A rule has exactly one action, so even the same action given twice is an error.
  if (hasAction) {
    throw StandinError("hostile rule: more than one action");
  }
  hasAction = true;
  rule.action = action;
}

// Applies `edit` to the values that the dotted `path` names below `value`.
void visitPath(rapidjson::Value& value, std::string_view path,
               const std::function<void(rapidjson::Value& parent, std::string_view key)>& edit) {
  // An array uses up no part of the path; the same path is applied to each element. With
  // "items.id", {"items":[{"id":1},{"id":2}]} has both ids edited.
  if (value.IsArray()) {
    for (auto& element : value.GetArray()) {
      visitPath(element, path, edit);
    }
    return;
  }
  if (!value.IsObject()) {
    return;
  }
  const auto dot = path.find('.');
  const auto key = path.substr(0, dot);
  // The last part of the path goes to `edit` with its parent object, whether or not the key exists
  // there, so `edit` must cope with a missing key.
  if (dot == std::string_view::npos) {
    edit(value, key);
    return;
  }
  const auto member =
      value.FindMember(rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
  if (member != value.MemberEnd()) {
    visitPath(member->value, path.substr(dot + 1), edit);
  }
}

void retype(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
  // Each value becomes one of another JSON type: "abc" turns into 3, true into "true", a number
  // into "12345", null into false, and an object or array into a string.
  if (value.IsString()) {
    value.SetInt64(static_cast<std::int64_t>(value.GetStringLength()));
  } else if (value.IsNumber() || value.IsBool()) {
    const std::string text = value.IsBool() ? (value.GetBool() ? "true" : "false") : "12345";
    // Passing the allocator makes RapidJSON copy the characters; the local string is gone when the
    // document is written out.
    value.SetString(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), allocator);
  } else if (value.IsNull()) {
    value.SetBool(false);
  } else {
    value.SetString("retyped", allocator);
  }
}

void repeatIds(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
  if (value.IsObject()) {
    for (auto& member : value.GetObject()) {
      repeatIds(member.value, allocator);
    }
    return;
  }
  if (!value.IsArray()) {
    return;
  }
  // Inner lists come first, so the copy made below already holds their repeats. It also keeps the
  // push out of this loop, since growing an array may move its elements.
  for (auto& element : value.GetArray()) {
    repeatIds(element, allocator);
  }
  if (!value.Empty() && value[0].IsObject() && value[0].HasMember("id")) {
    // A deep copy of the first element goes to the end: ids 1, 2 become 1, 2, 1. Only the first
    // element is checked for an "id".
    rapidjson::Value copy(value[0], allocator);
    value.PushBack(copy, allocator);
  }
}

Reply editJson(Reply honest, const std::function<void(rapidjson::Document&)>& edit) {
  // A body that is not JSON has nothing to edit and goes out as it was.
  auto document = parseJson(honest.body);
  if (!document) {
    return honest;
  }
  edit(*document);
  honest.body = toJsonText(*document);
  return honest;
}

} // namespace

std::string HostileRule::describe() const {
  std::string text;
  const auto word = [&](std::string_view key, const std::string& value) {
    text += concat({text.empty() ? "" : " ", key, "=", value});
  };
  if (!method.empty()) {
    word("method", method);
  }
  if (!host.empty()) {
    word("host", host);
  }
  word("path", path);
  word("from", std::to_string(from));
  word("times", std::to_string(times));
  const std::string name(actionName(action));
  switch (action) {
  case HostileAction::Delay:
  case HostileAction::Trickle:
  case HostileAction::Throttle:
    word(name, std::to_string(delay.count()));
    break;
  case HostileAction::Status:
    word(name, std::to_string(status));
    break;
  case HostileAction::DropKey:
  case HostileAction::RetypeKey:
    word(name, key);
    break;
  case HostileAction::HugeBody:
    word(name, std::to_string(bytes));
    if (chunked) {
      text += " chunked";
    }
    break;
  default:
    text += concat({" ", name});
  }
  return text;
}

HostileRule parseHostileRule(std::string_view text) {
  HostileRule rule;
  bool hasAction = false;
  while (!text.empty()) {
    const auto space = text.find(' ');
    const auto wordText = text.substr(0, space);
    // Cuts off the word just read. Several spaces in a row give empty words, which are skipped; a
    // space inside a value has to be written as %20.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (wordText.empty()) {
      continue;
    }
    const auto equals = wordText.find('=');
    const auto key = wordText.substr(0, equals);
    // Only the value is percent-decoded, not the key. A word without "=" gets an empty value, so a
    // bare "delay" fails later in `parseNumber`.
    const auto decoded =
        percentDecode(equals == std::string_view::npos ? "" : wordText.substr(equals + 1));
    if (!decoded) {
      throw StandinError("hostile rule: bad escape in '" + std::string(wordText) + "'");
    }
    const std::string& value = *decoded;
    if (key == "method") {
      rule.method = value;
    } else if (key == "host") {
      rule.host = asciiLower(value);
    } else if (key == "path") {
      rule.path = value;
    } else if (key == "from") {
      // Occurrences are counted from 1, so from=0 means the same as from=1.
      rule.from = std::max(1, parseNumber<int>(key, value));
    } else if (key == "times") {
      rule.times = parseNumber<int>(key, value);
    } else if (key == "body") {
      rule.body = value;
    } else if (key == "location") {
      rule.headers.push_back({"Location", value});
    } else if (key == "header") {
      // Only the first colon separates, so the value may contain more of them. Nothing is trimmed
      // around it.
      const auto colon = value.find(':');
      if (colon == std::string::npos || colon == 0) {
        throw StandinError("hostile rule: header needs Name:Value");
      }
      rule.headers.push_back({value.substr(0, colon), value.substr(colon + 1)});
    } else if (key == "delay" || key == "trickle" || key == "throttle") {
      setAction(rule, hasAction,
                key == "delay"     ? HostileAction::Delay
                : key == "trickle" ? HostileAction::Trickle
                                   : HostileAction::Throttle);
      rule.delay = std::chrono::milliseconds(parseNumber<long>(key, value));
    } else if (key == "status") {
      setAction(rule, hasAction, HostileAction::Status);
      rule.status = parseNumber<int>(key, value);
      if (rule.status < 100 || rule.status > 599) {
        throw StandinError("hostile rule: no such status " + value);
      }
    } else if (key == "drop" || key == "retype") {
      setAction(rule, hasAction, key == "drop" ? HostileAction::DropKey : HostileAction::RetypeKey);
      rule.key = value;
    } else if (key == "chunked" && equals == std::string_view::npos) {
      // A modifier of "huge" rather than an action, so it may stand before or after it and does
      // not count towards the one action allowed.
      rule.chunked = true;
    } else if (key == "huge") {
      setAction(rule, hasAction, HostileAction::HugeBody);
      rule.bytes = parseNumber<std::size_t>(key, value);
    } else {
      bool known = false;
      for (const auto& [action, name] : actionNames) {
        // Only the bare form is accepted here: "hang" is an action, "hang=1" an unknown word.
        // Actions that need a value were dealt with by the branches above.
        if (name == key && equals == std::string_view::npos) {
          setAction(rule, hasAction, action);
          known = true;
        }
      }
      if (!known) {
        throw StandinError("hostile rule: unknown word '" + std::string(wordText) + "'");
      }
    }
  }
  if (!hasAction) {
    throw StandinError("hostile rule: no action");
  }
  return rule;
}

bool globMatches(std::string_view pattern, std::string_view path) {
  // Iterative matching with backtracking to the last star: linear in practice, never recursive.
  std::size_t p = 0, s = 0, star = std::string_view::npos, resume = 0;
  while (s < path.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = s;
    } else if (p < pattern.size() && pattern[p] == path[s]) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star swallows one more character and matching resumes behind it.
      // With "/a*c" and "/abcc", the star first takes "b", the pattern ends one "c" too early, and
      // the star then takes "bc" so that the final "c" matches. A star also runs across "/".
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  // Stars left at the end of the pattern match the empty rest of the path.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

std::size_t HostileRules::add(HostileRule rule) {
  std::lock_guard lock(mutex_);
  // The number identifies the rule for `hold`, `release` and `waitHeld`. `clear` does not reset
  // the counter, so a later rule never takes over the number of a removed one.
  rules_.push_back({std::move(rule), nextNumber_});
  return nextNumber_++;
}

void HostileRules::clear() {
  {
    std::lock_guard lock(mutex_);
    rules_.clear();
    // Requests held at this moment are marked released, so they go on instead of waiting for a
    // rule that no longer exists.
    released_.insert(held_.begin(), held_.end());
    mostHeld_ = 0;
  }
  holdChanged_.notify_all();
}

bool HostileRules::hold(RuleOccurrence at, const std::function<bool()>& stopped) {
  std::unique_lock lock(mutex_);
  held_.insert(at);
  mostHeld_ = std::max(mostHeld_, held_.size());
  // Tells `waitHeld` that this occurrence has arrived; both kinds of waiter share the one
  // condition variable.
  holdChanged_.notify_all();
  // A release that came before the hold is still in the set, so the wait ends at once. `stopped`
  // is called with the mutex held, so it must not call back into this object, and whoever makes it
  // true has to call `wakeHeld`.
  holdChanged_.wait(lock, [&] { return released_.contains(at) || stopped(); });
  held_.erase(at);
  // Uses up the release. The result is true when the occurrence was released and false when the
  // wait ended only because of the stop.
  return released_.erase(at) > 0;
}

void HostileRules::release(std::size_t rule, int occurrence) {
  {
    std::lock_guard lock(mutex_);
    released_.insert({rule, occurrence});
  }
  holdChanged_.notify_all();
}

bool HostileRules::waitHeld(std::size_t rule, int occurrence, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return holdChanged_.wait_for(lock, timeout, [&] {
    return held_.contains(RuleOccurrence{rule, occurrence});
  });
}

std::size_t HostileRules::mostHeld() const {
  std::lock_guard lock(mutex_);
  return mostHeld_;
}

void HostileRules::wakeHeld() {
  // Taking the lock orders the wake after any waiter's look at the stop.
  { std::lock_guard lock(mutex_); }
  holdChanged_.notify_all();
}

// Counts the request and tells whether it falls in the rule's window: from=2 and times=3 covers
// occurrences 2, 3 and 4, and times=0 has no end. It must be called once per matching request,
// with the mutex held.
bool HostileRules::affects(Counted& counted) {
  const int occurrence = ++counted.seen;
  const auto& rule = counted.rule;
  return occurrence >= rule.from && (rule.times == 0 || occurrence < rule.from + rule.times);
}

std::optional<HostileRule> HostileRules::take(std::string_view method, std::string_view host,
                                              std::string_view path, RuleOccurrence* affected) {
  std::lock_guard lock(mutex_);
  std::optional<HostileRule> chosen;
  for (auto& counted : rules_) {
    const auto& rule = counted.rule;
    if (rule.action == HostileAction::UntrustedCertificate ||
        (!rule.method.empty() && rule.method != method) ||
        (!rule.host.empty() && rule.host != host) || !globMatches(rule.path, path)) {
      continue;
    }
    // `affects` stands first so that each matching rule counts the request, even after an earlier
    // rule has been chosen; swapping the two would shift the windows of later rules.
    if (affects(counted) && !chosen) {
      // A copy, so the caller can use the rule after the lock is gone and even after `clear`.
      chosen = rule;
      if (affected) {
        *affected = {counted.number, counted.seen};
      }
    }
  }
  return chosen;
}

std::optional<std::chrono::milliseconds>
HostileRules::bodyPause(std::string_view method, std::string_view host,
                        std::string_view path) const {
  std::lock_guard lock(mutex_);
  for (const auto& counted : rules_) {
    const auto& rule = counted.rule;
    if (rule.action == HostileAction::UntrustedCertificate ||
        (!rule.method.empty() && rule.method != method) ||
        (!rule.host.empty() && rule.host != host) || !globMatches(rule.path, path)) {
      continue;
    }
    // The number `take` would give to the next matching request, worked out without counting it;
    // `take` does the counting. The window test must stay the same as in `affects`.
    const int occurrence = counted.seen + 1;
    if (occurrence >= rule.from && (rule.times == 0 || occurrence < rule.from + rule.times)) {
      // The first rule that will affect the request decides, as in `take`.
      if (rule.action == HostileAction::Throttle) {
        return rule.delay;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool HostileRules::untrustedHandshake(std::string_view serverName) {
  std::lock_guard lock(mutex_);
  bool untrusted = false;
  for (auto& counted : rules_) {
    const auto& rule = counted.rule;
    // The handshake is judged by server name alone, so a rule that names a method or a path other
    // than "*" can never apply here.
    if (rule.action != HostileAction::UntrustedCertificate || !rule.method.empty() ||
        rule.path != "*" || (!rule.host.empty() && rule.host != serverName)) {
      continue;
    }
    // Again `affects` goes first, so each matching rule counts the handshake even when an earlier
    // one has already made it untrusted.
    untrusted = affects(counted) || untrusted;
  }
  return untrusted;
}

bool replacesReply(HostileAction action) {
  // For these actions the reply comes from `replacementReply` and owes nothing to an honest one.
  return action == HostileAction::Hang || action == HostileAction::Status ||
         action == HostileAction::HugeBody;
}

Reply replacementReply(const HostileRule& rule) {
  if (rule.action == HostileAction::HugeBody) {
    Reply reply = Reply::json(200, {});
    reply.delivery = rule.chunked ? Delivery::HugeChunked : Delivery::Huge;
    if (rule.chunked) {
      // A type the server never compresses: the filler crosses the wire byte for byte.
      reply.contentType = "application/octet-stream";
    }
    reply.hugeBytes = rule.bytes;
    return reply;
  }
  Reply reply;
  reply.status = rule.status;
  reply.body = rule.body;
  // An empty body gets no type, and one that parses as JSON is sent as JSON, which includes a bare
  // number such as "12"; "oops" becomes plain text.
  reply.contentType = rule.body.empty()      ? ""
                      : parseJson(rule.body) ? "application/json"
                                             : "text/plain";
  // A type the rule names itself wins over the guess from the body (and, being given, keeps the
  // server from compressing a body the rule already claims to be encoded).
  for (const auto& header : rule.headers) {
    if (asciiLower(header.name) == "content-type") {
      reply.contentType = header.value;
    } else {
      reply.headers.push_back(header);
    }
  }
  return reply;
}

Reply alterReply(const HostileRule& rule, Reply honest) {
  switch (rule.action) {
  case HostileAction::NotJson:
    honest.body = "this is not JSON {";
    return honest;
  case HostileAction::Truncated:
    // Shortens the body itself, 9 bytes to 4, whereas `CutBody` leaves the body alone and changes
    // only how it is delivered.
    honest.body.resize(honest.body.size() / 2);
    return honest;
  case HostileAction::Html:
    honest.contentType = "text/html; charset=utf-8";
    honest.body = "<!DOCTYPE html><html><head><title>502</title></head>"
                  "<body><h1>Bad Gateway</h1></body></html>";
    return honest;
  case HostileAction::Empty:
    honest.body.clear();
    return honest;
  case HostileAction::DropKey:
    return editJson(std::move(honest), [&](rapidjson::Document& document) {
      visitPath(document, rule.key, [](rapidjson::Value& parent, std::string_view key) {
        parent.RemoveMember(
            rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
      });
    });
  case HostileAction::RetypeKey:
    return editJson(std::move(honest), [&](rapidjson::Document& document) {
      visitPath(document, rule.key, [&](rapidjson::Value& parent, std::string_view key) {
        const auto member = parent.FindMember(
            rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
        if (member != parent.MemberEnd()) {
          // The replacement string must come from the document's own allocator, so that it lives
          // until the document has been written back to text.
          retype(member->value, document.GetAllocator());
        }
      });
    });
  case HostileAction::RepeatIds:
    return editJson(std::move(honest), [](rapidjson::Document& document) {
      repeatIds(document, document.GetAllocator());
    });
  case HostileAction::CutBody:
    honest.delivery = Delivery::CutMidway;
    return honest;
  case HostileAction::Trickle:
    honest.delivery = Delivery::Trickle;
    honest.trickleInterval = rule.delay;
    return honest;
  default:
    // The remaining actions do not change the reply, so it passes through untouched.
    return honest;
  }
}

} // namespace standin
