// The selection gestures of the browsing state: the click with and without modifier keys, the
// rubber band, select all and the keyboard moves. They work on the current display order only
// and keep the invariants that rebuild establishes: the focus, when present, is selected and sits
// at ids_[position_]; every selected id is shown; with fewer than two photos selected the anchor
// is the focus.

#include "ostrel/browse/Selection.hpp"

#include <algorithm>

namespace ostrel {

void Selection::moveFocus(std::size_t position) {
  if (position_ && *position_ != position) {
    direction_ = *position_ < position ? 1 : -1;
  }
  position_ = position;
  focus_ = ids_[position];
}

void Selection::select(std::ptrdiff_t position, bool adding, bool extending) {
  if (position < 0 || static_cast<std::size_t>(position) >= ids_.size()) {
    return;
  }
  const auto p = static_cast<std::size_t>(position);
  const Uuid clicked = ids_[p];

  if (extending && anchor_) {
    if (const auto anchorPosition = indexOf(*anchor_)) {
      const auto [low, high] = std::minmax(*anchorPosition, p);
      selected_ = std::unordered_set<Uuid>(ids_.begin() + static_cast<std::ptrdiff_t>(low),
                                           ids_.begin() + static_cast<std::ptrdiff_t>(high) + 1);
      moveFocus(p);
      return;
    }
  }

  if (adding) {
    if (selected_.contains(clicked) && selected_.size() >= 2) {
      selected_.erase(clicked);
      const auto first = firstSelected();
      position_ = first;
      focus_ = first ? std::optional(ids_[*first]) : std::nullopt;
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

void Selection::selectMarquee(const std::set<std::ptrdiff_t>& positions,
                              std::optional<std::ptrdiff_t> preferredFocus, bool adding,
                              bool extending) {
  const auto shown = [this](std::ptrdiff_t position) {
    return position >= 0 && static_cast<std::size_t>(position) < ids_.size();
  };
  std::unordered_set<Uuid> collected;
  for (const std::ptrdiff_t position : positions) {
    if (shown(position)) {
      collected.insert(ids_[static_cast<std::size_t>(position)]);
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
    return shown(position) && result.contains(ids_[static_cast<std::size_t>(position)]);
  };
  std::optional<std::size_t> focusPosition;
  if (preferredFocus && positions.contains(*preferredFocus) && chosen(*preferredFocus)) {
    focusPosition = static_cast<std::size_t>(*preferredFocus);
  }
  for (auto it = positions.begin(); !focusPosition && it != positions.end(); ++it) {
    if (chosen(*it)) {
      focusPosition = static_cast<std::size_t>(*it);
    }
  }
  for (std::size_t i = 0; !focusPosition && i < ids_.size(); ++i) {
    if (result.contains(ids_[i])) {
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
  selected_ = std::unordered_set<Uuid>(ids_.begin(), ids_.end());
  if (!focus_ && !ids_.empty()) {
    position_ = 0;
    focus_ = ids_.front();
  }
}

void Selection::move(std::ptrdiff_t position, bool extending) {
  if (ids_.empty()) {
    return;
  }
  const auto last = static_cast<std::ptrdiff_t>(ids_.size()) - 1;
  select(std::clamp<std::ptrdiff_t>(position, 0, last), false, extending);
}

void Selection::step(std::ptrdiff_t delta, bool extending) {
  if (!position_ || ids_.empty()) {
    return;
  }
  const auto last = static_cast<std::ptrdiff_t>(ids_.size()) - 1;
  const auto target = static_cast<std::ptrdiff_t>(*position_) + delta;
  select(std::clamp<std::ptrdiff_t>(target, 0, last), false, extending);
}

} // namespace ostrel
