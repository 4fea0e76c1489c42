#pragma once

// The sharp pixels of a full-size picture on the develop canvas, rendered only where the user
// looks. The picture is cut into square tiles on a fixed grid; the canvas says which region is
// in view, and the tiles that region and a margin around it need are asked of the preview
// worker (PreviewWorker::renderRegion), those in view first, nearest the centre first; each
// run of neighbouring tiles in a row is asked as one region, rendered in parallel with one
// halo. A pan asks only for the tiles that came into reach; an ask whose tiles all left reach
// is cancelled.
// Rendered tiles are kept, at most `keptTiles` of them (the least recently in reach go first),
// for as long as the source stays: a new source (another photo or recipe) drops every tile and
// cancels every ask. A tile that fails is not asked for again for that source; the stand-in
// stays in its place.

#include "pelorin/previews/PreviewWorker.hpp"

#include <QCoroTask>
#include <QPointer>
#include <QImage>
#include <QObject>
#include <QRect>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <utility>
#include <vector>

namespace pelorin {

// Where a full-size picture's sharp pixels come from: the worker and the request whose
// full-size rendering it is, `size` pixels large.
struct SharpSource {
  PreviewWorker* worker = nullptr;
  PreviewRequest request;
  QSize size;

  bool operator==(const SharpSource& other) const {
    return worker == other.worker && request == other.request && size == other.size;
  }
};

class SharpTiles : public QObject {
  Q_OBJECT

public:
  // The side of a tile and the margin rendered ahead around the view, in pixels.
  static constexpr int tileSide = 512;
  static constexpr int margin = 256;
  // At most this many rendered tiles are kept (a megabyte each).
  static constexpr std::size_t keptTiles = 64;

  explicit SharpTiles(QObject* parent = nullptr);
  // Cancels every ask.
  ~SharpTiles() override;

  // The source from now on; anything else than the current one drops every tile and ask.
  void setSource(std::optional<SharpSource> source);
  const std::optional<SharpSource>& source() const { return source_; }

  // The device pixels per point tiles are painted at; a change drops every tile.
  void setRatio(qreal ratio);

  // The region in view, in the picture's pixels: asks for what it and the margin need.
  void view(const QRect& visible);

  // The rendered tiles in `region`, each with the rectangle it covers.
  std::vector<std::pair<QRect, QImage>> ready(const QRect& region) const;
  // Whether every tile of `region` is rendered (false without a source or for an empty region).
  bool covers(const QRect& region) const;
  // The regions asked of the worker since the source was set, in the order asked (runs of
  // whole tiles).
  const std::vector<QRect>& asked() const { return asked_; }

Q_SIGNALS:
  // A tile was rendered; `rect` is what it covers, in the picture's pixels.
  void arrived(const QRect& rect);

private:
  using Cell = std::pair<int, int>; // column, row
  struct Tile {
    QImage image;
    std::uint64_t used = 0;
  };
  QRect rectOf(const Cell& cell) const;
  std::vector<Cell> cells(const QRect& region) const;
  void drop();
  void trim(const std::set<Cell>& wanted);

  std::optional<SharpSource> source_;
  std::map<Cell, Tile> tiles_;
  // One ask of the worker: a run of tiles in a row, rendered as one region.
  struct Pending {
    std::stop_source stop;
    std::uint64_t number = 0;
    int waiting = 0; // its tiles still wanted
  };
  void ask(std::vector<Cell> run);
  static QCoro::Task<> await(QPointer<SharpTiles> self, std::uint64_t generation,
                             std::vector<Cell> run, std::uint64_t number,
                             QFuture<PreviewWorker::Region> rendering);

  std::map<Cell, std::shared_ptr<Pending>> pending_;
  std::uint64_t asks_ = 0;
  std::set<Cell> failed_;
  std::vector<QRect> asked_;
  std::uint64_t uses_ = 0;
  qreal ratio_ = 1;
  // Raised with every new source: answers of an older one are dropped.
  std::uint64_t generation_ = 0;
};

} // namespace pelorin
