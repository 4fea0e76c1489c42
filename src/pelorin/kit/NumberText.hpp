#pragma once

// The application's one way between numbers and their text. Once a QApplication exists, Qt has
// installed the user's LC_NUMERIC, and printf, strtod and std::stod then write and read "25,5"
// under a German or French locale; every text the application shows or reads as a number goes
// through here instead, built on std::to_chars and std::from_chars, which never look at the
// locale. The decimal point is always ".".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin::NumberText {

// The value with exactly `precision` digits after the point, rounded as printf's "%.<n>f" rounds
// in the C locale (the exact binary value, ties to even): fixed(0.125, 2) is "0.12", fixed(2.5, 0)
// is "2", fixed(-0.0, 2) is "-0.00". A negative precision counts as 0; infinities and NaN read
// "inf", "-inf" and "nan".
std::string fixed(double value, int precision);

// The value with at most `significant` significant digits, as printf's "%.<n>g" writes it in the
// C locale: trailing zeros dropped, an exponent only for very large or small values.
// general(35, 4) is "35", general(2.8, 3) is "2.8", general(0.3, 3) is "0.3", general(1e-5, 3)
// is "1e-05". A precision below 1 counts as 1.
std::string general(double value, int significant);

// The shortest text that reads back to exactly the same double: "0.1", "1e+300", "-0".
std::string shortest(double value);

// The shortest text without an exponent that reads back to exactly the same double, always
// with digits after the point: "1.0", "-3.0", "0.5", "1700000000.25", "0.0001". Infinities and
// NaN read "inf", "-inf" and "nan".
std::string shortestPointed(double value);

// A file size in decimal units, as file browsers show it: "0 字节", "999 字节", "12 KB",
// "3.4 MB", "1.25 GB" (1 KB = 1000 bytes). Kilobytes are whole, megabytes keep one digit after
// the point and larger units two, trailing zeros dropped; a size that rounds to 1000 of a unit
// is written in the next one ("1 MB", not "1000 KB"). A negative size counts as 0.
std::string fileSize(std::int64_t bytes);

// A plain decimal number: an optional "+" or "-", then digits with at most one "." and at least
// one digit ("12", "-.5", "5.", "+0.25"). Nothing else is accepted: no white space, exponents,
// grouping, hexadecimal, words for infinity or not-a-number, or text after the number. A number
// too large for a double is refused; one too small to be told from zero reads as zero of its
// sign.
std::optional<double> decimal(std::string_view text);

} // namespace pelorin::NumberText
