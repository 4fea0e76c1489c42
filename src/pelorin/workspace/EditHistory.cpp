#include "pelorin/workspace/EditHistory.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace pelorin {

using ostrel::Photo;

namespace {

// Whether `differs` holds for some photo and its changed copy at the same position.
template <class Differs>
bool anyChanged(const std::vector<Photo>& before, const std::vector<Photo>& after,
                Differs differs) {
  const std::size_t count = std::min(before.size(), after.size());
  for (std::size_t index = 0; index < count; ++index) {
    if (differs(before[index], after[index])) {
      return true;
    }
  }
  return false;
}

bool marksKeywords(const Photo& photo) {
  return photo.editedFields.contains("keywords");
}

} // namespace

std::string EditHistory::name(const std::vector<Photo>& before, const std::vector<Photo>& after,
                              bool verify) {
  if (verify) {
    return "显影调整";
  }
  if (anyChanged(before, after,
                 [](const Photo& a, const Photo& b) { return a.collections != b.collections; })) {
    return "集合更改";
  }
  // Adding keywords a photo already has changes no keyword, but it does mark the keywords as
  // edited here (so merges leave them alone): that is a keyword change too, not a culling mark.
  if (anyChanged(before, after, [](const Photo& a, const Photo& b) {
        return a.keywords != b.keywords || marksKeywords(a) != marksKeywords(b);
      })) {
    return "关键词更改";
  }
  return "选片标记";
}

void EditHistory::record(std::vector<Photo> before, std::vector<Photo> after, bool verify,
                         bool continuous, Clock::time_point now) {
  if (continuous) {
    // The next step of a drag extends the entry of the previous one, which then spans from the
    // state before the first step to the state after the latest.
    if (lastContinuous && now - *lastContinuous < mergeWindow && !past.empty() &&
        past.back().verify == verify && past.back().after == before) {
      before = std::move(past.back().before);
      past.pop_back();
    }
    // Set also when nothing merged: a drag whose steps keep coming keeps merging.
    lastContinuous = now;
  } else {
    lastContinuous.reset();
  }
  future.clear();
  // A drag that ends where it began leaves nothing to undo.
  if (before == after) {
    return;
  }
  std::string title = name(before, after, verify);
  past.push_back(Entry{std::move(before), std::move(after), verify, std::move(title)});
  trim();
}

void EditHistory::trim() {
  std::size_t total = 0;
  for (const Entry& entry : past) {
    total += entry.after.size();
  }
  std::size_t dropped = 0;
  while (past.size() - dropped > maxEntries || (past.size() - dropped >= 2 && total > maxPhotos)) {
    total -= past[dropped].after.size();
    ++dropped;
  }
  past.erase(past.begin(), past.begin() + static_cast<std::ptrdiff_t>(dropped));
}

const EditHistory::Entry* EditHistory::move(bool redo) {
  lastContinuous.reset();
  std::vector<Entry>& from = redo ? future : past;
  std::vector<Entry>& to = redo ? past : future;
  if (from.empty()) {
    return nullptr;
  }
  to.push_back(std::move(from.back()));
  from.pop_back();
  return &to.back();
}

std::optional<EditHistory::Reverted> EditHistory::revert(std::size_t index) {
  if (index >= past.size()) {
    return std::nullopt;
  }
  // Newest first, so that a photo ends with its state before the oldest reverted entry that
  // touched it.
  std::unordered_map<ostrel::Uuid, Photo> restored;
  Reverted reverted;
  while (past.size() > index) {
    lastContinuous.reset();
    Entry& entry = past.back();
    for (const Photo& photo : entry.before) {
      restored.insert_or_assign(photo.id, photo);
    }
    reverted.verify = reverted.verify || entry.verify;
    future.push_back(std::move(entry));
    past.pop_back();
  }
  reverted.photos.reserve(restored.size());
  for (auto& [id, photo] : restored) {
    reverted.photos.push_back(std::move(photo));
  }
  return reverted;
}

} // namespace pelorin
