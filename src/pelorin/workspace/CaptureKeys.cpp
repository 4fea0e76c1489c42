#include "pelorin/workspace/CaptureKeys.hpp"

#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/browse/Selection.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace pelorin {

using ostrel::Photo;

namespace {

// Photos per parallel stretch: large enough that merging the stretches stays small.
constexpr std::size_t keyStretch = 8192;

// Past this many distinct texts (many catalogs seen, or a damaged one) the tables start afresh.
constexpr std::size_t textLimit = 1 << 16;

// A stored capture time always has the form "YYYY-MM-DD HH:MM:SS"; its day is the first ten
// bytes.
constexpr std::size_t dayLength = 10;

std::optional<std::string_view> dayOf(const std::optional<std::string>& captured) {
  if (captured && captured->size() >= dayLength) {
    return std::string_view(*captured).substr(0, dayLength);
  }
  return std::nullopt;
}

// The capture time's text lives on the heap, away from its photo: asking for it some photos
// ahead keeps the check of each photo from waiting on memory.
constexpr std::size_t prefetchDistance = 8;

void prefetchCapture(const Photo& photo) {
  if (photo.capture && photo.capture->captured) {
    __builtin_prefetch(photo.capture->captured->data());
  }
}

// Which codes the photos of one stretch use, and the positions whose keys must be made again.
struct Stretch {
  std::vector<char> cameras;
  std::vector<char> lenses;
  std::vector<char> days;
  int unread = 0;
  std::vector<std::size_t> stale;
};

void gatherInto(const std::vector<char>& used, std::vector<char>& into) {
  for (std::size_t code = 1; code < used.size(); ++code) {
    into[code] = static_cast<char>(into[code] | used[code]);
  }
}

bool unread(const Photo& photo) {
  return !photo.capture && photo.stamp;
}

} // namespace

std::uint32_t CaptureKeys::Texts::intern(std::string_view text) {
  if (const auto found = codes_.find(text); found != codes_.end()) {
    return found->second;
  }
  const auto code = static_cast<std::uint32_t>(list_.size());
  list_.emplace_back(text);
  views_.push_back(list_.back());
  codes_.emplace(views_.back(), code);
  return code;
}

CaptureKeys& CaptureKeys::shared() {
  static CaptureKeys keys;
  return keys;
}

bool CaptureKeys::holdsDay(std::uint32_t code, const std::optional<std::string>& captured) const {
  if (!captured || captured->size() < dayLength) {
    return code == 0;
  }
  // Every interned day is ten bytes long: a fixed-size comparison.
  return code != 0 && std::memcmp(days_.text(code).data(), captured->data(), dayLength) == 0;
}

CaptureKeys::Key CaptureKeys::make(const Photo& photo) {
  if (!photo.capture) {
    return Key{0, 0, 0, true};
  }
  const ostrel::CaptureMetadata& capture = *photo.capture;
  const auto code = [](Texts& texts, std::optional<std::string_view> text) {
    return text ? texts.intern(*text) : 0;
  };
  return Key{code(cameras_, capture.camera), code(lenses_, capture.lens),
             code(days_, dayOf(capture.captured)), true};
}

void CaptureKeys::forget() {
  keys_.clear();
  cameras_ = Texts();
  lenses_ = Texts();
  days_ = Texts();
  sortedDays_.clear();
  trusted_.reset();
  trustedList_ = nullptr;
  everything_.reset();
}

CaptureKeys::Used CaptureKeys::unused() const {
  return Used{std::vector<char>(cameras_.size()), std::vector<char>(lenses_.size()),
              std::vector<char>(days_.size()), 0};
}

