#include "pelorin/app/WindowParts.hpp"

#include "pelorin/previews/PreviewCache.hpp"

namespace pelorin {

WindowParts windowParts(VolumeMonitor* volumes) {
  WindowParts window;
  useThumbnails(window.parts, PreviewCache::shared(), PreviewCache::memory(), volumes);
  return window;
}

} // namespace pelorin
