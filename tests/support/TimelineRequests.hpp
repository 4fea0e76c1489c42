#pragma once

// What the timeline's tests share over the stand-in: memories written straight into its store,
// the page requests the journal saw, and page requests held until the test lets them go.

#include "pelorin/timeline/TimelineMonth.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/http/Journal.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/StandinHarness.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace support {

inline constexpr standin::Millis timelineDay = 24 * 3600 * 1000;

// The month `days` days before the harness's start, in `zone`.
inline pelorin::TimelineMonth monthAgo(standin::Millis days, const QTimeZone& zone) {
  return pelorin::TimelineMonth::of(
      ostrel::Date::fromUnix((harnessStart - days * timelineDay) / 1000.0), zone);
}

// A memory of `userId` titled by its id and showing `photo`, started `daysAgo` days before the
// harness's start (undated without).
inline void seedTimelineMemory(standin::Store& store, const std::string& userId,
                               const std::string& photo, std::string id,
                               std::optional<std::string> organization, std::optional<int> daysAgo,
                               standin::Visibility visibility = standin::Visibility::Private) {
  standin::MemoryRecord record;
  record.id = std::move(id);
  record.userId = userId;
  record.organizationId = std::move(organization);
  record.title = record.id;
  record.visibility = visibility;
  if (daysAgo) {
    record.timeStart = harnessStart - *daysAgo * timelineDay;
  }
  record.photoIds = {photo};
  standin::seedMemory(store, std::move(record));
}

// The timelines the timeline's tests read, all of `userId` and showing `photo`: personal P00 to
// P27 a week apart from a day ago (P<k> as `visibilityOf(k)`, private without), then U1 to U3
// without a date; `club`'s O00 to O11 a fortnight apart from three days ago; `quiet`'s Q1 and Q2
// without a date.
inline void seedTimelineLayout(standin::Store& store, const std::string& userId,
                               const std::string& photo, const std::string& club,
                               const std::string& quiet,
                               const std::function<standin::Visibility(int)>& visibilityOf = {}) {
  for (int k = 0; k < 28; ++k) {
    seedTimelineMemory(store, userId, photo, accounttest::numbered(k < 10 ? "P0" : "P", k),
                       std::nullopt, 1 + 7 * k,
                       visibilityOf ? visibilityOf(k) : standin::Visibility::Private);
  }
  for (const char* id : {"U1", "U2", "U3"}) {
    seedTimelineMemory(store, userId, photo, id, std::nullopt, std::nullopt);
  }
  for (int k = 0; k < 12; ++k) {
    seedTimelineMemory(store, userId, photo, accounttest::numbered(k < 10 ? "O0" : "O", k), club,
                       3 + 15 * k);
  }
  seedTimelineMemory(store, userId, photo, "Q1", quiet, std::nullopt);
  seedTimelineMemory(store, userId, photo, "Q2", quiet, std::nullopt);
}

// The page requests among `entries`, as "p<offset>" (personal) and "o<offset>" (an
// organization's).
inline std::vector<std::string> timelinePages(const std::vector<standin::JournalEntry>& entries) {
  std::vector<std::string> found;
  for (const auto& entry : entries) {
    const std::string& target = entry.target;
    if (!target.starts_with("/api/timeline?")) {
      continue;
    }
    const auto offset = target.find("offset=") + 7;
    const std::string number = target.substr(offset, target.find('&', offset) - offset);
    found.push_back((target.find("organizationId") == std::string::npos ? "p" : "o") + number);
  }
  return found;
}

// Holds `times` page requests (0: every one) until released; gives the rule's number.
inline std::size_t holdTimelinePages(standin::HostileRules& hostile, int times = 0) {
  standin::HostileRule rule;
  rule.method = "GET";
  rule.path = "/api/timeline";
  rule.times = times;
  rule.action = standin::HostileAction::Hold;
  return hostile.add(rule);
}

} // namespace support
