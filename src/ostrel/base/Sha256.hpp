#pragma once

// SHA-256 over OpenSSL's EVP interface (libcrypto opened on the first digest), fed in pieces;
// the digest as 64 lowercase hexadecimal digits. The file audit hashes originals and their
// copies with it.

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace ostrel {

class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::byte> bytes);
  // The digest of everything fed so far; the value cannot be fed afterwards.
  std::string finish();

  // The digest of one piece of bytes.
  static std::string of(std::span<const std::byte> bytes);

private:
  struct Context;
  std::unique_ptr<Context> context_;
};

} // namespace ostrel
