#pragma once

// Password hashes: scrypt with a 16-byte random salt and a 32-byte result, stored together with
// their parameters as "scrypt$<logN>$<r>$<p>$<salt>$<hash>" (salt and hash in unpadded
// base64url), so the cost can change without invalidating stored hashes and tests can lower it.

#include "standin/base/Crypto.hpp"

#include <string>
#include <string_view>

namespace standin {

std::string hashPassword(std::string_view password, const KdfCost& cost);

// True when `password` matches `stored`; compared in constant time. A stored text that is not
// a hash of this form, or whose cost lies beyond what the stand-in would ever compute, matches
// nothing.
bool verifyPassword(std::string_view password, std::string_view stored);

// The most a stored hash may ask of scrypt (2^20, r 16, p 4).
bool acceptableCost(const KdfCost& cost);

} // namespace standin
