#pragma once

// The confirmation before the selected photos leave the catalog: the count, what is lost (the
// ratings, collection memberships and adjustments kept here) and what stays (the originals and
// the cloud copies), "取消" and the red "移除". Removal cannot be undone, so no key confirms it:
// Return does nothing and Escape cancels. "移除" closes the sheet and starts the removal, which
// the workspace reports itself (busy text, status line).

#include "pelorin/library/sheets/FramedSheet.hpp"

namespace pelorin {

class RemovalSheet : public FramedSheet {
  Q_OBJECT

public:
  explicit RemovalSheet(Workspace& model, QWidget* parent = nullptr);

private:
  void remove();
};

} // namespace pelorin
