#pragma once

// The query of a listing request, read the way the service reads forms: "+" is a space, "%XX"
// one byte, each name at most once, names and values UTF-8. A query that breaks any of this is
// refused whole (400), so a client's encoding fault shows as a failed request rather than as a
// search for something the user never typed.

#include "standin/http/Message.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The service's identifier rule: ASCII letters, digits, "-" and "_", never empty.
bool validId(std::string_view id);

// `text` as a plain decimal number (digits only) from `min` to `max`; nothing otherwise.
std::optional<std::int64_t> decimalIn(std::string_view text, std::int64_t min, std::int64_t max);

class QueryParams {
public:
  // Nothing when the query is malformed.
  static std::optional<QueryParams> parse(std::string_view query);

  std::optional<std::string_view> text(std::string_view name) const;
  // `fallback` when the parameter is missing, nothing when it is not a number from `min` to
  // `max`.
  std::optional<std::int64_t> number(std::string_view name, std::int64_t fallback,
                                     std::int64_t min, std::int64_t max) const;

  // The paging items of the listings, each read into its field; the 400 naming a bad one, or
  // nothing when the query may go on. "limit": 1 to `max`, `fallback` when missing.
  std::optional<Reply> readLimit(std::int64_t fallback, std::int64_t max,
                                 std::int64_t& limit) const;
  // "limit" as readLimit does, then "offset": 0 to a billion (far beyond any real listing), 0
  // when missing.
  std::optional<Reply> readWindow(std::int64_t fallback, std::int64_t max, std::int64_t& limit,
                                  std::int64_t& offset) const;
  // "page": 1 to a million, 1 when missing.
  std::optional<Reply> readPage(std::int64_t& page) const;

private:
  std::map<std::string, std::string, std::less<>> values_;
};

// The reply to a query that does not parse.
Reply malformedQuery();

} // namespace standin
