#pragma once

// The only way from the application to the catalog database. The workspace owns one writer,
// made with the catalog file's path; it runs every catalog operation one at a time, in the order
// asked, on its own serial executor (the catalog queue), and opens the catalog lazily on first
// use: first the exclusive lease (when asked for), then the store. Both then stay for the
// writer's life.
//
// Reads, backups and restores are awaited from the GUI thread (coroutines that give the result
// by moving it, never copying a photo list); edits and preference writes return at once and
// report only a failure, as a queued call on the GUI thread bound to a context object.
//
// Saves keep up with a slider dragged at display rate: a save queued while an earlier save is
// still waiting, with the same verification and no other catalog operation queued in between,
// joins it. The joined save still treats each save as its own: each one's originals are checked
// on their own, in order, and everything before the first one that fails its check is committed
// (as one transaction), so a bad save never takes an earlier good one with it; the failing save
// is reported through its own `onError` and the ones after it are dropped, as if each had run
// alone. A save of the same photos as the last one joined (a drag's steps) takes its place, so a
// drag stays one save of its last records, and the catalog never sees an older record after a
// newer one.
//
// After a failed edit write the writer needs a reload: it drops later writes silently and
// refuses catalog-changing fetches ("请重新打开图库后再试"), backups ("请重新打开图库后再备份")
// and restores ("请重新打开图库后再恢复") until a plain load succeeds, so the catalog on disk and
// the photos in memory never drift apart unnoticed.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/SerialExecutor.hpp"
#include "pelorin/workspace/DeskPreferences.hpp"

#include <QCoroTask>
#include <QFuture>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QObject;

namespace pelorin {

// A relink refused because one of the relinked originals cannot be used, told apart from a
// failing catalog: the catalog stays loaded. The description is the file name of the original,
// " · " and the reason of the failed check.
class UnavailableRelink : public std::exception {
public:
  explicit UnavailableRelink(std::string errorDescription)
      : errorDescription(std::move(errorDescription)) {}
  const char* what() const noexcept override { return errorDescription.c_str(); }

  std::string errorDescription;
};

class CatalogWriter {
public:
  // Stores the arguments and starts the queue; touches no file.
  CatalogWriter(std::filesystem::path url, bool exclusive);
  // Finishes every queued operation, then closes the catalog and releases the lease.
  ~CatalogWriter();
  CatalogWriter(const CatalogWriter&) = delete;
  CatalogWriter& operator=(const CatalogWriter&) = delete;

  const std::filesystem::path& url() const { return url_; }

  // Applies, in this order and each as its own transaction, the removals, the merge of imported
  // records and the relinked records, then reads the whole catalog, in catalog order. Empty
  // arguments make a plain load. When a relinked original fails its check, none of the relinked
  // records is saved and the fetch fails with UnavailableRelink; removals and the merge stay
  // done. A successful fetch ends the need for a reload.
  QCoro::Task<std::vector<ostrel::Photo>> fetch(std::vector<ostrel::Photo> merging = {},
                                                std::vector<ostrel::Photo> relinking = {},
                                                std::unordered_set<ostrel::Uuid> removing = {});

  // Starts reading the whole catalog now, ahead of the plain load that will ask for it: at
  // start-up the catalog is read while the window is still being built. The next plain fetch
  // takes what was read, or the failure met on the way, unless another catalog operation ran in
  // between; then it reads anew.
  //
  // With `first`, it reads that many records at one end of the catalog before the rest, and
  // hands them to firstRows() at once: a large catalog's first screen is shown from them while
  // the whole catalog is still being read.
  struct FirstRows {
    std::size_t count = 0;
    bool fromEnd = false; // the last records, in catalog order
  };
  void prefetch(std::optional<FirstRows> first = std::nullopt);
  // What a start with these desk preferences can show before the whole catalog is read: in the
  // order of adding, the first screen is one end of the catalog; every other order needs the
  // whole catalog to know which photos come first.
  static std::optional<FirstRows> firstScreen(const DeskPreferences& stored);
  // How many records a first screen holds: more than the largest screen shows of the smallest
  // thumbnails.
  static constexpr std::size_t firstScreenRows = 2048;
  // Whether the last prefetch asked for first records that firstRows() has not given yet.
  bool hasFirstRows() const { return firstRows_.isValid(); }
  // The first records of the last prefetch, as soon as they are read (see prefetch); given
  // once. Empty when none were asked for, or when they could not be read: the whole read that
  // follows them meets the same failure and reports it.
  QCoro::Task<std::vector<ostrel::Photo>> firstRows();

