#include "pelorin/timeline/TimelineMonth.hpp"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>

namespace pelorin {

namespace {

// Months of dates in one zone. Without a given zone the C library's local time is used (Qt's
// re-reads the zone's file on every call, and a track may look at thousands of dates), after one
// tzset so that the zone is the one in force at the call.
class MonthReader {
public:
  explicit MonthReader(const std::optional<QTimeZone>& zone) : zone_(zone) {
    if (!zone_) {
      tzset();
    }
  }

  TimelineMonth operator()(ostrel::Date date) const {
    // Whole seconds rounded down, so that a time just before midnight stays in its month.
    const double seconds = std::floor(date.unixSeconds());
    std::int64_t year = 0;
    int month = 1;
    if (zone_) {
      const QDate local =
          QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds) * 1000, *zone_).date();
      year = local.year();
      month = local.month();
    } else {
      const auto time = static_cast<std::time_t>(seconds);
      std::tm parts{};
      if (localtime_r(&time, &parts)) {
        year = std::int64_t{parts.tm_year} + 1900;
        month = parts.tm_mon + 1;
      }
    }
    return TimelineMonth{year * 12 + month - 1};
  }

private:
  const std::optional<QTimeZone>& zone_;
};

void appendNumber(std::string& text, std::int64_t number) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  text.append(digits, end);
}

// Floor division, so that the months of years before 1 still read as 1 to 12.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

} // namespace

TimelineMonth TimelineMonth::of(ostrel::Date date, const std::optional<QTimeZone>& zone) {
  return MonthReader(zone)(date);
}

std::int64_t TimelineMonth::year() const {
  return floorDiv(id, 12);
}

int TimelineMonth::month() const {
  return static_cast<int>(id - year() * 12) + 1;
}

std::string TimelineMonth::label() const {
  std::string text;
  appendNumber(text, year());
  text += "年";
  appendNumber(text, month());
  text += "月";
  return text;
}

std::vector<TimelineMonth> TimelineMonth::track(const std::vector<ostrel::Date>& dates,
                                                const std::optional<TimelineAPI::Range>& range,
                                                const std::optional<QTimeZone>& zone) {
  if (dates.empty() && !range) {
    return {};
  }
  const MonthReader monthOf(zone);
  std::vector<TimelineMonth> months;
  months.reserve(dates.size());
  for (const ostrel::Date date : dates) {
    months.push_back(monthOf(date));
  }
  std::vector<TimelineMonth> candidates = months;
  if (range) {
    candidates.push_back(monthOf(range->earliest));
    candidates.push_back(monthOf(range->latest));
  }
  const auto [oldest, newest] = std::minmax_element(candidates.begin(), candidates.end());
  if (newest->id - oldest->id <= fullTrackSpan) {
    std::vector<TimelineMonth> every;
    every.reserve(static_cast<std::size_t>(newest->id - oldest->id + 1));
    for (std::int64_t id = newest->id; id >= oldest->id; --id) {
      every.push_back(TimelineMonth{id});
    }
    return every;
  }
  std::sort(months.begin(), months.end(), std::greater<>());
  months.erase(std::unique(months.begin(), months.end()), months.end());
  return months;
}

} // namespace pelorin
