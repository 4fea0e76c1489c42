/*
 * Connects a thumbnail view to its loader, hover highlight and workspace once, at construction,
 * and holds the step that moves the hover between tiles. It keeps no state: the caller owns the
 * objects and the hovered position.
 */
#include "pelorin/library/grid/GridWiring.hpp"

#include "pelorin/library/grid/PhotoGridAccessible.hpp"
#include "pelorin/previews/ThumbnailLoader.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"
#include "pelorin/workspace/Workspace.hpp"

namespace pelorin {

void wireThumbnailArea(QAbstractScrollArea& view, Workspace& workspace, ThumbnailLoader& loader,
                       HoverHighlight& hover, VolumeMonitor* volumes,
                       const std::function<void()>& relayout,
                       const std::function<void()>& selectionChanged) {
  installAccessibleFactory();
  view.setFrameShape(QFrame::NoFrame);
  view.setFocusPolicy(Qt::NoFocus);
  QWidget* viewport = view.viewport();
  viewport->setFocusPolicy(Qt::NoFocus);
  viewport->setMouseTracking(true);
  loader.watch(volumes);
  QObject::connect(&loader, &ThumbnailLoader::changed, viewport, qOverload<>(&QWidget::update));
  QObject::connect(&hover, &HoverHighlight::changed, viewport, qOverload<>(&QWidget::update));
  // The callback is captured by copy, since the reference passed in may be gone when the signal
  // fires. The view is the context object, so the connection ends with it.
  QObject::connect(&workspace, &Workspace::photosChanged, &view, [relayout, viewport] {
    relayout();
    viewport->update();
  });
  // No repaint is added here, so the callback has to ask for its own.
  QObject::connect(&workspace, &Workspace::selectionChanged, &view, selectionChanged);
}

void moveHover(std::optional<std::size_t>& hovered, std::optional<std::size_t> position,
               HoverHighlight& hover, QWidget& viewport) {
  if (position == hovered) {
    return;
  }
  hovered = position;
  hover.setHovering(false);
  hover.setHovering(position.has_value());
  viewport.update();
}

} // namespace pelorin
