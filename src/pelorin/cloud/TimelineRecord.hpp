#pragma once

// The values of the memory timeline: the organizations whose timelines can be shown, which
// timelines a request covers, one memory as the timeline shows it (a private memory card, its
// date, place and collage tiles) and one page of them; and the record of one event of a
// timeline reply with the rule that turns it into an item.
//
// Plain values, usable from any thread. A TimelineRecord is a view into the JSON document it was
// read from (see CardResponse) and is valid while the document lives; the items it builds own
// everything they keep.

#include "ostrel/base/Date.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/FeedImage.hpp"

#include <QTimeZone>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
class JsonValue;
}

namespace pelorin {

class ServiceHosts;

// An organization whose shared timeline can be shown. Listed by `id`; equal over both fields.
struct TimelineOrganization {
  std::string id;
  std::string name;

  // Reads {"id", "name"}, both required texts (other keys ignored, nothing validated); throws
  // ostrel::JsonError.
  static TimelineOrganization read(ostrel::JsonValue value);

  bool operator==(const TimelineOrganization&) const = default;
};

// Which timelines a view or request covers: the signed-in user's own, one organization's, both
// or neither (nothing to fetch).
struct TimelineScope {
  bool personal = false;
  std::optional<TimelineOrganization> organization;

  bool operator==(const TimelineScope&) const = default;
};

// One photo of an item's collage; unique by `id` within its item.
struct TimelineTile {
  std::string id;
  FeedImage image;
  double aspectRatio = PhotoFields::defaultRatio;

  bool operator==(const TimelineTile&) const = default;
};

// One memory on the timeline, identified by its card's id. Immutable: copies share one body, so
// lists of items are copied, moved and reordered cheaply (the pager merges every page it accepts
// into the hundreds of items it holds).
class TimelineItem {
public:
  // The most tiles an item keeps.
  static constexpr std::size_t maxTiles = 20;

  struct Fields {
    FeedCard card;
    // The memory's start time; absent when the event has none or it does not parse.
    std::optional<ostrel::Date> date;
    // "city · country", or the event's address as sent; may be empty.
    std::string location;
    // The organization's name for an item of an organization's timeline.
    std::optional<std::string> organization;
    // An automatic grouping made by the service (shown as a smart group).
    bool automatic = false;
    // At most `maxTiles`, the cover first when the event names one of its preview photos.
    std::vector<TimelineTile> tiles;
    // For automatic items, the ids of all the group's photos sorted by their UTF-8 bytes
    // (duplicates kept); empty for every other item.
    std::vector<std::string> groupPhotoIDs;

    bool operator==(const Fields&) const = default;
  };

  explicit TimelineItem(Fields fields);

  const FeedCard& card() const { return body_->fields.card; }
  const std::string& id() const { return body_->fields.card.id(); }
  const std::optional<ostrel::Date>& date() const { return body_->fields.date; }
  const std::string& location() const { return body_->fields.location; }
  const std::optional<std::string>& organization() const { return body_->fields.organization; }
  bool automatic() const { return body_->fields.automatic; }
  const std::vector<TimelineTile>& tiles() const { return body_->fields.tiles; }
  const std::vector<std::string>& groupPhotoIDs() const { return body_->fields.groupPhotoIDs; }
  // Hashes of the id and of the group list, made once with the item.
  std::size_t idHash() const { return body_->idHash; }
  std::size_t groupHash() const { return body_->groupHash; }

  bool operator==(const TimelineItem& other) const {
    return body_ == other.body_ || body_->fields == other.body_->fields;
  }

private:
  struct Body {
    Fields fields;
    std::size_t idHash = 0;
    std::size_t groupHash = 0;
  };
  std::shared_ptr<const Body> body_;
};

// One page of the timeline: its items merged newest first, whether any source has more, and the
// offset of the next page.
struct TimelinePage {
  std::vector<TimelineItem> items;
  bool more = false;
  std::int64_t nextOffset = 0;

  bool operator==(const TimelinePage&) const = default;
};

// One event of a timeline reply: a memory's card keys beside its cover's media keys.
struct TimelineRecord {
  CardResponse response;

  // Throws ostrel::JsonError for an element that is not a card record.
  static TimelineRecord read(ostrel::JsonValue element);

  // The item of this event read from `organization`'s timeline (none: the personal one).
  // Throws CloudFailure "时间线范围已变化，请刷新" when the event belongs to another timeline
  // (checked before anything else: from the personal timeline any "organizationId", even an
  // empty one, is foreign); nothing when no card can be built. The card's byline is dated in
  // `zone` (the system's when none is given).
  std::optional<TimelineItem> item(const std::optional<TimelineOrganization>& organization,
                                   const ServiceHosts& hosts,
                                   const std::optional<QTimeZone>& zone = std::nullopt) const;
};

} // namespace pelorin

template <> struct std::hash<pelorin::TimelineOrganization> {
  std::size_t operator()(const pelorin::TimelineOrganization& organization) const noexcept;
};

template <> struct std::hash<pelorin::TimelineScope> {
  std::size_t operator()(const pelorin::TimelineScope& scope) const noexcept;
};
