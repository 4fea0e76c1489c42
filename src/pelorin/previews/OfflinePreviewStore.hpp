#pragma once

// The store of offline previews (the pictures shown for originals on disconnected volumes), as
// far as the workspace uses it: the local jobs make and delete previews of the selected photos,
// and when photos leave the catalog, their offline previews go too.

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"

#include <QCoroTask>

namespace pelorin {

class OfflinePreviewStore {
public:
  virtual ~OfflinePreviewStore() = default;

  // Makes sure a readable preview of the photo as it is now (id, original, stamp and recipe)
  // exists, rendering it from the original when there is none, and then deletes the photo's
  // older previews. Throws ostrel::Cancelled when `cancel` is set before the new preview is in
  // place (then nothing was written), the render's errors ("原片离线或无法读取" …) and
  // ostrel::FileError.
  virtual QCoro::Task<> save(ostrel::Photo photo, ostrel::CancelToken cancel) = 0;

  // Deletes the offline preview of `photo` (the folder named by the photo's id in the store),
  // when there is one. Throws the file system's error when the deletion fails.
  virtual QCoro::Task<> remove(ostrel::Photo photo) = 0;
};

} // namespace pelorin
