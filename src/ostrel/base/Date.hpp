#pragma once

#include <compare>
#include <ctime>

namespace ostrel {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, stored as a double, which is the
// form every stored file of the catalog uses. Comparison is exact.
struct Date {
  double seconds = 0;

  // Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
  static constexpr double unixOffset = 978307200.0;

  static Date fromUnix(double sinceEpoch) { return Date{sinceEpoch - unixOffset}; }
  static Date fromTimespec(const std::timespec& time) {
    return fromUnix(static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9);
  }
  static Date now();

  // The platform's sentinels: the start of year 1 and of year 4001, earlier and later than any
  // date a catalog or the service holds. Timelines order an undated item as distantPast.
  static constexpr Date distantPast() { return Date{-63114076800.0}; }
  static constexpr Date distantFuture() { return Date{63113904000.0}; }

  // Seconds since the Unix epoch. (Not named `unix`: GNU dialects predefine that as a macro.)
  double unixSeconds() const { return seconds + unixOffset; }

  auto operator<=>(const Date&) const = default;
};

inline Date Date::now() {
  std::timespec time{};
  std::timespec_get(&time, TIME_UTC);
  return fromTimespec(time);
}

} // namespace ostrel
