/*
 * Reads a timeline through coroutines that may resume after the pager is gone. `start` hands `run`
 * a generation number; `run` reads into a cursor of its own and ends a good run in `publish`,
 * which replaces `cursor_`, `items_` and `more_` together and has `updateTrack` rebuild the
 * months. `loadRange` works beside it under a separate stop source and meets it in `updateTrack`,
 * so either may finish first. Changes go through `mark`, and `changes_` calls `emitChange` back
 * with the field's number.
 */
#include "pelorin/timeline/TimelinePager.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/kit/TaskHandle.hpp"

#include <QPointer>
#include <array>

namespace pelorin {

namespace {

// The text a failed run shows; nothing for a cancellation.
std::optional<QString> failureText(const std::exception_ptr& failure) {
  // Rethrowing is how the stored exception's type is found, so `failure` must not be null.
  try {
    std::rethrow_exception(failure);
  } catch (const ostrel::JsonError&) {
    return QStringLiteral("时间线数据无法读取");
  } catch (...) {
    return CloudOperation::failureText(std::current_exception());
  }
}

} // namespace

// `cursor_` is built from the member `scope_`, because the parameter has been moved from by then;
// `scope_` must stay declared before it.
TimelinePager::TimelinePager(Account& account, TimelineScope scope,
                             std::optional<QTimeZone> zone, QObject* parent)
    : QObject(parent), scope_(std::move(scope)), api_(TimelineAPI::of(account)),
      zone_(std::move(zone)), cursor_(scope_),
      changes_(*this, [this](std::size_t field) { emitChange(field); }) {}

TimelinePager::~TimelinePager() {
  // The run and the range read wake up to a cancellation and find the guard empty.
  if (task_) {
    task_->cancel();
  }
  rangeStop_.request_stop();
}

void TimelinePager::start(bool refresh, std::optional<TimelineMonth> seek, Scroll scroll) {
  if (!refresh && !seek && (busy_ || !more_)) {
    return;
  }
  cancel();
  error_.reset();
  mark(Field::error);
  // `busy_` and `task_` are set before the run begins: a run that needs no page ends inside this
  // call and clears them, and setting them afterwards would leave the pager busy.
  busy_ = true;
  mark(Field::busy);
  seeking_ = seek;
  mark(Field::seeking);
  auto task = std::make_shared<TaskHandle>();
  task_ = task;
  task->run(run(task, generation_, refresh, seek, std::move(scroll)));
}

void TimelinePager::cancel() {
  ++generation_;
  if (task_) {
    task_->cancel();
    task_.reset();
  }
  busy_ = false;
  mark(Field::busy);
  seeking_.reset();
  mark(Field::seeking);
}

bool TimelinePager::wantsPage(const TimelineCursor& cursor, std::size_t start,
                              const std::optional<TimelineMonth>& seek) const {
  const auto& rows = cursor.rows();
  if (!seek) {
    return rows.size() <= start;
  }
  if (rows.empty()) {
    return true;
  }
  const auto& oldest = rows.back().date();
  // With May 2024 as the oldest row and March sought, reading goes on; a March or February row
  // ends it. A last row without a date ends it too.
  return oldest && TimelineMonth::of(*oldest, zone_) > *seek;
}

QCoro::Task<> TimelinePager::run(std::shared_ptr<TaskHandle> task, std::uint64_t generation,
                                 bool refresh, std::optional<TimelineMonth> seek, Scroll scroll) {
  const QPointer<TimelinePager> guard(this);
  const ostrel::CancelToken token = task->token();
  // Copies kept in the coroutine frame, since the pager's members may be changed or gone while a
  // page is awaited.
  const TimelineAPI api = api_;
  const std::optional<QTimeZone> zone = zone_;
  TimelineCursor cursor = refresh ? TimelineCursor(scope_) : cursor_;
  const std::size_t start = cursor.rows().size();
  int fruitless = 0;
  bool gaveUp = false;
  std::exception_ptr failure;
  try {
    for (auto index = cursor.next(); index && wantsPage(cursor, start, seek);
         index = cursor.next()) {
      token.check();
      const TimelineCursor::Source& source = cursor.sources()[*index];
      TimelinePage page = co_await api.page(source.scope, source.offset, pageLimit, token, zone);
      // The pager is gone, or another run or a cancel took over: this run touches nothing.
      if (!guard || token.cancelled() || guard->generation_ != generation) {
        co_return;
      }
      // Events the cursor holds as pending count as progress: going from 0 rows and 0 pending to 0
      // rows and 10 pending resets the counter.
      const std::size_t before = cursor.rows().size() + cursor.pending().size();
      cursor.accept(page, *index);
      const std::size_t after = cursor.rows().size() + cursor.pending().size();
      if (after == before && page.more) {
        if (++fruitless == fruitlessLimit) {
          gaveUp = true;
          break;
        }
      } else {
        fruitless = 0;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The guard is tested first because reading `generation_` needs a living pager.
  if (!guard || generation_ != generation) {
    co_return;
  }
  std::optional<std::string> target;
  if (failure) {
    // The working cursor is dropped: the last good run's state stays.
    if (auto text = failureText(failure)) {
      error_ = std::move(text);
      mark(Field::error);
    }
  } else {
    // Giving up still publishes the working cursor, then shows a message in place of scrolling,
    // even when a month was sought.
    publish(std::move(cursor));
    if (gaveUp) {
      error_ = QStringLiteral("未收到新的回忆");
      mark(Field::error);
    } else if (seek) {
      if (auto row = destination(*seek, items_, zone_)) {
        target = row->id();
      }
    }
  }
  busy_ = false;
  mark(Field::busy);
  seeking_.reset();
  mark(Field::seeking);
  task_.reset();
  // Last: the list may do anything in it, even drop the pager.
  if (target && scroll) {
    scroll(*target);
  }
}

void TimelinePager::publish(TimelineCursor cursor) {
  cursor_ = std::move(cursor);
  items_ = cursor_.rows();
  mark(Field::items);
  more_ = cursor_.more();
  mark(Field::more);
  updateTrack();
}

QCoro::Task<> TimelinePager::loadRange() {
  return readRange(ostrel::CancelToken(rangeStop_.get_token()));
}

QCoro::Task<> TimelinePager::readRange(ostrel::CancelToken token) {
  const QPointer<TimelinePager> guard(this);
  const TimelineAPI api = api_;
  std::optional<TimelineAPI::Range> range;
  try {
    range = co_await api.range(scope_, token);
  } catch (const ostrel::Cancelled&) {
    co_return;
  } catch (...) {
    // Any other failure: no range, the track from the items' dates alone.
  }
  if (!guard || token.cancelled()) {
    co_return;
  }
  // A failed read arrives here with an empty `range`, which also replaces a range read earlier.
  range_ = range;
  updateTrack();
}

std::optional<TimelineItem> TimelinePager::destination(TimelineMonth month,
                                                       const std::vector<TimelineItem>& items,
                                                       const std::optional<QTimeZone>& zone) {
  // Relies on the items running from newest to oldest. With rows in June, April and January, May
  // gives April; the December before gives January, the last dated row passed.
  const TimelineItem* oldest = nullptr;
  for (const TimelineItem& item : items) {
    if (!item.date()) {
      continue;
    }
    if (TimelineMonth::of(*item.date(), zone) <= month) {
      return item;
    }
    oldest = &item;
  }
  return oldest ? std::optional(*oldest) : std::nullopt;
}

void TimelinePager::updateTrack() {
  std::vector<ostrel::Date> dates;
  dates.reserve(items_.size());
  for (const TimelineItem& item : items_) {
    if (item.date()) {
      dates.push_back(*item.date());
    }
  }
  track_ = TimelineMonth::track(dates, range_, zone_);
  mark(Field::track);
}

void TimelinePager::mark(Field field) {
  changes_.mark(static_cast<std::size_t>(field));
}

void TimelinePager::emitChange(std::size_t field) {
  // Indexed by `Field`, so the signals must stand in the enum's order; otherwise a change would be
  // announced as another field's.
  static constexpr std::array changeSignals{
      &TimelinePager::itemsChanged, &TimelinePager::trackChanged, &TimelinePager::busyChanged,
      &TimelinePager::moreChanged,  &TimelinePager::errorChanged, &TimelinePager::seekingChanged};
  (this->*changeSignals[field])();
}

} // namespace pelorin
