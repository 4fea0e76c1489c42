#pragma once

// The application's icons: one SVG per symbol name (see Symbol.hpp), drawn for this application
// on a 24-px grid and rendered on demand at the device pixels they are shown at, so they stay
// crisp at every device-pixel ratio. Icons are single-colour and tinted when painted: the
// drawings use black ink, and white marks cut through the ink (a check inside a filled circle,
// the gap beside a slash), becoming transparent in the tinted result.

#include "pelorin/kit/Symbol.hpp"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace pelorin::Icons {

// ":/icons/<name>.svg".
QString resourcePath(Symbol symbol);

// The symbol in `tint`, for `size` logical pixels at `devicePixelRatio`: the image holds
// size × ratio device pixels (rounded) and carries the ratio. The drawing keeps its square shape,
// centred in the size.
QImage image(Symbol symbol, QSize size, const QColor& tint, qreal devicePixelRatio);

// Paints the symbol into `rect` at the device pixels of the painter's device, placed on whole
// device pixels. Rendered pictures are kept in the pixmap cache; GUI thread only.
void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& tint);

// `point` moved to the nearest whole device pixel of `painter` (unchanged under a scale or a
// rotation), so a prepared bitmap drawn there is copied, never resampled. Halves go the same way
// everywhere, so the result moves with the point: a scroll step by whole pixels shows the same
// picture whether it is painted afresh or moved by a blit.
QPointF onDevicePixels(const QPainter& painter, QPointF point);

// An icon for buttons, menus and labels in `tint`, rendered at whatever size and ratio it is
// shown; disabled, it is drawn at a third of the tint's opacity.
QIcon icon(Symbol symbol, const QColor& tint);

} // namespace pelorin::Icons
