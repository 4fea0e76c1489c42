/*
 * Wraps OpenSSL so that the rest of the program works with std::string and exceptions. The
 * functions that produce bytes size a string first and let the library fill it; randomBytes,
 * hmacSha256 and scrypt throw when OpenSSL reports failure. scrypt takes its memory limit from
 * scryptMemory, and newUuid builds on randomBytes.
 */
#include "standin/base/Crypto.hpp"

#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace standin {

std::string randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw StandinError("the random generator failed");
  }
  return bytes;
}

std::string sha256(std::string_view bytes) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::string hmacSha256(std::string_view key, std::string_view message) {
  std::string mac(EVP_MAX_MD_SIZE, '\0');
  unsigned length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(),
            reinterpret_cast<unsigned char*>(mac.data()), &length)) {
    throw StandinError("HMAC-SHA-256 failed");
  }
  // The buffer has room for the largest digest; SHA-256 fills only 32 bytes.
  mac.resize(length);
  return mac;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::uint64_t scryptMemory(const KdfCost& cost) {
  const std::uint64_t n = std::uint64_t{1} << cost.logN;
  const auto r = static_cast<std::uint64_t>(cost.r);
  const auto p = static_cast<std::uint64_t>(cost.p);
  // The default cost gives 128 * 8 * (32768 + 1 + 2) = 33557504 bytes.
  return 128 * r * (n + p + 2);
}

std::string scrypt(std::string_view password, std::string_view salt, const KdfCost& cost,
                   std::size_t length) {
  std::string key(length, '\0');
  const std::uint64_t n = std::uint64_t{1} << cost.logN;
  // The limit is passed explicitly because the default cost needs slightly more than OpenSSL's own
  // limit of 32 MiB; a further 1 MiB is added as headroom.
  if (EVP_PBE_scrypt(password.data(), password.size(),
                     reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), n,
                     static_cast<std::uint64_t>(cost.r), static_cast<std::uint64_t>(cost.p),
                     scryptMemory(cost) + (1u << 20), reinterpret_cast<unsigned char*>(key.data()),
                     length) != 1) {
    throw StandinError("scrypt refused its parameters");
  }
  return key;
}

std::string newUuid() {
  auto bytes = randomBytes(16);
  // Sets the version in the high half of byte 6 (0xAB becomes 0x4B); the next line sets the
  // variant in the top two bits of byte 8 (0xFF becomes 0xBF).
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
  const std::string digits = hex(bytes);
  return digits.substr(0, 8) + '-' + digits.substr(8, 4) + '-' + digits.substr(12, 4) + '-' +
         digits.substr(16, 4) + '-' + digits.substr(20);
}

} // namespace standin
