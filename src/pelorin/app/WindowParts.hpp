#pragma once

// What the application puts into its window content on top of LibraryParts' defaults: the grid,
// the filmstrip and the sidebar following the application's volume monitor, the develop screen
// (DevelopSlot) and the library's command sheets (ActionSheets). The timeline and community
// pages stay plain placeholders.

#include "pelorin/library/LibraryParts.hpp"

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

} // namespace pelorin
