#include "ostrel/browse/KeyMatcher.hpp"

#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

KeyMatcher::Signature KeyMatcher::signature(std::string_view key) {
  Signature signature;
  for (std::size_t at = 1; at < key.size(); ++at) {
    const std::uint32_t pair = (std::uint32_t{static_cast<unsigned char>(key[at - 1])} << 8) |
                               static_cast<unsigned char>(key[at]);
    const std::uint32_t bit = (pair * 0x9E3779B1u) >> 24;
    signature.bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
  return signature;
}

KeyMatcher::KeyMatcher(std::string needle)
    : needle_(std::move(needle)), needs_(signature(needle_)) {}

bool KeyMatcher::foundIn(std::string_view key) const {
  const std::size_t length = needle_.size();
  if (length == 0) {
    return true;
  }
  if (key.size() < length) {
    return false;
  }
  const char* const text = key.data();
  if (length == 1) {
    return std::memchr(text, needle_.front(), key.size()) != nullptr;
  }
  // Positions where the needle may start: [0, last]. At a position whose first and last byte fit,
  // the bytes between decide.
  const std::size_t last = key.size() - length;
  const char* const middle = needle_.data() + 1;
  const std::size_t middleLength = length - 2;
  std::size_t start = 0;
#if defined(__SSE2__)
  // Every x86-64 processor has SSE2. A block tests the sixteen positions [from, from + 15]; it
  // reads text[from, from + 15] and text[from + length - 1, from + length + 14], so it needs
  // from + 15 <= last.
  const __m128i first = _mm_set1_epi8(needle_.front());
  const __m128i final = _mm_set1_epi8(needle_.back());
  const auto candidates = [&](std::size_t from) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    const __m128i tails =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + length - 1));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final))));
  };
  const auto anyFits = [&](std::size_t from, unsigned mask) {
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(mask));
      if (std::memcmp(text + at + 1, middle, middleLength) == 0) {
        return true;
      }
    }
    return false;
  };
  if (last >= 15) {
    for (; start + 15 <= last; start += 16) {
      if (anyFits(start, candidates(start))) {
        return true;
      }
    }
    // The positions left over: one more block ending at `last`, without the ones already tested.
    if (start <= last) {
      const std::size_t from = last - 15;
      return anyFits(from, candidates(from) & (~0u << (start - from)));
    }
    return false;
  }
#endif
  for (; start <= last; ++start) {
    if (text[start] == needle_.front() && text[start + length - 1] == needle_.back() &&
        std::memcmp(text + start + 1, middle, middleLength) == 0) {
      return true;
    }
  }
  return false;
}

} // namespace ostrel
