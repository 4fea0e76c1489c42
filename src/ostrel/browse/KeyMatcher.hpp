#pragma once

// The search field's "contains" over many photos' search keys: one needle, tried against every
// key of the catalog on each keystroke. A plain substring search looks for the needle's first
// byte and compares from there; in folded Chinese text most characters share their first byte, and
// in Latin text common letters are everywhere, so it stops and compares at nearly every other
// position. The matcher instead tests sixteen positions at once for the needle's first and last
// byte together, which rarely both fit by chance, and compares only where they do.

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

class KeyMatcher {
public:
  // `needle` is a search key (Text::searchKey of the query). An empty needle matches every key.
  explicit KeyMatcher(std::string needle);

  // True when `key` contains the needle: the same answer as Text::containsKey(key, needle).
  bool foundIn(std::string_view key) const;

private:
  std::string needle_;
};

} // namespace ostrel