  // Queues saving the changed records (one transaction), after checking each original first
  // when `verifyOriginals` is set. Returns at once. On failure the writer needs a reload and
  // `onError` gets the error on the GUI thread, unless `context` is gone; while a reload is
  // needed, writes are dropped without a call. A save that joins a waiting one (same
  // `verifyOriginals`, nothing queued after it) still reports through its own `onError`.
  void write(std::vector<ostrel::Photo> photos, bool verifyOriginals, QObject* context,
             std::function<void(std::exception_ptr)> onError);
  // How many saves are queued and not started yet.
  std::size_t waitingWrites() const;
  // Holds the catalog queue before its next operation until the returned handle is destroyed,
  // as a slow operation would (tests queue work behind it and look at what waits).
  [[nodiscard]] std::shared_ptr<void> hold();

  // A verified backup of the catalog at `target`; gives the number of photos in it.
  QCoro::Task<std::int64_t> backup(std::filesystem::path target);

  // Reads the backup at `file` from end to end without changing anything and gives the number of
  // photos it holds. It opens a read-only connection of its own and never touches the catalog
  // queue, so it may run on any thread.
  static std::int64_t verifyBackup(const std::filesystem::path& file);

  // Replaces the catalog's records with those of the backup at `from`, which must still have
  // the stamp the user checked (else "备份已更改，请重新选择", before the catalog is opened or
  // changed), after writing a copy of the current catalog to `preserving` (its folder is made
  // when missing). Gives every photo of the restored catalog.
  QCoro::Task<std::vector<ostrel::Photo>> restore(std::filesystem::path from, ostrel::Stamp stamp,
                                                  std::filesystem::path preserving);

  // Queues writing the preferences file (compact JSON, replaced atomically). Returns at once;
  // on failure `failed` runs on the GUI thread, unless `context` is gone. Does not look at the
  // catalog or its need for a reload.
  void savePreferences(DeskPreferences preferences, std::filesystem::path to, QObject* context,
                       std::function<void()> failed);

  // Blocks until every operation queued so far has finished (at termination, from the GUI
  // thread). Refuses with std::logic_error on the catalog queue itself.
  void drain() { io_.drain(); }

private:
  // What only the catalog queue touches.
  struct State;
  // One caller's save inside a queued one.
  struct Part {
    std::vector<ostrel::Photo> photos;
    Receiver receiver;
    std::function<void(std::exception_ptr)> onError;
  };
  // A queued save that has not started: later saves may join it, as parts of their own.
  struct WaitingWrite {
    std::vector<Part> parts;
    bool verifyOriginals = false;
  };
  // Runs a queued save on the catalog queue.
  void save(std::vector<Part> parts, bool verifyOriginals);
  // Queues a catalog operation other than a save: no later save joins one queued before it.
  template <class F> auto submit(F job);
  void seal();

  mutable std::mutex waiting_;
  // The last queued operation when it is a save that has not started.
  std::shared_ptr<WaitingWrite> joinable_;
  std::size_t waitingWrites_ = 0;

  std::filesystem::path url_;
  bool exclusive_;
  std::unique_ptr<State> state_;
  // The GUI thread's end of the first records a prefetch reads.
  QFuture<std::vector<ostrel::Photo>> firstRows_;
  // Last: destroyed first, so queued operations finish while the state above still exists.
  SerialExecutor io_;
};

} // namespace pelorin
