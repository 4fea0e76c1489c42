/*
 * Supplies the host names a configuration starts from and refuses a configuration that breaks its
 * limits. Host names are judged as HostNames::all() composes them, so the storage bucket and
 * suffix are checked joined as well as the suffix on its own.
 */
#include "standin/Config.hpp"

#include "standin/BuildDefaults.hpp"
#include "standin/base/Error.hpp"
#include "standin/store/Passwords.hpp"

#include <arpa/inet.h>

namespace standin {

namespace {

// Takes numeric addresses only: inet_pton resolves no names, so "localhost" and an empty text both
// give false.
bool isLoopback(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool isHostName(std::string_view name) {
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.') {
    return false;
  }
  // Starting as if after a dot refuses a leading hyphen by the same rule as a hyphen after an
  // inner dot.
  char previous = '.';
  for (const char c : name) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '-' && c != '.') {
      return false;
    }
    if (c == '.' && (previous == '.' || previous == '-')) {
      return false;
    }
    if (c == '-' && previous == '.') {
      return false;
    }
    previous = c;
  }
  return true;
}

} // namespace

HostNames HostNames::fromBuild() {
  return HostNames{std::string(build::serviceHost), std::string(build::imageHost1),
                   std::string(build::imageHost2), std::string(build::storageHostSuffix)};
}

std::vector<std::string> HostNames::all() const {
  return {service, image1, image2, storageHost()};
}

void validate(const Config& config) {
  if (!isLoopback(config.listenAddress)) {
    throw StandinError("the stand-in listens on loopback only, not on " + config.listenAddress);
  }
  if (config.port < 0 || config.port > 65535) {
    throw StandinError("no such port: " + std::to_string(config.port));
  }
  for (const auto& name : config.hosts.all()) {
    if (!isHostName(name)) {
      throw StandinError("not a lower-case host name: '" + name + "'");
    }
  }
  // The loop above cannot catch this: a suffix "example" joins to "uploadsexample", which is a
  // well-formed name.
  if (!config.hosts.storageSuffix.starts_with('.')) {
    throw StandinError("the storage host suffix must begin with a dot");
  }
  if (!acceptableCost(config.kdf)) {
    throw StandinError("the scrypt cost must lie within 2^1..2^20, r 1..16, p 1..4");
  }
  if (config.tokenLifetime.count() <= 0 || config.presignLifetime.count() <= 0) {
    throw StandinError("token and presigned-address lifetimes must be positive");
  }
  if (config.threads < 2 || config.threads > 256) {
    throw StandinError("the stand-in runs with 2 to 256 worker threads");
  }
}

} // namespace standin
