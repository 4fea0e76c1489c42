#pragma once

// What the photo grid and the filmstrip set up alike when they are made: the accessibility
// factory, a frameless scroll area that never takes the focus and follows the pointer over its
// viewport, thumbnails that follow the mounted volumes, a repaint when a thumbnail or the hover
// highlight changes, a new layout and a repaint when the photos change, and the view's own
// reaction to a new selection.

#include <QAbstractScrollArea>
#include <functional>

namespace pelorin {

class HoverHighlight;
class ThumbnailLoader;
class VolumeMonitor;
class Workspace;

void wireThumbnailArea(QAbstractScrollArea& view, Workspace& workspace, ThumbnailLoader& loader,
                       HoverHighlight& hover, VolumeMonitor* volumes,
                       const std::function<void()>& relayout,
                       const std::function<void()>& selectionChanged);

} // namespace pelorin
