/*
 * Supplies the current time as a callable, from the system or from a hand-moved counter, so that
 * callers need not know which they hold. It also writes such a time as UTC text.
 */
#include "standin/base/Clock.hpp"

#include <charconv>

namespace standin {

Clock systemClock() {
  return [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  };
}

ManualClock::ManualClock(Millis start) : now_(std::make_shared<std::atomic<Millis>>(start)) {}

Clock ManualClock::clock() const {
  // Captures the shared counter, not the object, so the clock sees later advances and may outlive
  // its ManualClock.
  return [now = now_] { return now->load(); };
}

namespace {

void appendPadded(std::string& out, long long value, int width) {
  char digits[24];
  // The longest long long takes 20 characters, so 24 suffice and the error can be ignored.
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  for (auto length = end - digits; length < width; ++length) {
    out.push_back('0');
  }
  out.append(digits, end);
}

} // namespace

std::string formatTimestamp(Millis time) {
  using namespace std::chrono;
  const sys_time<milliseconds> point{milliseconds(time)};
  // floor rounds down before 1970 too: -1 becomes 1969-12-31T23:59:59.999Z.
  const auto day = floor<days>(point);
  const year_month_day date{day};
  const hh_mm_ss clock{point - day};
  std::string text;
  text.reserve(24);
  appendPadded(text, static_cast<int>(date.year()), 4);
  text.push_back('-');
  appendPadded(text, static_cast<unsigned>(date.month()), 2);
  text.push_back('-');
  appendPadded(text, static_cast<unsigned>(date.day()), 2);
  text.push_back('T');
  appendPadded(text, clock.hours().count(), 2);
  text.push_back(':');
  appendPadded(text, clock.minutes().count(), 2);
  text.push_back(':');
  appendPadded(text, clock.seconds().count(), 2);
  text.push_back('.');
  appendPadded(text, clock.subseconds().count(), 3);
  text.push_back('Z');
  return text;
}

} // namespace standin
