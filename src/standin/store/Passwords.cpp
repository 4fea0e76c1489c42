/*
 * Builds and checks self-describing scrypt password texts. Verification splits the stored text,
 * reads its cost, salt and hash, and derives a hash again with those same values to compare.
 * Malformed input ends in false before scrypt is run.
 */
#include "standin/store/Passwords.hpp"

#include "standin/base/Encoding.hpp"

#include <charconv>
#include <vector>

namespace standin {

namespace {

constexpr std::string_view scheme = "scrypt";
constexpr std::size_t saltBytes = 16;
constexpr std::size_t hashBytes = 32;

// Empty parts are kept, so "a$$b" gives three. The parts are views into `text` and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(at + 1);
  }
}

// The whole text has to be consumed: "14x" fails, as does an empty part.
bool parseInt(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

} // namespace

// scrypt needs about 128 * 2^logN * r bytes, so the upper limits allow roughly 2 GiB. Hashing does
// not apply this check; a cost outside it gives a text that verification refuses.
bool acceptableCost(const KdfCost& cost) {
  return cost.logN >= 1 && cost.logN <= 20 && cost.r >= 1 && cost.r <= 16 && cost.p >= 1 &&
         cost.p <= 4;
}

std::string hashPassword(std::string_view password, const KdfCost& cost) {
  const std::string salt = randomBytes(saltBytes);
  const std::string hash = scrypt(password, salt, cost, hashBytes);
  return std::string(scheme) + '$' + std::to_string(cost.logN) + '$' + std::to_string(cost.r) +
         '$' + std::to_string(cost.p) + '$' + base64url(salt) + '$' + base64url(hash);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
  const auto parts = split(stored, '$');
  if (parts.size() != 6 || parts[0] != scheme) {
    return false;
  }
  KdfCost cost;
  if (!parseInt(parts[1], cost.logN) || !parseInt(parts[2], cost.r) ||
      !parseInt(parts[3], cost.p) || !acceptableCost(cost)) {
    return false;
  }
  const auto salt = fromBase64url(parts[4]);
  const auto hash = fromBase64url(parts[5]);
  // Salts from 8 bytes up are accepted, but the hash must have exactly the length derived below.
  if (!salt || !hash || salt->size() < 8 || hash->size() != hashBytes) {
    return false;
  }
  return constantTimeEqual(scrypt(password, *salt, cost, hashBytes), *hash);
}

} // namespace standin
