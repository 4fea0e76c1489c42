#pragma once

// The develop screen as a part of the library window: sets `parts.develop` to make a DevelopView
// over the workspace, over the application's preview worker and thumbnail cache, rendering the
// photo again whenever `volumes` (may be null; must outlive the window content) reports a mount
// or an unmount.

namespace pelorin {

struct LibraryParts;
class VolumeMonitor;

void useDevelopScreen(LibraryParts& parts, VolumeMonitor* volumes);

} // namespace pelorin
