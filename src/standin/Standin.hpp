#pragma once

// The stand-in photo cloud service, in-process: it makes (or takes) its TLS identity, opens its
// data folder, and on start() listens on loopback port 443 for the service host, the two image
// hosts and the object storage. Tests drive it through this object: its certificate authority,
// the journal of requests, the hostile rules, the accounts, the demo seed and presigned upload
// addresses; its cloud library is filled through seed/LibrarySeed on `store()`. Later endpoints
// are added to `api()` before the start.

#include "standin/Config.hpp"
#include "standin/api/MediaWriter.hpp"
#include "standin/api/StorageHost.hpp"
#include "standin/auth/Accounts.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/http/Journal.hpp"
#include "standin/http/Router.hpp"
#include "standin/http/Service.hpp"
#include "standin/http/StopSignal.hpp"
#include "standin/seed/DemoSeed.hpp"
#include "standin/store/Store.hpp"
#include "standin/tls/Certificates.hpp"

#include <memory>
#include <optional>

namespace standin {

class HttpsServer;

class Standin {
public:
  // Validates `config` and opens its data folder. Throws StandinError.
  explicit Standin(Config config);
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  // Binds and starts serving; throws StandinError with the reason when it cannot bind.
  void start();
  // Stops serving: hanging answers end at once, kept-alive connections within a second.
  void stop();
  bool running() const;
  // The port listened on (the configured one, or the one picked for port 0).
  int port() const { return port_; }

  const Config& config() const { return config_; }
  // The authority of this run, when the stand-in made its own identity.
  const TestAuthority* authority() const { return authority_ ? &*authority_ : nullptr; }
  const TlsIdentity& identity() const { return identity_; }

  Journal& journal() { return journal_; }
  HostileRules& hostile() { return hostile_; }
  Accounts& accounts() { return accounts_; }
  Store& store() { return store_; }
  Router& api() { return router_; }
  // The media records of the cloud library's listings, on this run's hosts.
  const MediaWriter& media() const { return media_; }

  DemoCredentials seedDemo(const std::string& password);
  // A public square of `count` published photos and their memories (seed/SquareSeed), by two
  // new users, one named and one not.
  void seedSquare(int count);
  // A presigned PUT address for `key` on the storage host.
  std::string presignUpload(std::string_view key) const { return storage_.presign(key); }
  StorageHost& storage() { return storage_; }

private:
  Config config_;
  std::optional<TestAuthority> authority_;
  TlsIdentity identity_;
  TlsIdentity untrusted_;
  Store store_;
  Accounts accounts_;
  Journal journal_;
  HostileRules hostile_;
  StopSignal stop_;
  Router router_;
  MediaWriter media_;
  StorageHost storage_;
  Service service_;
  std::unique_ptr<HttpsServer> server_;
  int port_ = 0;
};

// The names and addresses the stand-in's certificate covers.
CertificateNames certificateNames(const HostNames& hosts);

} // namespace standin
