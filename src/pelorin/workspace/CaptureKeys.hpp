#pragma once

// The capture keys of the catalog's photos, interned: each photo's camera, lens and capture day
// as small integer codes into tables of the distinct texts. The filter panel asks for the
// capture choices of the scope on every scope change, over catalogs of any size; with the codes
// kept between calls, that is one pass over small integers instead of hashing three texts per
// photo.
//
// The keys are kept by position in the photo array. For a plain photo list a code is trusted
// only while the photo's own text equals the interned text it names, so any change of a photo
// (an edit, a reload, another order, another catalog) is noticed by that comparison and the
// photo is interned again. A snapshot (a list nobody changes while it is shared) is checked that
// way once; later calls with the same snapshot trust its keys without reading the photos' texts,
// until its owner edits a list in place (`editingInPlace`). One shared instance serves every
// caller; calls are serialized.

#include "ostrel/model/Models.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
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
  // The distinct texts of the photos of one scope: cameras and lenses in no particular order,
  // days in byte order.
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
  // The same for a snapshot, which must not change while anyone shares it: once its keys were
  // checked, further calls with it only gather, until the next `editingInPlace`.
  Distinct distinct(const std::shared_ptr<const std::vector<ostrel::Photo>>& snapshot,
                    const ostrel::Scope& scope);

  // The owner of a photo list is about to change it in place, which it only does while no one
  // else holds it: snapshots checked before are checked again on their next call. Lock-free, for
  // the GUI thread.
  static void editingInPlace() { edits_.fetch_add(1, std::memory_order_acq_rel); }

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

  // Which codes the photos of a scope use.
  struct Used {
    std::vector<char> cameras;
    std::vector<char> lenses;
    std::vector<char> days;
    int unread = 0;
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
  Used unused() const;
  // One pass over `photos`: the codes used by those `scope` includes, after checking (when
  // `checking`) and making again the keys that no longer hold.
  Used gather(std::span<const ostrel::Photo> photos, const ostrel::Scope& scope, bool checking);
  Distinct texts(const Used& used);
  // The codes of all interned days, in byte order of their texts.
  const std::vector<std::uint32_t>& sortedDays();

  std::mutex mutex_;
  std::vector<Key> keys_; // by position in the last photo array
  Texts cameras_;
  Texts lenses_;
  Texts days_;
  std::vector<std::uint32_t> sortedDays_;
  // The snapshot whose keys are known to hold, and the edit count when they were checked; its
  // control block stays allocated while watched, so no later list can take its identity.
  std::weak_ptr<const std::vector<ostrel::Photo>> trusted_;
  const std::vector<ostrel::Photo>* trustedList_ = nullptr;
  std::uint64_t trustedEdits_ = 0;
  // The codes all photos of the trusted snapshot use, once asked for.
  std::optional<Used> everything_;

  inline static std::atomic<std::uint64_t> edits_ = 0;
};

} // namespace pelorin
