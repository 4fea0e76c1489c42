#pragma once

// Hostile modes: rules that make the stand-in misbehave on purpose, so tests see how the client
// copes. A rule picks requests by method, host and a path pattern ("*" matches any run of
// characters; the query is not part of the path), and then which occurrences it affects: from
// the `from`-th matching request on, `times` of them (0: all). Every rule counts every request
// it matches; the first rule in order that affects a request shapes its answer.
//
// Rules are set through the in-process API or the command line, as space-separated
// "key=value" words (values percent-decoded):
//   method=GET host=api.pelorin.test path=/api/auth/* from=2 times=1 status=302
//   location=https://elsewhere.test/ body=%7B%7D header=Retry-After:5
// with one action: delay=<ms>, hang, hold, status=<code>, not-json, truncated, html, empty,
// drop=<key>, retype=<key>, repeat-ids, cut, huge=<bytes>, trickle=<ms>, throttle=<ms>,
// untrusted-certificate.
// The word "chunked" sends a huge body in chunks, without announcing its length.
// Keys of drop and retype are dotted paths ("user.email"); an array on the way applies the rest
// of the path to each element.
//
// A held request (the in-process "hold") waits until the test releases it, named by the number
// `add` gave its rule and its occurrence (the n-th request the rule matched), and is then
// answered honestly; the test may wait until it is held, and release requests in any order.
// Clearing the rules releases whatever they hold; a stop ends held requests without an answer.

#include "standin/http/Message.hpp"

#include <chrono>
#include <compare>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace standin {

enum class HostileAction {
  Delay,               // answer honestly after `delay`
  Hang,                // never answer; the request ends when the stand-in stops
  Hold,                // answer honestly once the test releases the request
  Status,              // answer `status` with `body` and `headers` instead of the real reply
  NotJson,             // the real status with a body that is not JSON
  Truncated,           // the real reply with its body cut in half (and a matching length)
  Html,                // the real status with an HTML page
  Empty,               // the real status with an empty body
  DropKey,             // the real reply without `key`
  RetypeKey,           // the real reply with `key` holding a value of another type
  RepeatIds,           // the real reply with the first element of each id-carrying list repeated
  CutBody,             // the real reply, its announced length never delivered
  HugeBody,            // 200 with `bytes` bytes of JSON-looking filler
  Trickle,             // the real reply, its body sent one byte every `delay`
  Throttle,            // the real reply, the request's body read one piece (at most 4 KiB)
                       // every `delay`, so its sender's progress can be watched
  UntrustedCertificate // the TLS handshake presents a certificate no one trusts
};

struct HostileRule {
  std::string method;
  std::string host;
  std::string path = "*";
  int from = 1;
  int times = 1;
  HostileAction action = HostileAction::Status;
  std::chrono::milliseconds delay{0};
  int status = 500;
  std::string body;
  std::vector<Header> headers;
  std::string key;
  std::size_t bytes = 64 << 20;
  // A huge body goes out chunked, its length unannounced.
  bool chunked = false;

  // The rule in the command-line form.
  std::string describe() const;
};

// Parses the command-line form. Throws StandinError naming what is wrong.
HostileRule parseHostileRule(std::string_view text);

// True when `path` matches the glob `pattern`.
bool globMatches(std::string_view pattern, std::string_view path);

// One request a rule affected: the rule's number and which of its matches it was (from 1).
struct RuleOccurrence {
  std::size_t rule = 0;
  int occurrence = 0;
  auto operator<=>(const RuleOccurrence&) const = default;
};

class HostileRules {
public:
  // Adds a rule and gives its number (numbers are never reused, not even after a clear).
  std::size_t add(HostileRule rule);
  // Removes every rule and releases every held request.
  void clear();
  // The rule that affects this request, counting it against every rule it matches; `affected`
  // receives which rule and occurrence it was.
  std::optional<HostileRule> take(std::string_view method, std::string_view host,
                                  std::string_view path, RuleOccurrence* affected = nullptr);

  // How long to wait between pieces of the body of the request that comes next, when a
  // throttling rule will affect it; counts nothing (`take` does, once the body is in).
  std::optional<std::chrono::milliseconds> bodyPause(std::string_view method,
                                                     std::string_view host,
                                                     std::string_view path) const;

  // Holds the request `at` until it is released (true) or `stopped` turns true once woken
  // (false).
  bool hold(RuleOccurrence at, const std::function<bool()>& stopped);
  // Releases a request, held now or still to come.
  void release(std::size_t rule, int occurrence);
  // Waits until that request is held (true) or `timeout` has passed (false).
  bool waitHeld(std::size_t rule, int occurrence, std::chrono::milliseconds timeout);
  // The most requests held at the same time since the start or the last clear: a client that
  // keeps at most n connections to a host never has more than n requests held there.
  std::size_t mostHeld() const;
  // Wakes every held request to look at the stop again.
  void wakeHeld();
  // The same for a TLS handshake for `serverName`: true when it must get the untrusted
  // certificate. Only rules with that action, any method and the path "*" count handshakes.
  bool untrustedHandshake(std::string_view serverName);

private:
  struct Counted {
    HostileRule rule;
    std::size_t number = 0;
    int seen = 0;
  };
  static bool affects(Counted& counted);

  mutable std::mutex mutex_;
  std::condition_variable holdChanged_;
  std::vector<Counted> rules_;
  std::size_t nextNumber_ = 1;
  std::set<RuleOccurrence> held_;
  std::set<RuleOccurrence> released_;
  std::size_t mostHeld_ = 0;
};

// What `rule` makes of the honest reply (for the actions that alter one).
Reply alterReply(const HostileRule& rule, Reply honest);
// The reply of an action that replaces the honest one (Status, HugeBody).
Reply replacementReply(const HostileRule& rule);
// True when `action` answers without asking the service (Hang, Status, HugeBody).
bool replacesReply(HostileAction action);

} // namespace standin
