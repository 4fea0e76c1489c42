#pragma once

// Byte and text encodings of the service: unpadded base64url (tokens, cursors, salts),
// lowercase hexadecimal (digests), percent-decoding (paths, command-line values), UTF-8
// validity, ASCII case and Unicode case folding (searches).

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// Base64url without padding ("-" and "_" in place of "+" and "/").
std::string base64url(std::string_view bytes);
// The bytes of an unpadded base64url text, or nothing when it is not one.
std::optional<std::string> fromBase64url(std::string_view text);

std::string hex(std::string_view bytes);

// Decodes %XX escapes; nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);

std::string asciiLower(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or stray bytes).
bool validUtf8(std::string_view text);
// The Unicode full case folding of UTF-8 `text`, so that searches ignore case in every script.
std::string caseFolded(std::string_view text);
// The number of characters (code points) of UTF-8 `text`.
std::size_t characterCount(std::string_view text);
// `text` without the white space at both ends (line breaks, the ideographic and no-break spaces
// too); empty when it is all white space.
std::string_view trimmedSpace(std::string_view text);

// The texts one after another. (Used in place of chains of "+" on std::string, which GCC 12
// wrongly warns about once inlined.)
std::string concat(std::initializer_list<std::string_view> parts);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace standin
