#pragma once

// What the photo grid and the filmstrip do alike: when they are made, the accessibility factory,
// a frameless scroll area that never takes the focus and follows the pointer over its viewport,
// thumbnails that follow the mounted volumes, a repaint when a thumbnail or the hover highlight
// changes, a new layout and a repaint when the photos change, and the view's own reaction to a
// new selection; and the hover moving from tile to tile.

#include <QAbstractScrollArea>
#include <cstddef>
#include <functional>
#include <optional>

namespace pelorin {

class HoverHighlight;
class ThumbnailLoader;
class VolumeMonitor;
class Workspace;

void wireThumbnailArea(QAbstractScrollArea& view, Workspace& workspace, ThumbnailLoader& loader,
                       HoverHighlight& hover, VolumeMonitor* volumes,
                       const std::function<void()>& relayout,
                       const std::function<void()>& selectionChanged);

// Moves the pointer's tile to `position` (none: off every tile): the highlight starts afresh
// on the new tile and the viewport repaints; nothing when the tile is the same.
void moveHover(std::optional<std::size_t>& hovered, std::optional<std::size_t> position,
               HoverHighlight& hover, QWidget& viewport);

} // namespace pelorin
