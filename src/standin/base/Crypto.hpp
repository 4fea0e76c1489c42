#pragma once

// The cryptography of the service, all on OpenSSL: randomness, SHA-256, HMAC-SHA-256, scrypt,
// comparison in constant time, and random UUIDs. Results are raw bytes in std::string.

#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

// Cryptographically strong random bytes; throws StandinError when the generator fails.
std::string randomBytes(std::size_t count);

std::string sha256(std::string_view bytes);
std::string hmacSha256(std::string_view key, std::string_view message);

// True when both texts are equal, in time that depends only on their lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);

// The cost of scrypt: N = 2^logN, block size r, parallelism p.
struct KdfCost {
  int logN = 15;
  int r = 8;
  int p = 1;
  bool operator==(const KdfCost&) const = default;
};

// Memory scrypt needs for `cost`, in bytes (128 · N · r · p plus the block buffers).
std::uint64_t scryptMemory(const KdfCost& cost);

// scrypt of `password` with `salt`, `length` bytes long. Throws StandinError when OpenSSL refuses
// the parameters.
std::string scrypt(std::string_view password, std::string_view salt, const KdfCost& cost,
                   std::size_t length);

// A random (version 4) UUID in lower case.
std::string newUuid();

} // namespace standin
