#pragma once

// How the crop canvas lays out and draws an open crop. The crop box stays upright on screen; the
// photo, quarter-turned and straightened as the recipe says, lies under it, drawn from one
// prepared picture with a single transform, so a drag step costs a repaint and no rendering.
// Everything outside the box is shaded; the box carries a composition guide and its handles.
//
// Coordinates are view points with y growing downward, like the crop geometry's image pixels, so
// the picture needs no vertical flip: the transform turns and straightens clockwise for positive
// quarter turns and angles, as the renderer does.

#include "ostrel/model/Models.hpp"
#include "pelorin/develop/crop/CropDrag.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <optional>

class QPainter;

namespace pelorin::CropPainting {

// The space kept around the box on the interactive canvas.
inline constexpr double margin = 40;
// An edge or corner drag keeps the untouched edges still until the box comes this close to the
// view's bounds; then the box is fitted again.
inline constexpr double anchorInset = 8;

// Where the box and picture lie in a view of `bounds` for the recipe shown. Fitted: the box is
// centred and as large as the view allows (less the margin, none in the preview-only mode).
// While `drag` resizes the box, the box keeps the drag's starting scale and moves so that the
// picture stays still under it, as long as it stays `anchorInset` inside the bounds.
CropViewport place(QSizeF bounds, ostrel::Size inputSize, const ostrel::Recipe& shown,
                   bool previewOnly, const CropDrag* drag);

QRectF boxOf(const CropViewport& viewport);

// The picture of the whole photo (any pixel size; it stands for `inputSize`) under the box,
// turned, straightened and scaled by the viewport. Clipped to the box when `clipToBox`.
// `smooth` filters the picture (off during a drag: a drag step then costs a plain copy).
void drawPicture(QPainter& painter, const QImage& picture, ostrel::Size inputSize,
                 const CropViewport& viewport, int rotation, bool clipToBox, bool smooth);

// The picture turned, straightened and scaled once, in device pixels, for a run of drag steps that
// only move it (a pan, a resize, a level line): each step then draws it with a plain copy.
struct MovingPicture {
  struct Key {
    qint64 picture = 0;
    int rotation = 0;
    double radians = 0;
    double scale = 0;
    qreal devicePixelRatio = 1;
    bool operator==(const Key&) const = default;
  };
  Key key;
  QImage image;   // carries the device-pixel ratio
  QPointF corner; // the image's top-left corner, in points, before the viewport's offset
};

MovingPicture::Key movingKey(const QImage& picture, const CropViewport& viewport, int rotation,
                             qreal devicePixelRatio);
// None when the turned picture would be larger than `maxPixels` device pixels (a small crop at
// a high scale); the picture is then drawn with its transform at every step.
std::optional<MovingPicture> prepareMoving(const QImage& picture, ostrel::Size inputSize,
                                           const CropViewport& viewport, int rotation,
                                           qreal devicePixelRatio, qint64 maxPixels);
// Draws a prepared picture where the viewport places the picture, on whole device pixels.
void drawMoving(QPainter& painter, const MovingPicture& moving, const CropViewport& viewport);

// The shade outside the box: black at `opacity` over the bounds less the box.
void drawShade(QPainter& painter, const QRectF& bounds, const QRectF& box, double opacity);

// The lines of a composition guide inside the box (empty for `none`).
QPainterPath guidePath(CropGuide guide, const QRectF& box);
// The guide stroked twice, dark under light, thinner and fainter for the grid.
void drawGuides(QPainter& painter, CropGuide guide, const QRectF& box);

// The box outline, its corner brackets and edge ticks.
void drawHandles(QPainter& painter, const QRectF& box);

// The line of the level tool, from the press to the pointer, with a dot at each end.
void drawLevelLine(QPainter& painter, QPointF from, QPointF to);

// Whether the live preview must be drawn in the box over the picture: the recipe has a
// vignette or a graduated mask with exposure, which the background picture leaves out.
bool needsLivePreview(const ostrel::Recipe& shown);

} // namespace pelorin::CropPainting
