#pragma once

// The search field's "contains" over many photos' search keys: one needle, tried against every
// key of the catalog on each keystroke. A plain substring search looks for the needle's first
// byte and compares from there; in folded Chinese text most characters share their first byte, and
// in Latin text common letters are everywhere, so it stops and compares at nearly every other
// position. The matcher instead tests sixteen positions at once for the needle's first and last
// byte together, which rarely both fit by chance, and compares only where they do.
//
// Most keys do not contain the needle, and most of those lack one of its pairs of adjacent bytes.
// A key's signature has a bit for each such pair it contains (256 bits, pairs hashed onto them);
// a key whose signature lacks a bit of the needle's cannot contain it, which the matcher sees
// from 32 bytes kept with the key instead of reading the whole key.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

class KeyMatcher {
public:
  struct Signature {
    std::uint64_t bits[4] = {};
  };
  static Signature signature(std::string_view key);

  // `needle` is a search key (Text::searchKey of the query). An empty needle matches every key.
  explicit KeyMatcher(std::string needle);

  // True when `key` contains the needle: the same answer as Text::containsKey(key, needle).
  bool foundIn(std::string_view key) const;
  // False when a key with `signature` cannot contain the needle.
  bool mayBeIn(const Signature& signature) const {
    std::uint64_t missing = 0;
    for (int word = 0; word < 4; ++word) {
      missing |= needs_.bits[word] & ~signature.bits[word];
    }
    return missing == 0;
  }

private:
  std::string needle_;
  Signature needs_;
};

} // namespace ostrel
