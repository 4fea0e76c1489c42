#pragma once

// The service client's transport over one QNetworkAccessManager, set up the way the service
// expects its client to behave:
//
//   - redirects are never followed (the redirect answer is the result);
//   - no cookies are kept or sent, no answer is cached, no credentials are stored, and
//     authentication requests are never answered;
//   - a transfer fails after the settings' transfer timeout without any bytes moving, and every
//     call also fails at its own deadline;
//   - TLS errors are never ignored; the system's authorities are trusted, plus the settings'
//     extra ones;
//   - the system's proxy settings are honoured.
//
// Every call is aborted when its token is cancelled, and when its answer grows past the call's
// size limit. A request with a progress callback is told the whole percent of its body sent. GUI thread only (the token may be cancelled from any thread).
//
// The network and TLS machinery is set up at the first call: every start of the application
// makes a transport, most never send anything soon, and the TLS set-up alone takes a while. The
// TLS configuration (the system's authorities read, the backend set up) is built once per
// process, off the GUI thread, and shared by every transport with the same extra authorities,
// so that a transport made per transfer costs the GUI thread nothing of it. The TLS sessions
// servers give are kept for the process too and resumed by later connections to the same host
// and port from transports with the same extra authorities: a fresh transport per photo then
// pays a short handshake, with the certificate checked as fully as on the first connection.

#include "pelorin/account/ServiceSettings.hpp"
#include "pelorin/account/ServiceTransport.hpp"
#include "pelorin/kit/Clock.hpp"

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <memory>
#include <optional>

namespace pelorin {

class NetworkTransport final : public ServiceTransport {
public:
  // Times deadlines on `clock`, which must outlive the transport; without one, on a steady clock
  // of its own.
  explicit NetworkTransport(const ServiceSettings& settings, Clock* clock = nullptr);
  ~NetworkTransport() override;

  QCoro::Task<ServiceResponse> send(ServiceRequest request) override;

private:
  QNetworkRequest networkRequest(const ServiceRequest& request) const;
  // The manager, made with the shared TLS configuration at the first call. Throws Cancelled
  // when the transport went away while the configuration was being built.
  QCoro::Task<QNetworkAccessManager*> manager();

  std::unique_ptr<Clock> ownClock_;
  Clock& clock_;
  std::chrono::milliseconds transferTimeout_;
  QList<QSslCertificate> extraAuthorities_;
  // Made with the manager (even an empty configuration sets up the TLS backend).
  std::optional<QSslConfiguration> tls_;
  // Watched by a first call across the TLS set-up: expired once the transport is gone.
  std::shared_ptr<char> life_;
  // Last: its replies go before the clock their deadlines are timed on.
  std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace pelorin
