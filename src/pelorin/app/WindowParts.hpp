#pragma once

// What the application puts into its window content on top of LibraryParts' defaults: the grid,
// the filmstrip and the sidebar following the application's volume monitor, the develop screen
// (DevelopSlot), the library's command sheets (ActionSheets) and the upload sheet over the
// application's uploads folder, the timeline page (TimelineHostView) and the community pages.

#include "pelorin/library/LibraryParts.hpp"

#include <filesystem>

namespace pelorin {

class VolumeMonitor;

struct WindowParts {
  LibraryParts parts;
  // The parts put a library search field in the window, which the menu item "搜索图库" moves
  // the focus to.
  bool search = false;
};

// The application's parts; `volumes` (may be null) must outlive the window content.
WindowParts windowParts(VolumeMonitor* volumes);

// Makes the library's upload action open the upload sheet for the selected photos, its queue
// files in `folder`; the other actions stay with the factory set before.
void useUploadSheet(LibraryParts& parts, std::filesystem::path folder);

} // namespace pelorin
