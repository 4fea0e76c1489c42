#pragma once

// The capture keys of the catalog's photos, interned: each photo's camera, lens and capture day
// as small integer codes into tables of the distinct texts. The filter panel asks for the
// capture choices of the scope on every scope change, over catalogs of any size; with the codes
// kept between calls, that is one pass over small integers (and a check that each photo's texts
// still equal those its codes stand for) instead of hashing three texts per photo.
//
// The keys are kept by position in the photo array. A code is trusted only while the photo's own
// text equals the interned text it names, so any change of a photo (an edit, a reload, another
// order, another catalog) is noticed by that comparison and the photo is interned again. One
// shared instance serves every caller; calls are serialized.

#include "ostrel/model/Models.hpp"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {
class Scope;
}

namespace pelorin {

class CaptureKeys {
public:
  // The distinct texts of the photos of one scope, in no particular order.
  struct Distinct {
    std::vector<std::string> cameras;
    std::vector<std::string> lenses;
    std::vector<std::string> days; // "YYYY-MM-DD"
    // Photos with a stamp but no capture metadata yet.
    int unread = 0;
  };

  static CaptureKeys& shared();

  // Brings the keys up to date with `photos` and gathers the texts of those `scope` includes.
  Distinct distinct(std::span<const ostrel::Photo> photos, const ostrel::Scope& scope);

private:
  // The distinct texts of one kind; code 0 stands for no text.
  class Texts {
  public:
    Texts() : list_(1), views_(1) {}
    std::uint32_t intern(std::string_view text);
    // Whether `code` names exactly `text` (code 0: no text).
    bool holds(std::uint32_t code, const std::optional<std::string>& text) const {
      return text ? code != 0 && views_[code] == *text : code == 0;
    }
    std::string_view text(std::uint32_t code) const { return views_[code]; }
    std::size_t size() const { return views_.size(); }

  private:
    // A deque: its texts never move, so the views into them stay valid.
    std::deque<std::string> list_;
    std::vector<std::string_view> views_; // by code, for the per-photo checks
    std::unordered_map<std::string_view, std::uint32_t> codes_;
  };

  struct Key {
    std::uint32_t camera = 0;
    std::uint32_t lens = 0;
    std::uint32_t day = 0;
    bool made = false;
  };

  bool current(const Key& key, const ostrel::Photo& photo) const {
    if (!photo.capture) {
      return key.made && key.camera == 0 && key.lens == 0 && key.day == 0;
    }
    const ostrel::CaptureMetadata& capture = *photo.capture;
    return key.made && cameras_.holds(key.camera, capture.camera) &&
           lenses_.holds(key.lens, capture.lens) && holdsDay(key.day, capture.captured);
  }
  bool holdsDay(std::uint32_t code, const std::optional<std::string>& captured) const;
  Key make(const ostrel::Photo& photo);
  void forget();

  std::mutex mutex_;
  std::vector<Key> keys_; // by position in the last photo array
  Texts cameras_;
  Texts lenses_;
  Texts days_;
};

} // namespace pelorin
