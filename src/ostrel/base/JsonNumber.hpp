#pragma once

// The value of one number of a JSON text that the parser has checked for JSON's number syntax:
// a 64-bit integer when the text has no fraction or exponent and fits (so "-0" is the integer 0),
// otherwise the double nearest to it; a number beyond the largest double is too big. These are the
// readings the parser's own full-precision reading gives for every number the writer makes; for
// some texts with many digits or extreme exponents that reading was wrong (a NaN, a number of
// another magnitude) or crashed, where this one rounds correctly.
//
// Part of the JSON codec (Json.cpp), which hands every number of a text it parses to `read`.

#include <cstdint>
#include <string_view>

namespace ostrel {

struct JsonNumber {
  enum class Kind { signedInteger, unsignedInteger, real, tooBig };
  Kind kind = Kind::real;
  std::int64_t signedValue = 0;
  std::uint64_t unsignedValue = 0;
  double realValue = 0;

  // The reading of a text of JSON's number syntax.
  static JsonNumber read(std::string_view text);
};

} // namespace ostrel
