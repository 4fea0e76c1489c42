#pragma once

// How a stand-in runs: where it listens (loopback only), which host names it answers as, where
// it keeps its data, its TLS identity, the cost of password hashing and the lifetimes of tokens
// and presigned addresses. The defaults are the service addresses of this build.

#include "standin/base/Clock.hpp"
#include "standin/base/Crypto.hpp"
#include "standin/tls/Certificates.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct HostNames {
  std::string service;
  std::string image1;
  std::string image2;
  // Presigned upload addresses point at `storageBucket` + `storageSuffix`.
  std::string storageSuffix;
  std::string storageBucket = "uploads";

  // This build's addresses (the CMake cache values).
  static HostNames fromBuild();
  std::string storageHost() const { return storageBucket + storageSuffix; }
  // Every name the stand-in answers to, for its certificate and the sandbox's hosts file.
  std::vector<std::string> all() const;
};

struct Config {
  std::string listenAddress = "127.0.0.1";
  // 0 picks a free port (benchmarks outside the sandbox).
  int port = 443;
  HostNames hosts = HostNames::fromBuild();
  std::filesystem::path dataFolder;
  // Without an identity the stand-in makes a certificate authority of its own for this run.
  std::optional<TlsIdentity> identity;
  KdfCost kdf;
  std::chrono::seconds tokenLifetime{std::chrono::hours(24 * 30)};
  std::chrono::seconds presignLifetime{std::chrono::minutes(15)};
  Clock clock = systemClock();
  // Worker threads: each open connection holds one while it lasts.
  int threads = 32;
  // A service without appending photos to memories: their "/photos" routes answer 405.
  bool appendingUnsupported = false;
  // Upload tickets address the first image host instead of the storage host.
  bool uploadsOnImageHost = false;
  // Upload tickets also carry a second address ("fallbackUploadUrl", on the second image host).
  bool uploadFallbackAddress = false;
};

// Throws StandinError naming the first setting the stand-in refuses: a listen address that is
// not loopback, a port out of range, a host name that is not one, a cost outside what stored
// hashes may ask for, a lifetime that is not positive.
void validate(const Config& config);

} // namespace standin
