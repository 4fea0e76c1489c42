#pragma once

// Undo and redo of photo edits, kept in memory only: each entry holds complete copies of the
// changed photo records before and after the change, in catalog order, and the Chinese name the
// undo and redo commands show ("显影调整", "集合更改", "关键词更改", "选片标记"). A new history
// has both stacks empty; every successful catalog reload starts a new one.

#include "ostrel/model/Models.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct EditHistory {
  struct Entry {
    std::vector<ostrel::Photo> before;
    std::vector<ostrel::Photo> after;
    // The change was saved with originals verified (a develop change); undo and redo save the
    // same way.
    bool verify = false;
    std::string name;

    bool operator==(const Entry&) const = default;
  };

  // Oldest first; the next undo is the last.
  std::vector<Entry> past;
  // The next redo is the last.
  std::vector<Entry> future;
  // When the last continuous change (a slider drag step) was recorded.
  std::optional<std::chrono::steady_clock::time_point> lastContinuous;

  bool operator==(const EditHistory&) const = default;
};

} // namespace pelorin
