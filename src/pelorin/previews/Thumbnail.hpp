#pragma once

// The small image of one photo in the grid and the filmstrip: what one visible cell remembers
// between frames, and how it is drawn.
//
// Choosing the image on every frame: the thumbnail memory's image for the photo's current key;
// else the image this cell loaded last, if it was made for the same photo and path (so while a
// new recipe's thumbnail is made the old one stays); else the placeholder symbol ("photo", or
// the offline drive when the original was missing at the last load).
//
// Drawing, clipped to a rounded rectangle (radius 4): a dark grey fill, the image fitted inside
// (letterboxed), the badge at the top left ("离线" in orange when the original is missing; else,
// unless compact, "RAW" and the slider symbol for raw and edited photos), then the border
// (accent, 2 px, when selected; else white at 5 %, 1 px). The image is drawn from a pixmap
// scaled once, smoothly, to the device pixels of its rectangle; painting never decodes. The
// drawn tile is kept as one picture until its image, size or state changes, so a frame costs one
// blit per cell.

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Clock.hpp"
#include "pelorin/previews/ImageKey.hpp"

#include <QImage>
#include <QPixmap>
#include <QStaticText>
#include <QString>
#include <cstdint>
#include <optional>
#include <stop_token>

class QPainter;

namespace pelorin {

struct Thumbnail {
  // The identity of one load: the photo's key and the volume revision it was asked under.
  struct Request {
    ImageKey key;
    int revision = 0;
    bool operator==(const Request&) const = default;
  };

  explicit Thumbnail(const ostrel::Photo& photo) : photo(photo), key(photo) {}

  ostrel::Photo photo;
  ImageKey key;
  // The result of the last completed load and the key it was made for.
  std::optional<std::pair<ImageKey, QImage>> loaded;
  // Whether the original was there at the last completed load.
  bool available = true;

  // The load under way or done for the current key; a different request starts a new one.
  std::optional<Request> requested;
  std::uint64_t generation = 0;
  bool asked = false; // the cache has been asked and has not answered
  std::stop_source stop;
  Timer delay;

  // The image drawn last, scaled to device pixels, and what it was made from.
  QPixmap scaled;
  qint64 scaledFrom = 0;
  // The whole tile as drawn last (clipped image, badge and border in one picture, so a frame
  // blits it once), and what it was drawn from.
  struct Look {
    qint64 image = 0;
    QSize pixels;
    bool selected = false;
    bool compact = false;
    bool offline = false;
    bool raw = false;
    bool edited = false;
    bool operator==(const Look&) const = default;
  };
  QPixmap tile;
  std::optional<Look> tileLook;
  // The elided caption and the width it was elided for.
  QStaticText caption;
  int captionWidth = -1;

  // The caption's marks: flag, rating and colour label.
  struct Marks {
    int flag = 0;
    int rating = 0;
    std::string color;
    static Marks of(const ostrel::Photo& photo) { return {photo.flag, photo.rating, photo.color}; }
    bool operator==(const Marks&) const = default;
  };
  // A change of the marks cross-fades the caption from the marks before it over 0.12 s, eased
  // out: those marks and when the change was seen, while the fade runs.
  struct Fade {
    Marks from;
    Clock::TimePoint since;
  };
  std::optional<Fade> fade;
  // How far the current caption has faded in at `now`, 0 to 1 (eased); ends the fade at 1.
  qreal captionLevel(Clock::TimePoint now);

  // Takes the photo's current state (a new recipe, stamp or path gives a new key). A change of
  // the marks seen at `now` starts the caption's fade, unless motion is reduced.
  void update(const ostrel::Photo& current, Clock::TimePoint now);
  // The image to draw now: the memory's, else the last loaded one of the same photo and path.
  QImage image(const std::optional<QImage>& remembered) const;
  bool offline() const { return !available; }
  // Ends the load under way; its result, should it arrive, is dropped.
  void cancel();
};

// How a thumbnail is drawn in a cell.
struct ThumbnailStyle {
  bool selected = false;
  bool compact = false;
  // Draw the pixmap of another size stretched (bilinear) instead of scaling it anew: while the
  // cell size is being changed.
  bool interim = false;
};

// Draws the thumbnail of `thumbnail` (with `image` chosen for this frame) into `rect`.
void paintThumbnail(QPainter& painter, const QRectF& rect, Thumbnail& thumbnail,
                    const QImage& image, ThumbnailStyle style);

} // namespace pelorin
