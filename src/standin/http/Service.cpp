/*
 * Turns each request into a reply and a journal entry. The hostile rule is taken first and decides
 * whether the normal answer is computed at all, and whether it is delayed or altered. The entry is
 * written before the reply is returned, and its sequence number travels in the reply, so that
 * later delivery notes reach the same entry. The parts held by reference must outlive the service.
 */
#include "standin/http/Service.hpp"

#include "standin/api/WebPages.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/http/Contract.hpp"
#include "standin/http/Hosts.hpp"

namespace standin {

namespace {

// The longest address the service takes, "https://" and the host included.
constexpr std::size_t maxAddressBytes = 4096;

// Each header keeps its name and position, so order and repeats stay visible even where the value
// is replaced: a Cookie of "a=b" becomes "(3 bytes)".
std::vector<Header> journalHeaders(const Request& request, Accounts& accounts) {
  std::vector<Header> headers;
  headers.reserve(request.headers.size());
  for (const auto& header : request.headers) {
    if (equalsIgnoringAsciiCase(header.name, "Authorization")) {
      headers.push_back({header.name, accounts.describe(header.value)});
    } else if (equalsIgnoringAsciiCase(header.name, "Cookie") ||
               equalsIgnoringAsciiCase(header.name, "Cookie2")) {
      headers.push_back(
          {header.name, concat({"(", std::to_string(header.value.size()), " bytes)"})});
    } else {
      headers.push_back(header);
    }
  }
  return headers;
}

} // namespace

Service::Service(Parts parts) : parts_(std::move(parts)) {
  // Held requests wait inside the hostile rules, not on the signal, so a stop has to wake them
  // there. The callback refers to the rules rather than to this service; it is never unregistered,
  // so the rules must outlive the signal's last stop.
  parts_.stop.onStop([&hostile = parts_.hostile] { hostile.wakeHeld(); });
}

Reply Service::answer(const Request& request) {
  const auto kind = classifyHost(parts_.hosts, request.host);
  // Comes before the choice by host, so a contract violation takes precedence over the 414 and 404
  // below.
  if (auto violation = checkContract(request, kind)) {
    return *violation;
  }
  switch (kind) {
  case HostKind::Service:
    if (std::string_view("https://").size() + request.host.size() + request.target.size() >
        maxAddressBytes) {
      return Reply::error(414, "请求地址过长");
    }
    if (!request.path.starts_with("/api/")) {
      return serveWebPage(request);
    }
    return parts_.api.dispatch(request);
  case HostKind::Image:
    return parts_.images(request);
  case HostKind::Storage:
    return parts_.storage(request);
  case HostKind::Unknown:
    break;
  }
  return Reply::error(404, "未找到");
}

Reply Service::handle(Request request) {
  RuleOccurrence occurrence;
  const auto rule = parts_.hostile.take(request.method, request.host, request.path, &occurrence);
  const bool held = rule && rule->action == HostileAction::Hold;
  Reply reply;
  // A hang and a hold that gives false end alike: they block this thread until the stop, or return
  // at once if it has already come.
  if ((rule && rule->action == HostileAction::Hang) ||
      (held && !parts_.hostile.hold(occurrence, [this] { return parts_.stop.stopped(); }))) {
    parts_.stop.waitForStop();
    reply = Reply::error(503, "服务已停止");
    // Zero is what the journal is to record for a request without an answer; it is turned back
    // into 503 once the entry is written.
    reply.status = 0;
  } else if (rule && replacesReply(rule->action)) {
    reply = replacementReply(*rule);
  } else {
    if (rule && rule->action == HostileAction::Delay) {
      // A stop cuts the delay short, but the request is still answered.
      parts_.stop.waitFor(rule->delay);
    }
    reply = answer(request);
    if (rule) {
      // The real handler has already run here, so its effects stand even if the client gets an
      // altered reply.
      reply = alterReply(*rule, std::move(reply));
    }
  }
  if (rule) {
    reply.hostile = rule->describe();
  }
  // The hostile text must be set before this, because the entry copies it from the reply.
  reply.journalSequence = record(request, reply);
  if (reply.status == 0) {
    // Nobody is waiting for a hung request any more; the server drops the connection.
    reply.status = 503;
  }
  return reply;
}

void Service::delivered(std::uint64_t sequence, BodyDelivery delivery, std::size_t bodyBytesSent) {
  parts_.journal.noteDelivery(sequence, delivery, bodyBytesSent);
}

std::uint64_t Service::record(const Request& request, const Reply& reply) {
  JournalEntry entry;
  entry.at = parts_.clock();
  entry.host = request.host;
  entry.method = request.method;
  entry.target = request.target;
  entry.headers = journalHeaders(request, parts_.accounts);
  const auto contentType = request.header("Content-Type");
  entry.body = redactBody(request.body, contentType.value_or(""));
  entry.status = reply.status;
  entry.hostile = reply.hostile;
  entry.resumedSession = request.resumedSession;
  if (reply.delivery != Delivery::Whole) {
    entry.delivery = BodyDelivery::Sending;
  }
  return parts_.journal.record(std::move(entry));
}

std::optional<std::chrono::milliseconds> Service::bodyPause(std::string_view method,
                                                            std::string_view host,
                                                            std::string_view path) const {
  return parts_.hostile.bodyPause(method, host, path);
}

bool Service::untrustedHandshake(std::string_view serverName) {
  if (!parts_.hostile.untrustedHandshake(serverName)) {
    return false;
  }
  JournalEntry entry;
  entry.at = parts_.clock();
  entry.host = std::string(serverName);
  // Method and target stay empty and the status stays 0, so host and this text are what identify
  // the entry.
  entry.hostile = "untrusted-certificate";
  parts_.journal.record(std::move(entry));
  return true;
}

} // namespace standin
