/*
 * Installs a factory rather than a screen: each call of it makes a new view, handing on the
 * volumes pointer it copied.
 */
#include "pelorin/app/DevelopSlot.hpp"

#include "pelorin/develop/DevelopView.hpp"
#include "pelorin/library/LibraryParts.hpp"

namespace pelorin {

void useDevelopScreen(LibraryParts& parts, VolumeMonitor* volumes) {
  parts.develop = [volumes](Workspace& workspace, QWidget* parent) -> QWidget* {
    DevelopView::Services services;
    services.volumes = volumes;
    return new DevelopView(workspace, services, parent);
  };
}

} // namespace pelorin
