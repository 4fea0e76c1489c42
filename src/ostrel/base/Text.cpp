#include "ostrel/base/Text.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace ostrel::Text {
namespace {

// ICU fails only when memory runs out or its data is missing; neither is the user's doing.
void check(UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) {
    throw std::bad_alloc();
  }
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
  }
}

// ICU indexes text with 32-bit integers.
int32_t length32(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw std::length_error("text too long");
  }
  return static_cast<int32_t>(text.size());
}

icu::StringPiece piece(std::string_view text) {
  return {text.data(), length32(text)};
}

// Reads ill-formed sequences as U+FFFD, one per maximal ill-formed subsequence.
icu::UnicodeString utf16(std::string_view text) {
  return icu::UnicodeString::fromUTF8(piece(text));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

const icu::Normalizer2& normalizer(const icu::Normalizer2* (*get)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* instance = get(status);
  check(status);
  return *instance;
}

const icu::Normalizer2& nfcNormalizer() {
  return normalizer(&icu::Normalizer2::getNFCInstance);
}

// --- Collation ---

// The process-wide collator that every thread clones. A change of locale bumps the generation,
// and each thread's clone is replaced the next time that thread compares.
struct CollationSource {
  std::mutex mutex;
  std::unique_ptr<icu::Collator> prototype;
  std::atomic<std::uint64_t> generation{1};
};

CollationSource& collationSource() {
  static CollationSource source;
  return source;
}

// The C and POSIX locales map to en_US_POSIX, whose collation is ASCII order with case at the
// first level; a file browser's order wants the root collation there instead.
icu::Locale collationLocale(const icu::Locale& locale) {
  if (locale.isBogus() || *locale.getLanguage() == '\0' ||
      std::strcmp(locale.getVariant(), "POSIX") == 0) {
    return icu::Locale::getRoot();
  }
  return locale;
}

std::unique_ptr<icu::Collator> makeCollator(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) {
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  check(status);
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  collator->setAttribute(UCOL_STRENGTH, UCOL_IDENTICAL, status);
  check(status);
  return collator;
}

const icu::Collator& collator() {
  thread_local std::uint64_t generation = 0;
  thread_local std::unique_ptr<icu::Collator> clone;
  CollationSource& source = collationSource();
  if (clone && generation == source.generation.load(std::memory_order_acquire)) {
    return *clone;
  }
  std::lock_guard lock(source.mutex);
  if (!source.prototype) {
    source.prototype = makeCollator(collationLocale(icu::Locale::getDefault()));
  }
  clone.reset(source.prototype->clone());
  if (!clone) {
    throw std::bad_alloc();
  }
  generation = source.generation.load(std::memory_order_relaxed);
  return *clone;
}

// --- Characters ---

icu::BreakIterator& characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    check(status);
    return made;
  }();
  return *iterator;
}

// Calls `visit(end)` with the byte offset after each character until it returns false.
template <typename Visit> void forEachCharacter(std::string_view text, Visit visit) {
  if (isAscii(text)) {
    // Every ASCII byte is a character of its own, except that "\r\n" is one.
    for (std::size_t i = 0; i < text.size();) {
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      if (!visit(i)) {
        return;
      }
    }
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> utext(
      utext_openUTF8(nullptr, text.data(), length32(text), &status), &utext_close);
  check(status);
  icu::BreakIterator& breaks = characterBreaks();
  breaks.setText(utext.get(), status);
  check(status);
  // The iterator keeps a shallow clone of the UText, which points at the caller's bytes after
  // this returns; every use sets new text before it reads, so those bytes are never read again.
  for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; end = breaks.next()) {
    if (!visit(static_cast<std::size_t>(end))) {
      break;
    }
  }
}

