#pragma once

// What the timeline's tests share over the stand-in: memories written straight into its store,
// the page requests the journal saw, and page requests held until the test lets them go.

#include "standin/http/Hostile.hpp"
#include "standin/http/Journal.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/StandinHarness.hpp"

#include <optional>
#include <string>
#include <vector>

namespace support {

// A memory of `userId` titled by its id and showing `photo`, started `daysAgo` days before the
// harness's start (undated without).
inline void seedTimelineMemory(standin::Store& store, const std::string& userId,
                               const std::string& photo, std::string id,
                               std::optional<std::string> organization, std::optional<int> daysAgo,
                               standin::Visibility visibility = standin::Visibility::Private) {
  constexpr standin::Millis day = 24 * 3600 * 1000;
  standin::MemoryRecord record;
  record.id = std::move(id);
  record.userId = userId;
  record.organizationId = std::move(organization);
  record.title = record.id;
  record.visibility = visibility;
  if (daysAgo) {
    record.timeStart = harnessStart - *daysAgo * day;
  }
  record.photoIds = {photo};
  standin::seedMemory(store, std::move(record));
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
