#pragma once

// The state of the local memory picker (LocalMemoryPickerSheet draws it): which catalog photos
// are listed for the search text, which are picked, and the photos handed over on confirming.
//
// Listing: the whole catalog in catalog order, whatever the library shows; a search keeps the
// photos whose whole path contains the text, blind to case, accents and width (search keys,
// ostrel::Text). A photo's key is made the first time a search needs it and kept, aligned with
// the catalog, until its path changes, so a keystroke costs one pass of plain key comparisons.
// An empty search lists everything without any pass at all.
//
// Picks: a set of photo ids, starting as the library's selection, without a bound. The count
// shown and the confirm's gate count only the picked ids still in the catalog (photos may leave
// it while the picker is open); "清空选择" follows the set itself. Confirming hands over the
// catalog's photos whose ids are picked, in catalog order, hidden ones included.
//
// GUI thread only; follows the workspace's photo list as it changes.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"

#include <QObject>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pelorin {

class Workspace;

class LocalMemoryPicker : public QObject {
  Q_OBJECT

public:
  explicit LocalMemoryPicker(Workspace& workspace, QObject* parent = nullptr);
  ~LocalMemoryPicker() override;

  Workspace& workspace() const { return workspace_; }
  const std::vector<ostrel::Photo>& catalog() const;

  const QString& filter() const { return filter_; }
  void setFilter(const QString& filter);

  // The workspace announces a changed photo list on a later turn than the one that changed it:
  // a view that paints or takes a click in between calls this first, so the listing is never
  // one of a list that is gone.
  void follow();

  // How many photos are listed, and the catalog position of the listed photo at `position`.
  std::size_t count() const;
  std::size_t catalogPosition(std::size_t position) const;
  const ostrel::Photo& photo(std::size_t position) const;

  const std::unordered_set<ostrel::Uuid>& selected() const { return selected_; }
  bool isSelected(const ostrel::Uuid& id) const { return selected_.contains(id); }
  void toggle(const ostrel::Uuid& id);
  void clear();
  // The picked ids that name a photo of the catalog.
  std::size_t selectedCount() const;
  bool canConfirm() const { return selectedCount() > 0; }
  // The catalog's photos whose ids are picked, in catalog order.
  std::vector<ostrel::Photo> chosen() const;

  // The search keys of every catalog photo's path, made now where missing (for measuring).
  const std::vector<std::string>& keys();

Q_SIGNALS:
  // The listed photos changed (search or catalog).
  void listingChanged();
  // The picks changed, or the catalog did (the count may follow).
  void selectionChanged();

private:
  // The catalog changed: keys and listing follow.
  void catalogChanged();
  // Keys for every catalog photo, reusing those whose photo and path are unchanged.
  void syncKeys();
  void relist();

  Workspace& workspace_;
  QString filter_;
  std::unordered_set<ostrel::Uuid> selected_;
  // Aligned with the catalog once a search has needed them (empty before): each photo's search
  // key and the id and path it was made from.
  std::vector<std::string> keys_;
  std::vector<ostrel::Uuid> keyIds_;
  std::vector<std::string> keyPaths_;
  // Catalog positions listed; absent: every photo.
  std::optional<std::vector<std::size_t>> listed_;
  // The size of the catalog the listing was made for.
  std::size_t listedFrom_ = 0;
};

} // namespace pelorin
