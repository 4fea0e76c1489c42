#include "pelorin/app/WindowParts.hpp"

#include "pelorin/develop/DevelopSlot.hpp"
#include "pelorin/library/OfflineReaderSheet.hpp"
#include "pelorin/library/Sidebar.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QDialog>

namespace pelorin {

WindowParts windowParts(VolumeMonitor* volumes) {
  WindowParts window;
  LibraryParts& parts = window.parts;
  useThumbnails(parts, PreviewCache::shared(), PreviewCache::memory(), volumes);
  parts.sidebar = [volumes](Workspace& workspace, QWidget* parent) -> QWidget* {
    SidebarServices services;
    services.monitor = volumes;
    return new Sidebar(workspace, parent, std::move(services));
  };
  useDevelopScreen(parts, volumes);
  // The offline preview sheet is built; the other command sheets keep their placeholders.
  parts.action = [placeholder = parts.action](Workspace& workspace, LibraryAction action,
                                              QWidget* parent) -> QDialog* {
    if (action == LibraryAction::offline) {
      return new OfflineReaderSheet(workspace.selectedPhotos(), LocalPreviews::shared(), parent);
    }
    return placeholder(workspace, action, parent);
  };
  window.search = bool(parts.filterBar);
  return window;
}

} // namespace pelorin
