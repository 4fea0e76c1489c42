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
  band_.reset();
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
  band_.reset();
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
  band_.reset();
  selected_ = std::unordered_set<Uuid>(ids().begin(), ids().end());
  if (!focus_ && !ids().empty()) {
    position_ = 0;
    focus_ = ids().front();
  }
}

bool Selection::moveMarquee(const std::shared_ptr<const Selection>& pressed,
                            std::vector<std::ptrdiff_t> positions,
                            std::optional<std::ptrdiff_t> preferredFocus, bool adding,
                            bool extending) {
  if (!std::is_sorted(positions.begin(), positions.end())) {
    std::sort(positions.begin(), positions.end());
  }
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  const std::vector<Uuid>& shownIds = pressed->ids();
  std::erase_if(positions, [&](std::ptrdiff_t position) {
    return position < 0 || static_cast<std::size_t>(position) >= shownIds.size();
  });
  if (positions.empty()) {
    return restore(*pressed);
  }

  // Whether the photo at a position is selected, from the selection at the press and whether
  // the band covers it: the band alone, the band added (shift) or the band toggled (command).
  bool changed = false;
  const auto place = [&](std::ptrdiff_t position, bool covered) {
    const Uuid& id = shownIds[static_cast<std::size_t>(position)];
    const bool before = (adding || extending) && pressed->selected_.contains(id);
    const bool chosen = extending ? before || covered : adding ? before != covered : covered;
    changed |= chosen ? selected_.insert(id).second : selected_.erase(id) > 0;
  };
  const bool continues = band_ && band_->pressed.lock() == pressed && band_->adding == adding &&
                         band_->extending == extending && shown_ == pressed->shown_;
  if (continues) {
    // The cells that left the band and those that entered it: a walk over both sorted lists.
    const std::vector<std::ptrdiff_t>& last = band_->positions;
    auto old = last.begin();
    auto now = positions.begin();
    while (old != last.end() || now != positions.end()) {
      if (now == positions.end() || (old != last.end() && *old < *now)) {
        place(*old++, false);
      } else if (old == last.end() || *now < *old) {
        place(*now++, true);
      } else {
        ++old;
        ++now;
      }
    }
  } else {
    *this = *pressed;
    if (!adding && !extending) {
      selected_.clear();
    }
    selected_.reserve(selected_.size() + positions.size());
    for (const std::ptrdiff_t position : positions) {
      place(position, true);
    }
    changed = true;
  }
  if (selected_.empty()) {
    return restore(*pressed);
  }
  const std::optional<std::size_t> focusPosition = bandFocus(positions, preferredFocus);
  if (!focusPosition) {
    return restore(*pressed);
  }
  const std::optional<Uuid> focused = focus_;
  // The focus moves as from the press, so the direction is that of the whole gesture.
  position_ = pressed->position_;
  direction_ = pressed->direction_;
  moveFocus(*focusPosition);
  anchor_ = focus_;
  band_ = std::make_shared<const Band>(Band{pressed, std::move(positions), adding, extending});
  return changed || focus_ != focused;
}

std::optional<std::size_t>
Selection::bandFocus(const std::vector<std::ptrdiff_t>& positions,
                     std::optional<std::ptrdiff_t> preferredFocus) const {
  const auto chosen = [&](std::ptrdiff_t position) {
    return selected_.contains(ids()[static_cast<std::size_t>(position)]);
  };
  if (preferredFocus && std::binary_search(positions.begin(), positions.end(), *preferredFocus) &&
      chosen(*preferredFocus)) {
    return static_cast<std::size_t>(*preferredFocus);
  }
  for (const std::ptrdiff_t position : positions) {
    if (chosen(position)) {
      return static_cast<std::size_t>(position);
    }
  }
  return firstSelected();
}

bool Selection::restore(const Selection& pressed) {
  // Whether this was the press's selection already is not worth a comparison of two sets: the
  // caller only announces a change that did not happen.
  *this = pressed;
  band_.reset();
  return true;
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
