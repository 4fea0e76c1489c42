/*
 * Converts between raw bytes and their textual forms, and answers simple questions about UTF-8
 * text. The base64url functions share one alphabet, from which the decoding table is computed at
 * compile time, so the two directions cannot drift apart. Decoders return nothing on malformed
 * input rather than a partial result. Unicode validity and case folding are left to ICU, while the
 * ASCII helpers work byte by byte and leave other bytes as they are. The functions keep no state
 * between calls.
 */
#include "standin/base/Encoding.hpp"

#include <array>
#include <unicode/unistr.h>

namespace standin {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Maps each byte to its place in the alphabet, 'A' to 0 and '_' to 63, and everything else, "="
// included, to -1. Indexing must go through `unsigned char`, since a plain `char` may be negative.
constexpr std::array<signed char, 256> decodingTable() {
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  }
  return table;
}

constexpr auto decoding = decodingTable();

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string base64url(std::string_view bytes) {
  std::string out;
  // The exact length, 4/3 of the input rounded up: 1 byte gives 2 characters, 2 give 3 and 3 give
  // 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += alphabet[n >> 6 & 63];
    out += alphabet[n & 63];
  }
  // A single leftover byte fills two characters, the second padded with four zero bits; two
  // leftover bytes fill three, with two zero bits. `fromBase64url` checks that this padding is
  // zero.
  if (bytes.size() - i == 1) {
    const unsigned n = at(i) << 16;
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
  } else if (bytes.size() - i == 2) {
    const unsigned n = at(i) << 16 | at(i + 1) << 8;
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += alphabet[n >> 6 & 63];
  }
  return out;
}

std::optional<std::string> fromBase64url(std::string_view text) {
  // One character beyond a group of four carries only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = decoding[static_cast<unsigned char>(c)];
    if (value < 0) {
      return std::nullopt;
    }
    buffer = buffer << 6 | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Takes the oldest 8 unread bits; the lower `bits` bits wait for the next character. For
      // "TQ" the values 19 and 16 make 1232, and 1232 >> 4 is 77, "M", with four zero bits left
      // over. "TR" makes 1233 and leaves a 1, so it is refused below.
      out += static_cast<char>(buffer >> bits & 0xFF);
    }
  }
  // Leftover bits must be zero, so every byte string has exactly one encoding.
  if ((buffer & ((1u << bits) - 1)) != 0) {
    return std::nullopt;
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      // A "+" stays a "+": this is not form decoding.
      out += text[i];
      continue;
    }
    // Both digits must lie within the text: "%4" is refused, "%41" gives "A".
    if (i + 2 >= text.size()) {
      return std::nullopt;
    }
    const int high = hexDigit(text[i + 1]);
    const int low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
}

std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const auto part : parts) {
    size += part.size();
  }
  std::string out;
  out.reserve(size);
  for (const auto part : parts) {
    out.append(part);
  }
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = lower(c);
  }
  return out;
}

bool validUtf8(std::string_view text) {
  std::string roundTrip;
  // ICU puts U+FFFD in place of ill-formed bytes, so bad input comes back different. A genuine
  // U+FFFD in the input survives the round trip and counts as valid.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toUTF8String(roundTrip);
  return roundTrip == text;
}

std::string caseFolded(std::string_view text) {
  std::string folded;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .foldCase()
      .toUTF8String(folded);
  return folded;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
    // counts once. The text is expected to be valid already.
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

namespace {

// The length of the white space `text` starts with (0 when none), and of what it ends with.
std::size_t leadingSpace(std::string_view text) {
  if (!text.empty() && std::string_view(" \t\r\n\f\v").find(text.front()) != std::string_view::npos) {
    return 1;
  }
  // These spaces take several bytes in UTF-8, three and two, so they are compared whole and their
  // full size is returned; removing a single byte would break the text.
  for (const std::string_view space : {std::string_view("\u3000"), std::string_view("\u00A0")}) {
    if (text.starts_with(space)) {
      return space.size();
    }
  }
  return 0;
}

std::size_t trailingSpace(std::string_view text) {
  if (!text.empty() && std::string_view(" \t\r\n\f\v").find(text.back()) != std::string_view::npos) {
    return 1;
  }
  for (const std::string_view space : {std::string_view("\u3000"), std::string_view("\u00A0")}) {
    if (text.ends_with(space)) {
      return space.size();
    }
  }
  return 0;
}

} // namespace

std::string_view trimmedSpace(std::string_view text) {
  // One space goes per turn, so mixed kinds may follow each other in any order. Text that is all
  // white space is used up here, and the second loop then stops at once.
  while (const std::size_t n = leadingSpace(text)) {
    text.remove_prefix(n);
  }
  while (const std::size_t n = trailingSpace(text)) {
    text.remove_suffix(n);
  }
  return text;
}

} // namespace standin
