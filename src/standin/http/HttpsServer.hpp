#pragma once

// The stand-in's HTTPS server on cpp-httplib: it binds synchronously (so a start either listens
// or throws a clear message), serves on worker threads, turns each exchange into a Request for
// the Service and sends its Reply, including the broken deliveries of the hostile modes. The
// certificate is chosen per handshake by the name the client asks for, so one rule can make a
// single host present an untrusted certificate. Stopping wakes hanging handlers first and ends
// kept-alive connections within a second.

#include "standin/http/Service.hpp"
#include "standin/http/StopSignal.hpp"
#include "standin/tls/Certificates.hpp"

#include <memory>
#include <string>
#include <thread>

namespace standin {

class HttpsServer {
public:
  HttpsServer(TlsIdentity identity, TlsIdentity untrusted, Service& service, StopSignal& stop,
              int threads);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Binds `address:port` (0: any free port) and starts serving; returns the port. Throws
  // StandinError when it cannot bind.
  int start(const std::string& address, int port);
  void stop();
  bool running() const { return thread_.joinable(); }

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

} // namespace standin
