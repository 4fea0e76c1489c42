#pragma once

// The store of offline previews (the pictures shown for originals on disconnected volumes), as
// far as the workspace uses it: when photos leave the catalog, their offline previews go too.

#include "ostrel/model/Models.hpp"

#include <QCoroTask>

namespace pelorin {

class OfflinePreviewStore {
public:
  virtual ~OfflinePreviewStore() = default;

  // Deletes the offline preview of `photo` (the folder named by the photo's id in the store),
  // when there is one. Throws the file system's error when the deletion fails.
  virtual QCoro::Task<> remove(ostrel::Photo photo) = 0;
};

} // namespace pelorin
