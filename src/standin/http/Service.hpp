#pragma once

// The stand-in's front desk: every request passes through here on its way from the HTTPS server
// to a handler. It tells the kinds of host apart, enforces the client contract, lets the hostile
// rules shape the answer, refuses an address on the service host longer than 4096 bytes (414;
// "https://" and the host count), dispatches to the API on the service host, to the images on
// the image hosts and to the presigned uploads on the storage hosts (anything else is a JSON
// 404), and records the exchange in the journal.

#include "standin/Config.hpp"
#include "standin/auth/Accounts.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/http/Journal.hpp"
#include "standin/http/Router.hpp"
#include "standin/http/StopSignal.hpp"

namespace standin {

class Service {
public:
  struct Parts {
    HostNames hosts;
    Accounts& accounts;
    Journal& journal;
    HostileRules& hostile;
    StopSignal& stop;
    const Router& api;
    Router::Handler images;
    Router::Handler storage;
    Clock clock;
  };

  explicit Service(Parts parts);

  Reply handle(Request request);
  // Notes how the body of the answer to journal entry `sequence` is going out.
  void delivered(std::uint64_t sequence, BodyDelivery delivery, std::size_t bodyBytesSent);
  // Whether the handshake for `serverName` gets the untrusted certificate (and then a journal
  // entry, since no request will follow).
  bool untrustedHandshake(std::string_view serverName);
  // The pause between pieces of the body of a request to `host` (the Host header, lower case)
  // about to be read, when a hostile rule throttles it.
  std::optional<std::chrono::milliseconds> bodyPause(std::string_view method,
                                                     std::string_view host,
                                                     std::string_view path) const;

private:
  Reply answer(const Request& request);
  std::uint64_t record(const Request& request, const Reply& reply);

  Parts parts_;
};

} // namespace standin
