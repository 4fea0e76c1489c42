#pragma once

// The one text module: every rule about Unicode text that the catalog, the browser and the
// cloud client share lives here, on ICU, so that two places never disagree about what a
// "character" is, which texts are equal or how names sort.
//
// Texts are UTF-8 `std::string`s. Linux file names may hold bytes that are not UTF-8, so every
// function accepts any bytes:
// - functions that cut or trim (`trimmed`, `prefix`) return a piece of the input, bytes intact;
// - `nfc` returns text it cannot decode unchanged, so a file name stays usable;
// - functions that build new text (`lowercased`, `uppercased`) and the keys (`sortKey`,
//   `searchKey`) read each ill-formed sequence as U+FFFD.
//
// Every function may be called from any thread at the same time. The collator and the break
// iterator are not safe for concurrent use, so each thread works on its own clone.

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::Text {

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms, nothing past
// U+10FFFF).
bool isValidUtf8(std::string_view text);
// True when `text` holds a control character (general category Cc: C0, DEL, C1) or a format
// character (Cf: zero-width characters, bidirectional overrides such as U+202E that make
// "gpj.exe" read as "exe.jpg", the soft hyphen …). The one rule for names and paths that come
// from outside: such characters are invisible or make a name read differently from what it is.
// Ill-formed bytes count as neither; callers that need UTF-8 check that with `isValidUtf8`.
bool hasControlOrFormatCharacter(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, so that a name read from a
// file can always be stored as JSON. Well-formed text comes back unchanged.
std::string wellFormed(std::string_view text);

// --- ASCII ---
//
// For names that are ASCII by definition (file-name extensions, SQL identifiers, XML keywords),
// never for what users type or see: those go through the Unicode rules below.

// True when every byte is below 0x80.
bool isAscii(std::string_view text);
// The text with A to Z turned into a to z and every other byte kept as it is, so positions in
// the result are positions in the text.
std::string asciiLowercased(std::string_view text);

// --- Canonical equivalence ---

// The canonical composed form (NFC). Ill-formed input is returned unchanged.
std::string nfc(std::string_view text);

// True when the two texts are canonically equivalent (composed and decomposed "é" are).
// Ill-formed texts are equivalent only to the same bytes.
bool equivalent(std::string_view a, std::string_view b);

// Plain text order: code-point order of the NFC forms, the order of ordinary text comparison
// (for capture times it is time order). Equal exactly when `equivalent`.
std::weak_ordering canonicalCompare(std::string_view a, std::string_view b);

// --- Characters (extended grapheme clusters) ---

// The number of user-perceived characters: an accented letter, a flag, an emoji with skin tone
// or joiners each count once; "\r\n" counts once.
std::size_t characterCount(std::string_view text);

// The first `count` characters; never splits a character. The whole text when it is shorter.
std::string prefix(std::string_view text, std::size_t count);

// --- Trimming and case ---

// `text` without White_Space code points (spaces, tabs, line breaks, NBSP, the ideographic
// space…) at either end.
std::string trimmed(std::string_view text);

// Full case mapping with the root locale (language-neutral: "I" becomes "i" under every user
// locale; "ẞ" becomes "ß").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// True when the two texts are equal once case is folded and canonical forms are set aside
// (Unicode's canonical caseless match: "Straße" matches "STRASSE", composed and decomposed "É"
// match "é"). Accents and widths still count: "cafe" does not match "café". For names that
// must be unique whatever the letter case (preset names). Ill-formed texts match only the same
// bytes.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The text with every full-width and half-width form replaced by its ordinary form (the Unicode
// <wide> and <narrow> compatibility mappings), as a width-blind comparison sees it: "１２，５％"
// becomes "12,5%", the ideographic space a plain space, half-width katakana full-width. Nothing
// else changes.
std::string widthFolded(std::string_view text);

// --- Ordering of names, as a file browser shows them ---
//
// The collator of the current locale (the root collation when the locale is C/POSIX or unknown),
// with numeric ordering: runs of digits compare by value, so IMG_2 < IMG_10 < IMG_100. It compares
// at identical strength, which looks at letters first (ignoring case, accents and width), then at
// accents, then at case and width, and finally at code points. So "b" < "C" and "IMG_2" <
// "img_10", while "a" and "A" still come in a fixed order: the order is total, and only
// canonically equivalent texts compare equal. Chinese follows the locale's collation (pinyin
// under zh; code-point-based radical order under root).
std::weak_ordering compare(std::string_view a, std::string_view b);

// A byte string whose plain byte comparison gives the same order as `compare`. Sorting many
// names compares keys, not strings: compute each key once.
std::string sortKey(std::string_view text);

// Sets the collation locale (an ICU locale id such as "zh", "zh_CN", "de"; "" and the POSIX
// locale give the root collation) for every thread. The default is the process's locale. Meant to
// be called at start, and by tests; keys made before the change do not compare with keys made after
// it.
void setCollationLocale(std::string_view localeId);

// --- Searching ---
//
// A "contains" that ignores case, accents and width: "Café" contains "cafe", "ÉCOLE" contains
// "ecol", full-width "ＩＭＧ" contains "img". The search key of a text is its NFKC case-folded
// form with every non-spacing mark removed, recomposed to NFC (so Hangul syllables stay whole).
// Compute the key of each text once and search keys with `containsKey`.
std::string searchKey(std::string_view text);

// Plain substring search of one search key in another. An empty needle is found in every text.
bool containsKey(std::string_view haystackKey, std::string_view needleKey);

// `containsKey(searchKey(haystack), searchKey(needle))`.
bool contains(std::string_view haystack, std::string_view needle);

} // namespace ostrel::Text
