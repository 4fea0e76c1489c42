#pragma once

// What the application puts into its window content: the parts of the library window that are
// built (the grid and the filmstrip over the application's thumbnail cache, the settings sheet,
// the keyboard help) and plain placeholders for the rest, which LibraryParts makes by itself.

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
