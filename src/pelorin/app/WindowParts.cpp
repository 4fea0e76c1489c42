/*
 * Fills the table of factories from which the window content makes its views. The helper functions
 * and lambdas only store what they need here; a lambda builds its view when it is called with a
 * workspace. The volume monitor is passed on as a bare pointer, and the uploads folder is copied
 * into each factory that uses it, so the upload sheet and the timeline look at the same queue
 * files.
 */
#include "pelorin/app/WindowParts.hpp"

#include "pelorin/app/DevelopSlot.hpp"
#include "pelorin/kit/Locations.hpp"
#include "pelorin/library/sheets/ActionSheets.hpp"
#include "pelorin/library/sidebar/Sidebar.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/square/CommunityView.hpp"
#include "pelorin/timeline/TimelineHostView.hpp"
#include "pelorin/upload/UploadSheet.hpp"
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
  const auto uploads = Locations::base(Locations::Directory::applicationSupport) / "Uploads";
  // Wraps the action factory present at this moment, so an action factory assigned afterwards
  // would replace the upload sheet too.
  useUploadSheet(parts, uploads);
  parts.timeline = [uploads](Workspace& workspace, QWidget* parent) -> QWidget* {
    return new TimelineHostView(workspace, uploads, parent);
  };
  parts.community = [](Workspace& workspace, Feed::Mode mode, QWidget* parent) -> QWidget* {
    // The callback keeps a reference to the workspace, which must therefore outlive the view.
    return new CommunityView(workspace.account(), mode,
                             [&workspace] { workspace.setShowAccount(true); }, parent);
  };
  window.search = bool(parts.filterBar);
  return window;
}

void useUploadSheet(LibraryParts& parts, std::filesystem::path folder) {
  // The former factory moves into the new lambda before the assignment replaces it.
  parts.action = [others = std::move(parts.action), folder = std::move(folder)](
                     Workspace& workspace, LibraryAction action, QWidget* parent) -> QDialog* {
    if (action != LibraryAction::upload) {
      return others(workspace, action, parent);
    }
    // The selection, into the private library or a new private memory; a batch saved earlier
    // is offered instead, until it is finished or removed.
    return new UploadSheet(workspace.account(), folder, workspace.selectedPhotos(), std::nullopt,
                           {}, parent);
  };
}

} // namespace pelorin
