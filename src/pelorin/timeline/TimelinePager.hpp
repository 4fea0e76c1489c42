#pragma once

// The model behind a timeline list: for one scope (the personal timeline, one organization's,
// or both merged) it reads the timeline ten events a request, merges the pages with a
// TimelineCursor and publishes the released items, the months of the month rail and the state
// of its paging run. A run reads until it has released something new (a plain start) or until
// the oldest row lies in a sought month or earlier, and then publishes once; a seek ends by
// asking the list to scroll to the row of that month.
//
// One run at a time: every start first cancels the running one. A run works on a copy of the
// cursor and keeps it only when it ends well, so a failed run leaves items, track and `more` as
// the last good run left them and a retry reads the same pages again. Stale runs are held off
// by the generation (raised by every cancel and start) tested after each page and before
// anything is published, the run's token tested before and after each request, and the
// end-of-run reset that only the current run performs. A pager belongs to the user signed in
// when it was made: under anybody else every read ends as a cancellation, which is never shown.
//
// The pager does not outlive its list: its destructor cancels the run and the run checks a
// guard after every suspension. GUI thread only. Changes are announced per field, coalesced
// until control returns to the event loop.

#include "pelorin/cloud/TimelineAPI.hpp"
#include "pelorin/kit/ChangeQueue.hpp"
#include "pelorin/timeline/TimelineCursor.hpp"
#include "pelorin/timeline/TimelineMonth.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace pelorin {

class Account;
class TaskHandle;

class TimelinePager : public QObject {
  Q_OBJECT

public:
  // Takes the card id of the row to bring into view.
  using Scroll = std::function<void(const std::string&)>;

  // Events per request.
  static constexpr std::int64_t pageLimit = 10;
  // Pages in a row that say more follow but add nothing before a run gives up.
  static constexpr int fruitlessLimit = 5;

  // For the user signed in now. Months are read in `zone`, the system's time zone when none
  // is given. Sends nothing.
  TimelinePager(Account& account, TimelineScope scope,
                std::optional<QTimeZone> zone = std::nullopt, QObject* parent = nullptr);
  ~TimelinePager() override;

  const std::vector<TimelineItem>& items() const { return items_; }
  const std::vector<TimelineMonth>& track() const { return track_; }
  bool busy() const { return busy_; }
  bool more() const { return more_; }
  const std::optional<QString>& error() const { return error_; }
  const std::optional<TimelineMonth>& seeking() const { return seeking_; }

  // Starts a run; returns once the run is waiting for its first page (or has ended, when it
  // needs none). A plain start (no refresh, no month) does nothing while busy or when nothing
  // is left to read. `refresh` starts over from a new cursor. With `seek`, the run reads until
  // that month is covered and then calls `scroll` with the id of its row.
  void start(bool refresh = false, std::optional<TimelineMonth> seek = std::nullopt,
             Scroll scroll = {});
  // Reads the scope's date range and rebuilds the track; a failure counts as no range, a
  // cancellation (the pager going) changes nothing.
  QCoro::Task<> loadRange();
  // Stops the running run; clears `busy` and `seeking`.
  void cancel();

  // The row to show for `month`: the first dated item in that month or earlier, else the
  // oldest dated item; nothing without dated items.
  static std::optional<TimelineItem> destination(TimelineMonth month,
                                                 const std::vector<TimelineItem>& items,
                                                 const std::optional<QTimeZone>& zone = {});

Q_SIGNALS:
  void itemsChanged();
  void trackChanged();
  void busyChanged();
  void moreChanged();
  void errorChanged();
  void seekingChanged();

private:
  enum class Field : std::size_t { items, track, busy, more, error, seeking };

  QCoro::Task<> run(std::shared_ptr<TaskHandle> task, std::uint64_t generation, bool refresh,
                    std::optional<TimelineMonth> seek, Scroll scroll);
  QCoro::Task<> readRange(ostrel::CancelToken token);
  // Whether the run wants another page of `cursor`, having found `start` rows.
  bool wantsPage(const TimelineCursor& cursor, std::size_t start,
                 const std::optional<TimelineMonth>& seek) const;
  void publish(TimelineCursor cursor);
  void updateTrack();
  void mark(Field field);
  void emitChange(std::size_t field);

  TimelineScope scope_;
  TimelineAPI api_;
  std::optional<QTimeZone> zone_;
  TimelineCursor cursor_;
  std::optional<TimelineAPI::Range> range_;
  std::shared_ptr<TaskHandle> task_;
  std::uint64_t generation_ = 0;
  std::stop_source rangeStop_;

  std::vector<TimelineItem> items_;
  std::vector<TimelineMonth> track_;
  bool busy_ = false;
  bool more_ = true;
  std::optional<QString> error_;
  std::optional<TimelineMonth> seeking_;
  ChangeQueue changes_;
};

} // namespace pelorin