std::string caseMapped(std::string_view text, bool upper) {
  if (isAscii(text)) {
    if (!upper) {
      return asciiLowercased(text);
    }
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
    return out;
  }
  const std::string repaired = isValidUtf8(text) ? std::string(text) : utf8(utf16(text));
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale id is the root locale: no Turkish dotless i, whatever the user's locale.
  if (upper) {
    icu::CaseMap::utf8ToUpper("", 0, piece(repaired), sink, nullptr, status);
  } else {
    icu::CaseMap::utf8ToLower("", 0, piece(repaired), sink, nullptr, status);
  }
  check(status);
  return out;
}

// True when no code point of the well-formed UTF-8 `text` is a non-spacing mark or changes
// under NFD.
bool withoutMarks(std::string_view text, const icu::Normalizer2& decomposing) {
  const char* bytes = text.data();
  const int32_t length = length32(text);
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || u_charType(c) == U_NON_SPACING_MARK || !decomposing.isInert(c)) {
      return false;
    }
  }
  return true;
}

} // namespace

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string asciiLowercased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

namespace {

// True when `test` holds for one of the text's code points; an ill-formed sequence is handed
// over as a negative value.
template <typename Test> bool anyCodePoint(std::string_view text, Test test) {
  const char* bytes = text.data();
  const int32_t length = length32(text);
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (test(c)) {
      return true;
    }
  }
  return false;
}

} // namespace

bool isValidUtf8(std::string_view text) {
  return !anyCodePoint(text, [](UChar32 c) { return c < 0; });
}

bool hasControlOrFormatCharacter(std::string_view text) {
  return anyCodePoint(text, [](UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return c >= 0 && (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR);
  });
}

std::string wellFormed(std::string_view text) {
  if (isValidUtf8(text)) {
    return std::string(text);
  }
  return utf8(utf16(text));
}

std::string nfc(std::string_view text) {
  if (isAscii(text) || !isValidUtf8(text)) {
    return std::string(text);
  }
  const icu::Normalizer2& normalizer = nfcNormalizer();
  UErrorCode status = U_ZERO_ERROR;
  if (normalizer.isNormalizedUTF8(piece(text), status) && U_SUCCESS(status)) {
    return std::string(text);
  }
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  status = U_ZERO_ERROR;
  normalizer.normalizeUTF8(0, piece(text), sink, nullptr, status);
  check(status);
  return out;
}

bool equivalent(std::string_view a, std::string_view b) {
  if (a == b) {
    return true;
  }
  if (!isValidUtf8(a) || !isValidUtf8(b)) {
    return false;
  }
  return nfc(a) == nfc(b);
}

std::weak_ordering canonicalCompare(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code-point order.
  if (isAscii(a) && isAscii(b)) {
    return a <=> b;
  }
  return nfc(a) <=> nfc(b);
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  forEachCharacter(text, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string prefix(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  std::size_t taken = 0;
  if (count == 0) {
    return {};
  }
  forEachCharacter(text, [&](std::size_t boundary) {
    end = boundary;
    return ++taken < count;
  });
  return std::string(text.substr(0, end));
}

std::string trimmed(std::string_view text) {
  const char* bytes = text.data();
  const int32_t length = length32(text);
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) {
      break;
    }
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) {
      break;
    }
    end = previous;
  }
  return std::string(
      text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string lowercased(std::string_view text) {
  return caseMapped(text, false);
}

std::string uppercased(std::string_view text) {
  return caseMapped(text, true);
}

namespace {

// NFD(fold(NFD(text))), the form canonical caseless matching compares.
icu::UnicodeString caselessForm(std::string_view text) {
  const icu::Normalizer2& decomposing = normalizer(&icu::Normalizer2::getNFDInstance);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString form = decomposing.normalize(utf16(text), status);
  check(status);
  form.foldCase(U_FOLD_CASE_DEFAULT);
  form = decomposing.normalize(form, status);
  check(status);
  return form;
}

} // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) {
    return true;
  }
  if (isAscii(a) && isAscii(b)) {
    return a.size() == b.size() && asciiLowercased(a) == asciiLowercased(b);
  }
  if (!isValidUtf8(a) || !isValidUtf8(b)) {
    return false;
  }
  return caselessForm(a) == caselessForm(b);
}

