#pragma once

// The crop canvas: the interactive picture of an open crop. The crop box stays upright, and
// between drags centred and fitted to the view, while the photo, quarter-turned and straightened
// as the recipe says, lies under it; everything outside the box is shaded, the box carries a
// composition guide and handles, the pointer shape tells what a press would do, and drags become
// new recipes of the crop session through CropDrag.
//
// The mouse: a press inside the box pans the picture under it, a press on an edge or a corner
// (12 points wide) resizes the box, a press outside turns the picture, and with the level tool
// armed any press draws a line that becomes horizontal or vertical when released (one line, then
// the tool disarms itself). An edge or corner drag keeps the untouched edges still on screen;
// the box is fitted again at mouse-up. The ratio is locked while an aspect is chosen, or while
// Shift is held (read from every move). A double-click inside the box applies the crop.
//
// The preview-only mode is the small picture of the crop inspector: only the cropped result,
// the box filling the view, no shade, guides, handles or mouse handling.
//
// Every drag step writes the session's recipe once and repaints; the picture under the box is
// converted once when it arrives, and for a drag that only moves it (pan, resize, level line) it
// is turned and scaled once at the press, so each step is a plain copy and costs no rendering.
// While the picture turns, it is drawn unfiltered with its transform; at rest, filtered. Keys
// of crop mode are the window's key handler's; the canvas repaints from the session's changes.

#include "pelorin/develop/crop/CropDrag.hpp"
#include "pelorin/develop/crop/CropPainting.hpp"
#include "pelorin/previews/AdjustmentRenderer.hpp"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

class CropSession;

class CropSurface : public QWidget {
  Q_OBJECT

public:
  explicit CropSurface(bool previewOnly, QWidget* parent = nullptr);

  bool previewOnly() const { return previewOnly_; }

  // The open crop; its changes repaint the canvas.
  void setSession(std::shared_ptr<CropSession> session);
  const std::shared_ptr<CropSession>& session() const { return session_; }
  // The picture of the whole photo without crop, vignette and graduated mask.
  void setImage(const QImage& image);
  // The latest live preview, drawn in the box only when it shows exactly the recipe shown and
  // that recipe has effects the picture leaves out (vignette, graduated mask).
  void setProcessed(std::optional<AdjustmentFrame> processed);
  // The straightening angle is changing: the guides show the grid.
  void setRotating(bool rotating);
  bool rotating() const { return rotating_; }
  // Applies the crop (double-click inside the box).
  void setDone(std::function<void()> done);

  // Where the box and picture lie now; none without a session, a known image size or a picture.
  std::optional<CropViewport> viewport() const;
  // The pointer shape for a point of the view.
  QCursor cursorAt(QPointF point) const;
  const std::optional<CropDrag>& drag() const { return drag_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void press(QMouseEvent* event, bool doubleClick);
  void follow(QPointF point, bool shift);
  void updateCursor(QPointF point);
  bool drawsProcessed() const;
  void drawPicture(QPainter& painter, const CropViewport& placed);

  const bool previewOnly_;
  std::shared_ptr<CropSession> session_;
  QMetaObject::Connection sessionChanged_;
  QImage image_;
  qint64 imageKey_ = 0;
  std::optional<AdjustmentFrame> processed_;
  bool rotating_ = false;
  std::function<void()> done_;
  std::optional<CropDrag> drag_;
  QPointF pointer_;
  // The picture prepared for the drag in progress; none at rest and while turning.
  std::optional<CropPainting::MovingPicture> moving_;
  // The last press drew a level line: the second press of a double-click then does nothing.
  bool levelPressed_ = false;
};

} // namespace pelorin
