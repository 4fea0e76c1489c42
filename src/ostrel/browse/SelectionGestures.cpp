// The selection gestures of the browsing state: the click with and without modifier keys, the
// rubber band, select all and the keyboard moves. They work on the current display order only
// and keep the invariants that rebuild establishes: the focus, when present, is selected and is
// the shown id at position_; every selected id is shown; with fewer than two photos selected the
// anchor is the focus.

#include "ostrel/browse/Selection.hpp"

#include <algorithm>

namespace ostrel {

void Selection::moveFocus(std::size_t position) {
  if (position_ && *position_ != position) {
    direction_ = *position_ < position ? 1 : -1;
  }
  position_ = position;
  focus_ = ids()[position];
}

void Selection::select(std::ptrdiff_t position, bool adding, bool extending) {
  if (position < 0 || static_cast<std::size_t>(position) >= ids().size()) {
    return;
  }
  const auto p = static_cast<std::size_t>(position);
  const Uuid clicked = ids()[p];

  if (extending && anchor_) {
    if (const auto anchorPosition = indexOf(*anchor_)) {
      const auto [low, high] = std::minmax(*anchorPosition, p);
      selected_ = std::unordered_set<Uuid>(ids().begin() + static_cast<std::ptrdiff_t>(low),
                                           ids().begin() + static_cast<std::ptrdiff_t>(high) + 1);
      moveFocus(p);
      return;
    }
  }

  if (adding) {
    if (selected_.contains(clicked) && selected_.size() >= 2) {
      selected_.erase(clicked);
      const auto first = firstSelected();
      position_ = first;
      focus_ = first ? std::optional(ids()[*first]) : std::nullopt;
      anchor_ = focus_;
      return;
    }
    selected_.insert(clicked);
    anchor_ = clicked;
    moveFocus(p);
    return;
  }

  selected_ = {clicked};
  anchor_ = clicked;
  moveFocus(p);
}

void Selection::selectMarquee(std::vector<std::ptrdiff_t> positions,
                              std::optional<std::ptrdiff_t> preferredFocus, bool adding,
                              bool extending) {
  // A band over thousands of cells moves with the pointer: positions come ascending already.
  if (!std::is_sorted(positions.begin(), positions.end())) {
    std::sort(positions.begin(), positions.end());
  }
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  const auto shown = [this](std::ptrdiff_t position) {
    return position >= 0 && static_cast<std::size_t>(position) < ids().size();
  };
  std::unordered_set<Uuid> collected;
  collected.reserve(positions.size());
  for (const std::ptrdiff_t position : positions) {
    if (shown(position)) {
      collected.insert(ids()[static_cast<std::size_t>(position)]);
    }
  }
  if (collected.empty()) {
    return;
  }

  std::unordered_set<Uuid> result;
  if (extending) {
    result = selected_;
    result.insert(collected.begin(), collected.end());
  } else if (adding) {
    for (const Uuid& id : selected_) {
      if (!collected.contains(id)) {
        result.insert(id);
      }
    }
    for (const Uuid& id : collected) {
      if (!selected_.contains(id)) {
        result.insert(id);
      }
    }
  } else {
    result = std::move(collected);
  }
  if (result.empty()) {
    return;
  }

  const auto chosen = [&](std::ptrdiff_t position) {
    return shown(position) && result.contains(ids()[static_cast<std::size_t>(position)]);
  };
  std::optional<std::size_t> focusPosition;
  if (preferredFocus && std::binary_search(positions.begin(), positions.end(), *preferredFocus) &&
      chosen(*preferredFocus)) {
    focusPosition = static_cast<std::size_t>(*preferredFocus);
  }
  for (auto it = positions.begin(); !focusPosition && it != positions.end(); ++it) {
    if (chosen(*it)) {
      focusPosition = static_cast<std::size_t>(*it);
    }
  }
  for (std::size_t i = 0; !focusPosition && i < ids().size(); ++i) {
    if (result.contains(ids()[i])) {
      focusPosition = i;
    }
  }
  if (!focusPosition) {
    return;
  }
  moveFocus(*focusPosition);
  selected_ = std::move(result);
  anchor_ = focus_;
}

void Selection::selectAll() {
  selected_ = std::unordered_set<Uuid>(ids().begin(), ids().end());
  if (!focus_ && !ids().empty()) {
    position_ = 0;
    focus_ = ids().front();
  }
}

void Selection::move(std::ptrdiff_t position, bool extending) {
  if (ids().empty()) {
    return;
  }
  const auto last = static_cast<std::ptrdiff_t>(ids().size()) - 1;
  select(std::clamp<std::ptrdiff_t>(position, 0, last), false, extending);
}

void Selection::step(std::ptrdiff_t delta, bool extending) {
  if (!position_ || ids().empty()) {
    return;
  }
  const auto last = static_cast<std::ptrdiff_t>(ids().size()) - 1;
  const auto target = static_cast<std::ptrdiff_t>(*position_) + delta;
  select(std::clamp<std::ptrdiff_t>(target, 0, last), false, extending);
}

} // namespace ostrel