std::string widthFolded(std::string_view text) {
  if (isAscii(text)) {
    return std::string(text);
  }
  const icu::Normalizer2& compatibility = normalizer(&icu::Normalizer2::getNFKDInstance);
  const icu::UnicodeString source = utf16(text);
  icu::UnicodeString folded;
  for (int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1)) {
    const UChar32 c = source.char32At(i);
    const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    icu::UnicodeString mapped;
    if ((type == U_DT_WIDE || type == U_DT_NARROW) &&
        compatibility.getRawDecomposition(c, mapped)) {
      folded.append(mapped);
    } else {
      folded.append(c);
    }
  }
  return utf8(folded);
}

std::weak_ordering compare(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = collator().compareUTF8(piece(a), piece(b), status);
  check(status);
  if (result != UCOL_EQUAL) {
    return result == UCOL_LESS ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  // Equal at identical strength means canonically equivalent, or ill-formed bytes read as the
  // same U+FFFD. Break that last tie the way sortKey does: well-formed first, then bytes.
  const bool validA = isValidUtf8(a);
  const bool validB = isValidUtf8(b);
  if (validA && validB) {
    return std::weak_ordering::equivalent;
  }
  if (validA != validB) {
    return validA ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  return a <=> b;
}

std::string sortKey(std::string_view text) {
  const icu::UnicodeString source = utf16(text);
  const icu::Collator& collation = collator();
  std::string key(static_cast<std::size_t>(source.length()) * 2 + 16, '\0');
  for (;;) {
    const int32_t needed = collation.getSortKey(source, reinterpret_cast<uint8_t*>(key.data()),
                                                static_cast<int32_t>(key.size()));
    if (needed <= 0) {
      throw std::runtime_error("ICU: no sort key");
    }
    const bool fits = static_cast<std::size_t>(needed) <= key.size();
    key.resize(static_cast<std::size_t>(needed));
    if (fits) {
      break;
    }
  }
  // The key ends with a zero byte, so a well-formed text's key is a prefix of, and sorts before,
  // the key of any ill-formed text that reads the same; the raw bytes then order those.
  if (!isValidUtf8(text)) {
    key.append(text);
  }
  return key;
}

void setCollationLocale(std::string_view localeId) {
  std::unique_ptr<icu::Collator> made =
      makeCollator(collationLocale(icu::Locale(std::string(localeId).c_str())));
  CollationSource& source = collationSource();
  std::lock_guard lock(source.mutex);
  source.prototype = std::move(made);
  source.generation.fetch_add(1, std::memory_order_release);
}

std::string searchKey(std::string_view text) {
  if (isAscii(text)) {
    return lowercased(text);
  }
  const std::string repaired = isValidUtf8(text) ? std::string(text) : utf8(utf16(text));
  std::string folded;
  icu::StringByteSink<std::string> sink(&folded);
  UErrorCode status = U_ZERO_ERROR;
  normalizer(&icu::Normalizer2::getNFKCCasefoldInstance)
      .normalizeUTF8(0, piece(repaired), sink, nullptr, status);
  check(status);
  // Most non-ASCII names (Chinese, for one) hold no marks and nothing that decomposes: the
  // folded text is then the key already.
  const icu::Normalizer2& decomposing = normalizer(&icu::Normalizer2::getNFDInstance);
  if (withoutMarks(folded, decomposing)) {
    return folded;
  }
  const icu::UnicodeString decomposed = decomposing.normalize(utf16(folded), status);
  check(status);
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) {
      bare.append(c);
    }
  }
  const icu::UnicodeString composed = nfcNormalizer().normalize(bare, status);
  check(status);
  return utf8(composed);
}

bool containsKey(std::string_view haystackKey, std::string_view needleKey) {
  return haystackKey.find(needleKey) != std::string_view::npos;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return containsKey(searchKey(haystack), searchKey(needle));
}

} // namespace ostrel::Text
