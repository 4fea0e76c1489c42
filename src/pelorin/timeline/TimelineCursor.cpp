/*
 * Merges paged timelines into one list. In accept a page first advances its source's offset and
 * watermark, then its items join pending_, and last the leading run of pending_ that is already
 * final moves on to rows_. Both lists are filled through join, which drops duplicates with the
 * list's own Held and keeps the newest-first order. A Held has to change together with its list,
 * or later duplicates are judged wrongly. The index given to accept must be the source the page
 * was read from, normally the one next() chose.
 */
#include "pelorin/timeline/TimelineCursor.hpp"

#include "ostrel/base/Error.hpp"

#include <algorithm>
#include <iterator>

namespace pelorin {

namespace {

bool newer(const TimelineItem& a, const TimelineItem& b) {
  return TimelineCursor::dateOf(a) > TimelineCursor::dateOf(b);
}

} // namespace

TimelineCursor::TimelineCursor(const TimelineScope& scope) {
  if (scope.personal) {
    sources_.push_back(Source{.scope = TimelineScope{.personal = true, .organization = {}}});
  }
  if (scope.organization) {
    sources_.push_back(
        Source{.scope = TimelineScope{.personal = false, .organization = scope.organization}});
  }
}

ostrel::Date TimelineCursor::dateOf(const TimelineItem& item) {
  return item.date().value_or(ostrel::Date::distantPast());
}

std::optional<std::size_t> TimelineCursor::next() const {
  std::optional<std::size_t> chosen;
  for (std::size_t index = 0; index < sources_.size(); ++index) {
    // A source not read yet stands at distantFuture, so it is chosen before one whose watermark is
    // an ordinary date.
    if (sources_[index].more && (!chosen || sources_[index].until > sources_[*chosen].until)) {
      chosen = index;
    }
  }
  return chosen;
}

bool TimelineCursor::Held::add(const TimelineItem& item) {
  if (ids.contains(item)) {
    return false;
  }
  // The group is tried before the id is stored, so an item refused for its group leaves no id
  // behind.
  if (!item.groupPhotoIDs().empty() && !groups.insert(item).second) {
    return false;
  }
  ids.insert(item);
  return true;
}

void TimelineCursor::Held::remove(const TimelineItem& item) {
  ids.erase(item);
  if (!item.groupPhotoIDs().empty()) {
    groups.erase(item);
  }
}

void TimelineCursor::join(std::vector<TimelineItem>& list, Held& held,
                          const std::vector<TimelineItem>& incoming) {
  std::vector<TimelineItem> taken;
  taken.reserve(incoming.size());
  for (const TimelineItem& item : incoming) {
    if (held.add(item)) {
      taken.push_back(item);
    }
  }
  if (taken.empty()) {
    return;
  }
  if (!std::is_sorted(taken.begin(), taken.end(), newer)) {
    std::stable_sort(taken.begin(), taken.end(), newer);
  }
  // Items of `list` as new as the first taken one stay ahead of it (they came first); only the
  // tail after them is merged, and it is empty when the incoming items are older than the list.
  const auto tail = std::partition_point(list.begin(), list.end(), [&](const TimelineItem& held) {
    return !newer(taken.front(), held);
  });
  if (tail == list.end()) {
    list.insert(list.end(), std::make_move_iterator(taken.begin()),
                std::make_move_iterator(taken.end()));
    return;
  }
  std::vector<TimelineItem> merged;
  merged.reserve(static_cast<std::size_t>(list.end() - tail) + taken.size());
  std::merge(std::make_move_iterator(tail), std::make_move_iterator(list.end()),
             std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()),
             std::back_inserter(merged), newer);
  list.erase(tail, list.end());
  list.insert(list.end(), std::make_move_iterator(merged.begin()),
              std::make_move_iterator(merged.end()));
}

void TimelineCursor::accept(const TimelinePage& page, std::size_t index) {
  // Checked before anything is written, so a throw cannot leave a half-applied page.
  if (index >= sources_.size() || (page.more && sources_[index].offset >= page.nextOffset)) {
    throw ostrel::OstrelError("时间线分页无效");
  }
  Source& source = sources_[index];
  source.offset = page.nextOffset;
  source.more = page.more;
  if (!page.items.empty()) {
    source.until = dateOf(page.items.back());
  }
  join(pending_, heldPending_, page.items);

  const std::optional<std::size_t> following = next();
  // With watermarks of 8 March and 5 March the threshold is 8 March: a pending item of 8 March is
  // released, one of 7 March waits. A source still unread puts it at distantFuture and so holds
  // ordinary dates back; with no source left, distantPast releases the rest, undated items
  // included.
  const ostrel::Date threshold =
      following ? sources_[*following].until : ostrel::Date::distantPast();
  const auto released =
      std::partition_point(pending_.begin(), pending_.end(),
                           [&](const TimelineItem& item) { return dateOf(item) >= threshold; });
  if (released == pending_.begin()) {
    return;
  }
  std::vector<TimelineItem> run(pending_.begin(), released);
  pending_.erase(pending_.begin(), released);
  for (const TimelineItem& item : run) {
    heldPending_.remove(item);
  }
  // rows_ has its own Held, so an item released earlier is dropped here even though pending_ took
  // it again.
  join(rows_, heldRows_, run);
}

} // namespace pelorin
