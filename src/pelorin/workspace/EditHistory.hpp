#pragma once

// Undo and redo of photo edits, kept in memory only: each entry holds complete copies of the
// changed photo records before and after the change, in catalog order, and the Chinese name the
// undo and redo commands show ("显影调整", "集合更改", "关键词更改", "选片标记"). A new history
// has both stacks empty; every successful catalog reload starts a new one.
//
// Rapid continuous changes (the steps of a slider drag) merge into one entry: a continuous change
// recorded less than 0.4 s after the previous one, on the state that entry left, extends it. The
// instant is passed in (the caller's clock, a steady one), so the merge never depends on the wall
// clock and tests can drive it exactly.
//
// Memory stays bounded: at most 100 entries, whose `after` lists hold together at most 10,000
// photos, except that a single entry may hold more. The oldest entries give way first.

#include "ostrel/model/Models.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct EditHistory {
  using Clock = std::chrono::steady_clock;

  // Continuous changes closer together than this merge.
  static constexpr Clock::duration mergeWindow = std::chrono::milliseconds(400);
  static constexpr std::size_t maxEntries = 100;
  static constexpr std::size_t maxPhotos = 10'000;

  struct Entry {
    std::vector<ostrel::Photo> before;
    std::vector<ostrel::Photo> after;
    // The change was saved with originals verified (a develop change); undo and redo save the
    // same way.
    bool verify = false;
    std::string name;

    bool operator==(const Entry&) const = default;
  };

  // What a revert hands back to the catalog: each photo as it was before the oldest reverted
  // entry that touched it (in no particular order), and whether any reverted entry was a develop
  // change.
  struct Reverted {
    std::vector<ostrel::Photo> photos;
    bool verify = false;
  };

  // Oldest first; the next undo is the last.
  std::vector<Entry> past;
  // The next redo is the last.
  std::vector<Entry> future;
  // When the last continuous change (a slider drag step) was recorded.
  std::optional<Clock::time_point> lastContinuous;

  // The entry's name: a develop change (`verify`), else a change of some photo's collections,
  // else of its keywords (a change that only marks the keywords as edited counts too), else a
  // culling mark (rating, flag, colour label and the rest).
  static std::string name(const std::vector<ostrel::Photo>& before,
                          const std::vector<ostrel::Photo>& after, bool verify);

  // Records a change of the same photos, in the same order, made at `now`. Every record empties
  // the redo stack; a change that ends where it began (after merging) adds no entry.
  void record(std::vector<ostrel::Photo> before, std::vector<ostrel::Photo> after, bool verify,
              bool continuous, Clock::time_point now = Clock::now());

  // Moves the last entry of the undo stack to the redo stack (`redo` false) or back (`redo`
  // true) and returns it, in its new place (valid until the history changes again); null when
  // there is nothing to move.
  const Entry* move(bool redo);

  // Undoes the entry at `index` of the undo stack (0 is the oldest) and every newer one, moving
  // them to the redo stack so that successive redos replay them in the order they were made.
  // Nothing happens for an index outside the stack.
  std::optional<Reverted> revert(std::size_t index);

  bool operator==(const EditHistory&) const = default;

private:
  void trim();
};

} // namespace pelorin
