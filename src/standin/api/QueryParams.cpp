/*
 * Turns a raw query string into a map of decoded names and values and hands out checked values
 * from it. parse gives up on the whole query at its first fault. text and number look up single
 * entries, and the read methods build on number: they either fill the caller's variable or return
 * the 400 to send. A refused value leaves its own variable untouched, though readWindow may
 * already have set the limit when it refuses the offset.
 */
#include "standin/api/QueryParams.hpp"

#include "standin/base/Encoding.hpp"

#include <algorithm>
#include <charconv>

namespace standin {

bool validId(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
  });
}

namespace {

// One name or value of a form: "+" is a space, then the escapes; nothing when an escape is
// malformed or the bytes are not UTF-8.
std::optional<std::string> formDecode(std::string_view text) {
  std::string spaced(text);
  // Must come before the escapes are decoded, or an escaped plus would turn into a space too:
  // "a%2Bb+c" has to give "a+b c".
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  auto decoded = percentDecode(spaced);
  if (!decoded || !validUtf8(*decoded)) {
    return std::nullopt;
  }
  return decoded;
}

} // namespace

std::optional<std::int64_t> decimalIn(std::string_view text, std::int64_t min, std::int64_t max) {
  // The digit test is needed because from_chars alone would take a minus sign. Leading zeros pass,
  // so "007" is 7.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A run of digits too long for 64 bits comes back as an error here, not as a wrapped value.
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<QueryParams> QueryParams::parse(std::string_view query) {
  QueryParams params;
  while (!query.empty()) {
    const auto end = query.find('&');
    const auto pair = query.substr(0, end);
    // The last pair has no "&". Adding 1 to npos would give 0, remove nothing and loop forever, so
    // the whole rest is dropped instead.
    query.remove_prefix(end == std::string_view::npos ? query.size() : end + 1);
    if (pair.empty()) {
      continue;
    }
    const auto equals = pair.find('=');
    auto name = formDecode(pair.substr(0, equals));
    auto value = formDecode(equals == std::string_view::npos ? std::string_view()
                                                             : pair.substr(equals + 1));
    // emplace reports false for a name already present. Names are compared after decoding, so
    // "a=1&%61=2" counts as a duplicate and is refused.
    if (!name || !value || !params.values_.emplace(std::move(*name), std::move(*value)).second) {
      return std::nullopt;
    }
  }
  return params;
}

// The view points into this object's map, so it must not outlive the QueryParams.
std::optional<std::string_view> QueryParams::text(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) {
    return std::nullopt;
  }
  return std::string_view(found->second);
}

std::optional<std::int64_t> QueryParams::number(std::string_view name, std::int64_t fallback,
                                                std::int64_t min, std::int64_t max) const {
  const auto value = text(name);
  // Only a missing parameter takes the fallback, which is not checked against the range. "limit="
  // is present but empty, so it yields nothing.
  return value ? decimalIn(*value, min, max) : std::optional<std::int64_t>(fallback);
}

std::optional<Reply> QueryParams::readLimit(std::int64_t fallback, std::int64_t max,
                                            std::int64_t& limit) const {
  const auto value = number("limit", fallback, 1, max);
  if (!value) {
    return Reply::error(400, concat({"每页数量应在 1 至 ", std::to_string(max), " 之间"}));
  }
  limit = *value;
  return std::nullopt;
}

std::optional<Reply> QueryParams::readWindow(std::int64_t fallback, std::int64_t max,
                                             std::int64_t& limit, std::int64_t& offset) const {
  if (auto refused = readLimit(fallback, max, limit)) {
    return refused;
  }
  // Keeps the row offset in range.
  constexpr std::int64_t maxOffset = 1'000'000'000;
  const auto value = number("offset", 0, 0, maxOffset);
  if (!value) {
    return Reply::error(400, "偏移量无效");
  }
  offset = *value;
  return std::nullopt;
}

std::optional<Reply> QueryParams::readPage(std::int64_t& page) const {
  // Far beyond any real listing; keeps the row offset in range.
  constexpr std::int64_t maxPage = 1'000'000;
  const auto value = number("page", 1, 1, maxPage);
  if (!value) {
    return Reply::error(400, "页码无效");
  }
  page = *value;
  return std::nullopt;
}

Reply malformedQuery() {
  return Reply::error(400, "请求参数无效");
}

} // namespace standin
