#pragma once

// The capture index: camera, lens and capture time of the originals, read from their image
// headers in a background job (never while scanning for import), and the choices the photo filter
// panel offers from them.
//
// `readHeaders` is the job's reading part; the workspace runs it off the GUI thread through
// `Workspace::prepareCapture` (CaptureIndex.cpp), before an import is merged, before a relinked
// or reconnected photo is saved, and for the unread photos of the scope (`readMissingCapture`).

#include "ostrel/base/Error.hpp"
#include "ostrel/browse/Selection.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/workspace/CaptureKeys.hpp"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pelorin {

// The camera, lens and capture-date lists of the photos in one scope, and how many of them wait
// for their metadata to be read.
struct CaptureChoices {
  // The distinct camera and lens texts, in file-browser order (case-insensitive, digits by value).
  std::vector<std::string> cameras;
  std::vector<std::string> lenses;
  // Year ("2024") → month ("2024-03") → days ("2024-03-03") of the photos with a capture time.
  std::map<std::string, std::map<std::string, std::set<std::string>>> dates;
  // Photos with a stamp but no capture metadata yet (photos without stamp are not counted).
  int unread = 0;

  CaptureChoices() = default;
  // Describes the photos that `scope` includes, in catalog order.
  CaptureChoices(const std::vector<ostrel::Photo>& photos, const ostrel::Scope& scope);
  // The same for a snapshot of the workspace's photos (see CaptureKeys): asked again with the
  // same snapshot, it does not read the photos' texts again.
  CaptureChoices(const std::shared_ptr<const std::vector<ostrel::Photo>>& photos,
                 const ostrel::Scope& scope);

  bool operator==(const CaptureChoices&) const = default;

private:
  explicit CaptureChoices(CaptureKeys::Distinct found);
};

// How often the header reading reports: after every this many photos handled.
inline constexpr int captureProgressStep = 32;

// Reads the capture metadata of `photos` on all cores, and gives the list back in the same order
// with `capture` filled in where it could be read. Photos without stamp, photos that have metadata
// already and photos whose path belongs to one of `skipping` that has metadata are not read; an
// unreadable header leaves the photo without. After every 32nd photo handled (read or skipped),
// `progress` gets the number handled so far: in order, one call at a time, from any of the
// reading threads; there is no call for a last partial group. On cancellation no further read
// starts and the list comes back as far as it got.
std::vector<ostrel::Photo> readHeaders(std::vector<ostrel::Photo> photos,
                                       const std::vector<ostrel::Photo>& skipping,
                                       const ostrel::CancelToken& cancel,
                                       const std::function<void(int)>& progress);

} // namespace pelorin
