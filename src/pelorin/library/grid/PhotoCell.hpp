#pragma once

// The tile of one photo in the grid (thumbnail over a caption row) and in the filmstrip
// (thumbnail only): its caption, tooltip, accessible name and context menu. The grid and the
// filmstrip paint tiles themselves; nothing here is a widget, and nothing here observes the
// workspace: a tile is drawn from the photo and the selection of the frame being painted.
//
// The caption row, left to right: the pick or reject mark, the colour label's dot, the file
// name (one line, shortened in the middle), and at the right end the rating's stars; primary
// text when selected, secondary otherwise.

#include "ostrel/model/Models.hpp"

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <cstddef>

class QMenu;
class QPainter;
class QWidget;

namespace pelorin {

class Workspace;
struct Thumbnail;

namespace PhotoCell {

// The caption row's height in the metadata font.
qreal captionHeight();
// Draws the caption row of the thumbnail's photo into `rect`; the elided name is kept in the
// thumbnail for the next frame. `level` below 1 draws the thumbnail's caption fade: the row
// before the change at 1 − level over the current row at `level`.
void paintCaption(QPainter& painter, const QRectF& rect, Thumbnail& thumbnail, bool selected,
                  qreal level = 1);
// The tooltip: the path, then each keyword, joined by " · ".
QString tooltip(const ostrel::Photo& photo);
// The accessible name: the file name, "，", the rating and " 星".
QString accessibleName(const ostrel::Photo& photo);
QString fileName(const ostrel::Photo& photo);

// Whether "粘贴调整" is offered on the photo `id`: something copied, no crop open, the current
// photo editable, and, while developing, only on the developed photo.
bool pasteEnabled(const Workspace& workspace, const ostrel::Uuid& id);
// The photo's context menu, built for the photo at visible `position`; nothing during a crop.
QMenu* menu(Workspace& workspace, std::size_t position, const ostrel::Photo& photo,
            QWidget* parent);
// Makes the photo at visible `position` the only selection.
void selectAlone(Workspace& workspace, std::size_t position);
// A click (`clicks` 1 or 2) on the photo at visible `position`: a plain double click on the
// current photo opens develop and gives true; otherwise the photo is selected (Ctrl adds or
// toggles, Shift extends from the anchor) and the result is false.
bool click(Workspace& workspace, std::size_t position, Qt::KeyboardModifiers modifiers, int clicks);
// Shows the photo's tooltip for a cell at `cell` of `widget`, as plain text.
void showTooltip(const QPoint& global, const ostrel::Photo& photo, QWidget* widget,
                 const QRect& cell);

} // namespace PhotoCell

} // namespace pelorin
