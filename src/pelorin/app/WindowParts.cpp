#include "pelorin/app/WindowParts.hpp"

#include "pelorin/app/DevelopSlot.hpp"
#include "pelorin/library/sheets/ActionSheets.hpp"
#include "pelorin/library/sidebar/Sidebar.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/square/CommunityView.hpp"
#include "pelorin/workspace/Workspace.hpp"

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
  useActionSheets(parts);
  parts.community = [](Workspace& workspace, Feed::Mode mode, QWidget* parent) -> QWidget* {
    return new CommunityView(workspace.account(), mode,
                             [&workspace] { workspace.setShowAccount(true); }, parent);
  };
  window.search = bool(parts.filterBar);
  return window;
}

} // namespace pelorin
