#pragma once

// The image area of the develop screen: one picture, either fitted (scaled to fit the area with
// 16 points of padding, keeping its aspect ratio) or at 100 % (one image pixel on one device
// pixel, in a scroll view over both axes that starts centred). A draft shown at 100 % may be
// drawn at the size the finished render will have (`pixelSize`), so it does not jump when the
// render replaces it.
//
// Pictures are painted only once they are prepared (PaintPreparation): converted and scaled off
// the GUI thread to the device pixels they cover. Until a new picture is ready the previous one
// stays on screen, stretched to the new place when the area changed size. `painted` reports
// each paint of a prepared picture with the tag the picture was given (the develop screen tags
// pictures with the recipe they show). A picture may come with its copy already prepared for
// the canvas's area (a live frame, see AdjustmentPreview::setScreenArea); that copy is painted
// at once.
//
// At full size a picture may stand in for a sharper one (`sharp`, a preview worker's full-size
// rendering): it is drawn scaled up over the whole picture's place, and the sharp pixels of the
// region in view and a margin around it are rendered tile by tile (SharpTiles) and painted over
// it as they come; scrolling asks only for the tiles that come into reach. A picture drawn
// larger than its own size at full size (a stand-in, a draft) is prepared at its own size and
// scaled while painting only the part in view, never made ready at the whole full size.
// `sharpPainted` reports each paint in which the whole region in view was sharp.
//
// A double click anywhere on the picture toggles between fit and 100 % (`toggled`). The whole
// area is one accessibility element, named with the original's file name.

#include "ostrel/model/Models.hpp"
#include "pelorin/develop/PaintPreparation.hpp"
#include "pelorin/develop/SharpTiles.hpp"

#include <QImage>
#include <QRect>
#include <QWidget>
#include <deque>
#include <optional>
#include <utility>

class QScrollArea;

namespace pelorin {

class DevelopCanvas : public QWidget {
  Q_OBJECT

public:
  // The padding around a fitted picture, in points.
  static constexpr int padding = 16;

  explicit DevelopCanvas(QWidget* parent = nullptr);

  // Shows `picture`, fitted or at full size (then at `pixelSize` when given), tagged with the
  // recipe it shows. A null picture empties the area. `prepared`, when not null, is `picture`
  // made ready for the screen (screenImage); it is painted as it is when it has the size the
  // picture takes here, and otherwise the picture is prepared as usual.
  // `sharp`, only at full size: where the picture's sharp pixels come from (`pixelSize` is then
  // their size).
  void show(const QImage& picture, bool full, std::optional<QSize> pixelSize,
            std::optional<ostrel::Recipe> tag, const QImage& prepared = QImage(),
            std::optional<SharpSource> sharp = std::nullopt);
  // A widget laid exactly over the picture (fitted or at full size) while it is visible; the
  // canvas places it whenever the picture moves, and owns it.
  void setOverlay(QWidget* overlay);
  void setOverlayVisible(bool visible);
  // Whether clicks reach the picture (off while a crop is open).
  void setInteractive(bool interactive) { interactive_ = interactive; }

  const QImage& picture() const { return picture_; }
  bool isFull() const { return full_; }
  // The picture as it is painted (for tests and screenshots).
  const PreparedImage& prepared() const { return preparation_.ready(); }
  // The rectangle, in points, that a fitted picture covers.
  QRectF fittedRect() const;
  // The area fitted pictures are scaled into (inside the padding) and the device pixel ratio.
  ScreenArea screenArea() const;
  // The sharp tiles of a full-size picture.
  const SharpTiles& sharpTiles() const { return sharp_; }
  // The region of a full-size picture in view, in its pixels (empty when fitted).
  QRect visiblePixels() const;
  // The scroll view of a full-size picture.
  QScrollArea* scrollArea() const { return scroll_; }

Q_SIGNALS:
  void toggled();
  // A prepared picture was painted; `tag` is what it was given with.
  void painted(const std::optional<ostrel::Recipe>& tag);
  // A paint at full size showed the whole region in view sharp.
  void sharpPainted();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  class Surface;
  // The area inside the padding, in points.
  QRectF pictureArea() const;
  // The device pixels the picture covers, and those it is prepared at (its own size when it is
  // drawn larger at full size).
  QSize coveredSize() const;
  QSize wantedSize() const;
  // Asks for the sharp tiles of the region in view.
  void viewSharp();
  void paintSurface(QPainter& painter, const QRect& exposed);
  // Asks for the picture prepared at the wanted size, or takes `prepared` when it fits.
  void ask(const QImage& prepared = QImage());
  void paintPicture(QPainter& painter, const QRectF& target);
  void centre();
  void placeOverlay();

  QImage picture_;
  bool full_ = false;
  std::optional<QSize> pixelSize_;
  // The tags of the latest pictures by their cache keys, newest last.
  std::deque<std::pair<qint64, std::optional<ostrel::Recipe>>> tags_;
  bool interactive_ = true;
  PaintPreparation preparation_;
  SharpTiles sharp_;
  bool placing_ = false;
  QScrollArea* scroll_;
  Surface* surface_;
  QWidget* overlay_ = nullptr;
  bool overlayVisible_ = false;
};

} // namespace pelorin
