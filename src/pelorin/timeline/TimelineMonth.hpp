#pragma once

// One calendar month of the timeline as a single integer, year × 12 + month − 1 in the Gregorian
// calendar of the user's time zone: consecutive months differ by 1 and a smaller id is an
// earlier month. The month rail lists them (`track`), the list labels them, the pager seeks them.
//
// A plain value, usable from any thread.

#include "ostrel/base/Date.hpp"
#include "pelorin/cloud/TimelineAPI.hpp"

#include <QTimeZone>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct TimelineMonth {
  // Month spans up to which a track lists every month; a longer one lists only the months that
  // hold items.
  static constexpr std::int64_t fullTrackSpan = 2400;

  std::int64_t id = 0;

  // The month of `date` in `zone`; the system's time zone at the call when none is given.
  static TimelineMonth of(ostrel::Date date, const std::optional<QTimeZone>& zone = std::nullopt);

  std::int64_t year() const;
  // 1 to 12.
  int month() const;
  // "2024年1月": plain digits, no grouping, no leading zeros.
  std::string label() const;

  // The months of the month rail, newest first: from the month of the latest to that of the
  // earliest of the range's bounds and `dates`, every month when they are at most
  // `fullTrackSpan` apart; otherwise only the distinct months of `dates`. Empty without a date.
  static std::vector<TimelineMonth> track(const std::vector<ostrel::Date>& dates,
                                          const std::optional<TimelineAPI::Range>& range,
                                          const std::optional<QTimeZone>& zone = std::nullopt);

  auto operator<=>(const TimelineMonth&) const = default;
};

} // namespace pelorin

template <> struct std::hash<pelorin::TimelineMonth> {
  std::size_t operator()(const pelorin::TimelineMonth& month) const noexcept {
    return std::hash<std::int64_t>{}(month.id);
  }
};
