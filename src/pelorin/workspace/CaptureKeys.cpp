#include "pelorin/workspace/CaptureKeys.hpp"

#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/browse/Selection.hpp"

#include <algorithm>
#include <cstring>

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

// Which codes the photos of one stretch use.
struct Marks {
  std::vector<char> cameras;
  std::vector<char> lenses;
  std::vector<char> days;
  int unread = 0;
  // Positions whose keys must be made again.
  std::vector<std::size_t> stale;
};

void gather(const std::vector<char>& used, std::vector<char>& into) {
  for (std::size_t code = 1; code < used.size(); ++code) {
    into[code] = static_cast<char>(into[code] | used[code]);
  }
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
}

CaptureKeys::Distinct CaptureKeys::distinct(std::span<const Photo> photos,
                                            const ostrel::Scope& scope) {
  const std::lock_guard lock(mutex_);
  if (cameras_.size() + lenses_.size() + days_.size() > textLimit) {
    forget();
  }
  keys_.resize(photos.size());
  // Each stretch checks its keys against the photos and marks the codes in use; the tables are
  // only read meanwhile. The photos whose keys no longer hold are interned afterwards, here.
  const std::size_t stretches = (photos.size() + keyStretch - 1) / keyStretch;
  const bool everything = scope.kind() == ostrel::Scope::Kind::all;
  std::vector<Marks> marks = ostrel::parallelMap(stretches, {}, [&](std::size_t stretch) {
    Marks found{std::vector<char>(cameras_.size()),
                std::vector<char>(lenses_.size()),
                std::vector<char>(days_.size()),
                0,
                {}};
    const std::size_t end = std::min(photos.size(), (stretch + 1) * keyStretch);
    for (std::size_t at = stretch * keyStretch; at < end; ++at) {
      if (at + prefetchDistance < end) {
        prefetchCapture(photos[at + prefetchDistance]);
      }
      const Photo& photo = photos[at];
      const Key& key = keys_[at];
      if (!current(key, photo)) {
        found.stale.push_back(at);
        continue;
      }
      if (!everything && !scope.includes(photo)) {
        continue;
      }
      found.cameras[key.camera] = 1;
      found.lenses[key.lens] = 1;
      found.days[key.day] = 1;
      found.unread += !photo.capture && photo.stamp ? 1 : 0;
    }
    return found;
  });
  std::vector<std::size_t> stale;
  for (const Marks& found : marks) {
    stale.insert(stale.end(), found.stale.begin(), found.stale.end());
  }
  for (const std::size_t at : stale) {
    keys_[at] = make(photos[at]);
  }

  std::vector<char> cameras(cameras_.size());
  std::vector<char> lenses(lenses_.size());
  std::vector<char> days(days_.size());
  Distinct result;
  for (const Marks& found : marks) {
    gather(found.cameras, cameras);
    gather(found.lenses, lenses);
    gather(found.days, days);
    result.unread += found.unread;
  }
  for (const std::size_t at : stale) {
    const Photo& photo = photos[at];
    if (!scope.includes(photo)) {
      continue;
    }
    const Key& key = keys_[at];
    cameras[key.camera] = 1;
    lenses[key.lens] = 1;
    days[key.day] = 1;
    result.unread += !photo.capture && photo.stamp ? 1 : 0;
  }
  const auto texts = [](const Texts& table, const std::vector<char>& used) {
    std::vector<std::string> out;
    for (std::size_t code = 1; code < used.size(); ++code) {
      if (used[code]) {
        out.emplace_back(table.text(static_cast<std::uint32_t>(code)));
      }
    }
    return out;
  };
  result.cameras = texts(cameras_, cameras);
  result.lenses = texts(lenses_, lenses);
  result.days = texts(days_, days);
  return result;
}

} // namespace pelorin
