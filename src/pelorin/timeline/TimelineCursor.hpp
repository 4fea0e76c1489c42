#pragma once

// The merge of one or two timelines (the user's own, then one organization's) into one list,
// newest first. Each source is read page by page, newest first; an item is released into `rows`
// only once no page still unread can hold a newer one: every source with more pages has a
// watermark (`until`, the date of the last item of its latest non-empty page) and whatever is
// not older than the latest of them is final. Items read but not yet final wait in `pending`.
// An undated item counts as Date::distantPast wherever dates are compared, so it waits until
// no source has more.
//
// `rows` and `pending` are always what TimelineAPI::merge of the concatenations gives (each
// card once, each automatic group's photo list once, newest first, stable), but an accepted page
// costs in proportion to the page, not to the rows held: the ids and group lists held are kept
// in hash sets, and the released run is appended when it is not newer than the last row (the
// usual case, a page older than everything released), merged into the tail only otherwise.
//
// A plain value; the pager works on a copy and keeps it when a run ends well.

#include "ostrel/base/Date.hpp"
#include "pelorin/cloud/TimelineRecord.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace pelorin {

class TimelineCursor {
public:
  // The paging state of one timeline.
  struct Source {
    // Exactly one timeline: the personal one, or one organization's.
    TimelineScope scope;
    // The offset of the next page.
    std::int64_t offset = 0;
    bool more = true;
    // The date of the last item of the latest non-empty page.
    ostrel::Date until = ostrel::Date::distantFuture();

    bool operator==(const Source&) const = default;
  };

  // A source for each timeline of `scope`, the personal one first.
  explicit TimelineCursor(const TimelineScope& scope);

  // An item's date as the cursor orders it: Date::distantPast when it has none.
  static ostrel::Date dateOf(const TimelineItem& item);

  const std::vector<Source>& sources() const { return sources_; }
  // Released, newest first.
  const std::vector<TimelineItem>& rows() const { return rows_; }
  // Read but held back, newest first.
  const std::vector<TimelineItem>& pending() const { return pending_; }

  // The source to read next: the latest watermark among those with more pages, the lowest index
  // on a tie; nothing when no source has more.
  std::optional<std::size_t> next() const;
  // Whether any source has more pages.
  bool more() const { return next().has_value(); }

  // Takes a page read from source `index`. Throws ostrel::OstrelError "时间线分页无效", leaving
  // the cursor as it was, when the page says more follow but does not move the source's offset
  // forward, or when `index` names no source.
  void accept(const TimelinePage& page, std::size_t index);

private:
  struct ById {
    std::size_t operator()(const TimelineItem& item) const { return item.idHash(); }
    bool operator()(const TimelineItem& a, const TimelineItem& b) const { return a.id() == b.id(); }
  };
  struct ByGroup {
    std::size_t operator()(const TimelineItem& item) const { return item.groupHash(); }
    bool operator()(const TimelineItem& a, const TimelineItem& b) const {
      return a.groupPhotoIDs() == b.groupPhotoIDs();
    }
  };
  // The card ids and non-empty group lists of one list, which never holds two of either.
  struct Held {
    std::unordered_set<TimelineItem, ById, ById> ids;
    std::unordered_set<TimelineItem, ByGroup, ByGroup> groups;

    // Adds `item` unless its id or its non-empty group list is held already.
    bool add(const TimelineItem& item);
    void remove(const TimelineItem& item);
  };

  // Appends to `list` (newest first) the items of `incoming` that `held` takes, in the order a
  // stable sort of the concatenation would give.
  static void join(std::vector<TimelineItem>& list, Held& held,
                   const std::vector<TimelineItem>& incoming);

  std::vector<Source> sources_;
  std::vector<TimelineItem> rows_;
  std::vector<TimelineItem> pending_;
  Held heldRows_;
  Held heldPending_;
};

} // namespace pelorin
