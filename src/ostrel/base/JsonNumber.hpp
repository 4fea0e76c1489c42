#pragma once

// The value of one number of a JSON text that the parser has checked for JSON's number syntax:
// a 64-bit integer when the text has no fraction or exponent and fits (so "-0" is the integer 0),
// otherwise the double nearest to it; a number beyond the largest double is too big. These are the
// readings the parser's own full-precision reading gives for every number the writer makes; for
// some texts with many digits or extreme exponents that reading was wrong (a NaN, a number of
// another magnitude) or crashed, where this one rounds correctly.
//
// Part of the JSON codec: the parser (Json.cpp) hands every number of a text it parses to `read`,
// and JsonCursor reads numbers with `scan`.

#include <cstdint>
#include <string_view>

namespace ostrel {

struct JsonNumber {
  enum class Kind { signedInteger, unsignedInteger, real, tooBig };
  Kind kind = Kind::real;
  std::int64_t signedValue = 0;
  std::uint64_t unsignedValue = 0;
  double realValue = 0;

  // The powers of ten a double holds exactly: a number of at most 2^53 scaled by one of them is
  // rounded correctly by one multiplication or division.
  static constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

  // The reading of a text of JSON's number syntax.
  static JsonNumber read(std::string_view text);
  // The reading of the number that starts at `first`, checking its syntax on the way; returns
  // where it ends, or nullptr when no number of JSON's syntax starts there. With `moderateOnly`,
  // also nullptr for a number of more than 300 integer digits or with a positive exponent above
  // 300, some of which the parser refuses as too big where `read` reads them.
  static const char* scan(const char* first, const char* last, JsonNumber& reading,
                          bool moderateOnly = false);
};

} // namespace ostrel