CaptureKeys::Used CaptureKeys::gather(std::span<const Photo> photos, const ostrel::Scope& scope,
                                      bool checking) {
  if (checking) {
    if (cameras_.size() + lenses_.size() + days_.size() > textLimit) {
      forget();
    }
    keys_.resize(photos.size());
  }
  // Each stretch checks its keys against the photos and marks the codes in use; the tables are
  // only read meanwhile. The photos whose keys no longer hold are interned afterwards, here.
  const std::size_t stretches = (photos.size() + keyStretch - 1) / keyStretch;
  const bool everything = scope.kind() == ostrel::Scope::Kind::all;
  std::vector<Stretch> found = ostrel::parallelMap(stretches, {}, [&](std::size_t stretch) {
    Stretch marks{std::vector<char>(cameras_.size()),
                  std::vector<char>(lenses_.size()),
                  std::vector<char>(days_.size()),
                  0,
                  {}};
    const std::size_t end = std::min(photos.size(), (stretch + 1) * keyStretch);
    for (std::size_t at = stretch * keyStretch; at < end; ++at) {
      const Photo& photo = photos[at];
      const Key& key = keys_[at];
      if (checking) {
        if (at + prefetchDistance < end) {
          prefetchCapture(photos[at + prefetchDistance]);
        }
        if (!current(key, photo)) {
          marks.stale.push_back(at);
          continue;
        }
      }
      if (!everything && !scope.includes(photo)) {
        continue;
      }
      marks.cameras[key.camera] = 1;
      marks.lenses[key.lens] = 1;
      marks.days[key.day] = 1;
      marks.unread += unread(photo) ? 1 : 0;
    }
    return marks;
  });

  std::vector<std::size_t> stale;
  for (const Stretch& marks : found) {
    stale.insert(stale.end(), marks.stale.begin(), marks.stale.end());
  }
  for (const std::size_t at : stale) {
    keys_[at] = make(photos[at]);
  }
  Used used = unused();
  for (const Stretch& marks : found) {
    gatherInto(marks.cameras, used.cameras);
    gatherInto(marks.lenses, used.lenses);
    gatherInto(marks.days, used.days);
    used.unread += marks.unread;
  }
  for (const std::size_t at : stale) {
    const Photo& photo = photos[at];
    if (!everything && !scope.includes(photo)) {
      continue;
    }
    const Key& key = keys_[at];
    used.cameras[key.camera] = 1;
    used.lenses[key.lens] = 1;
    used.days[key.day] = 1;
    used.unread += unread(photo) ? 1 : 0;
  }
  return used;
}

const std::vector<std::uint32_t>& CaptureKeys::sortedDays() {
  // Days are only ever added (or all forgotten): the order is made again when the table grew.
  if (sortedDays_.size() + 1 != days_.size()) {
    sortedDays_.resize(days_.size() - 1);
    std::iota(sortedDays_.begin(), sortedDays_.end(), std::uint32_t{1});
    std::sort(sortedDays_.begin(), sortedDays_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return days_.text(a) < days_.text(b); });
  }
  return sortedDays_;
}

CaptureKeys::Distinct CaptureKeys::texts(const Used& used) {
  const auto codes = [](const std::vector<char>& marks) {
    std::vector<std::uint32_t> out;
    for (std::size_t code = 1; code < marks.size(); ++code) {
      if (marks[code]) {
        out.push_back(static_cast<std::uint32_t>(code));
      }
    }
    return out;
  };
  const auto listed = [](const Texts& table, const std::vector<std::uint32_t>& in) {
    std::vector<std::string> out;
    out.reserve(in.size());
    for (const std::uint32_t code : in) {
      out.emplace_back(table.text(code));
    }
    return out;
  };
  std::vector<std::uint32_t> days;
  for (const std::uint32_t code : sortedDays()) {
    if (used.days[code]) {
      days.push_back(code);
    }
  }
  return Distinct{listed(cameras_, codes(used.cameras)), listed(lenses_, codes(used.lenses)),
                  listed(days_, days), used.unread};
}

CaptureKeys::Distinct CaptureKeys::distinct(std::span<const Photo> photos,
                                            const ostrel::Scope& scope) {
  const std::lock_guard lock(mutex_);
  // The keys may now describe another list.
  trusted_.reset();
  trustedList_ = nullptr;
  everything_.reset();
  return texts(gather(photos, scope, true));
}

CaptureKeys::Distinct
CaptureKeys::distinct(const std::shared_ptr<const std::vector<Photo>>& snapshot,
                      const ostrel::Scope& scope) {
  const std::lock_guard lock(mutex_);
  // Read before the photos: an edit that starts meanwhile makes the next call check again.
  const std::uint64_t edits = edits_.load(std::memory_order_acquire);
  const bool same = trustedList_ == snapshot.get() && !trusted_.owner_before(snapshot) &&
                    !snapshot.owner_before(trusted_);
  const bool everything = scope.kind() == ostrel::Scope::Kind::all;
  if (!same || trustedEdits_ != edits) {
    Used used = gather(*snapshot, scope, true);
    trusted_ = snapshot;
    trustedList_ = snapshot.get();
    trustedEdits_ = edits;
    everything_.reset();
    if (everything) {
      everything_ = used;
    }
    return texts(used);
  }
  if (!everything) {
    return texts(gather(*snapshot, scope, false));
  }
  if (!everything_) {
    everything_ = gather(*snapshot, scope, false);
  }
  return texts(*everything_);
}

} // namespace pelorin
