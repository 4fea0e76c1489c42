/*
 * Flattens the workspace's storage tree and collections into one list of rows and answers what a
 * view asks about each. Structural changes run through rebuild(), which replaces the rows if they
 * differ and ends in restate(true); page and selection changes call restate(false) directly.
 * restate() works out the selected row and the hidden folder by searching the rows, so these must
 * be current before it runs. A volume change only announces the rows again, because offline marks
 * and symbols are looked up in VolumeScan on demand.
 */
#include "pelorin/library/sidebar/SourceListModel.hpp"

#include "pelorin/library/sidebar/SidebarRow.hpp"
#include "pelorin/library/sidebar/SourceTree.hpp"
#include "pelorin/library/sidebar/VolumeScan.hpp"
#include "pelorin/workspace/Workspace.hpp"

namespace pelorin {

namespace {

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

} // namespace

SourceListModel::SourceListModel(Workspace& workspace, VolumeScan& volumes, QObject* parent)
    : QAbstractListModel(parent), workspace_(workspace), volumes_(volumes) {
  // The braced list compiles only while its signals share one signature, since auto deduces a
  // single pointer type for all of them.
  for (auto structure : {&Workspace::storageChanged, &Workspace::expandedFoldersChanged,
                         &Workspace::collectionsChanged}) {
    connect(&workspace_, structure, this, &SourceListModel::rebuild);
  }
  for (auto state : {&Workspace::pageChanged, &Workspace::selectionChanged}) {
    connect(&workspace_, state, this, [this] { restate(false); });
  }
  connect(&volumes_, &VolumeScan::changed, this, [this] {
    // On an empty list the last index would be row -1, so nothing is announced.
    if (!rows_.empty()) {
      Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
    }
  });
  // The signals report only later changes; this call takes in the state the workspace already has.
  rebuild();
}

int SourceListModel::rowCount(const QModelIndex& parent) const {
  // In a flat list only the invalid root index has children. A valid parent must give 0, or views
  // would look for rows below a row.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SourceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) {
    return {};
  }
  const SourceRow& source = row(index.row());
  switch (role) {
  case Qt::DisplayRole:
    return title(source);
  case Qt::AccessibleTextRole: {
    QString spoken = title(source);
    // The offline mark takes the place of the count: an offline root folder holding 12 photos is
    // spoken without the 12.
    if (offlineMark(source)) {
      spoken += QStringLiteral("，") + SidebarRow::offlineText();
    } else if (const auto count = shownCount(source)) {
      spoken += QStringLiteral("，") + SidebarRow::countSpoken(*count);
    }
    return spoken;
  }
  case Qt::AccessibleDescriptionRole:
    if (source.kind == SourceRow::Kind::storageHeading && hidden_) {
      return QStringLiteral("展开路径，") + text(*hidden_);
    }
    if (source.kind == SourceRow::Kind::folder && source.hasChildren) {
      // Names the action a toggle would perform, not the present state, so an expanded folder is
      // described with 收起 (collapse).
      return (expanded(source) ? QStringLiteral("收起") : QStringLiteral("展开")) + title(source);
    }
    return {};
  default:
    return {};
  }
}

QString SourceListModel::title(const SourceRow& row) const {
  switch (row.kind) {
  case SourceRow::Kind::storageHeading:
    return QStringLiteral("存储位置");
  case SourceRow::Kind::collectionsHeading:
    return QStringLiteral("集合");
  case SourceRow::Kind::folder:
    return text(ostrel::Scope::source(row.id).title());
  case SourceRow::Kind::collection:
    return text(row.id);
  }
  return {};
}

bool SourceListModel::selected(const SourceRow& row) const {
  // Off the library page no row is marked, whatever scope the selection still holds.
  if (workspace_.page() != DeskPage::library) {
    return false;
  }
  const ostrel::Scope& scope = workspace_.selection().scope;
  switch (row.kind) {
  case SourceRow::Kind::folder:
    return scope == ostrel::Scope::source(row.id);
  case SourceRow::Kind::collection:
    return scope == ostrel::Scope::collection(row.id);
  default:
    return false;
  }
}

bool SourceListModel::expanded(const SourceRow& row) const {
  return row.kind == SourceRow::Kind::folder && workspace_.expandedFolders().contains(row.id);
}

bool SourceListModel::offline(const SourceRow& row) const {
  // A nested folder follows its volume: a row at depth 2 is offline when the storage root of its
  // path is missing from the map.
  return row.kind == SourceRow::Kind::folder &&
         SourceTree::offline(SourceTree::volumeRoot(row.id, row.depth), volumes_.volumes());
}

Symbol SourceListModel::symbol(const SourceRow& row) const {
  if (row.kind == SourceRow::Kind::collection) {
    return "rectangle.stack";
  }
  return SourceTree::symbol(row.id, row.depth, volumes_.volumes());
}

std::optional<std::size_t> SourceListModel::shownCount(const SourceRow& row) const {
  if (row.kind != SourceRow::Kind::folder || row.depth != 0) {
    return std::nullopt;
  }
  // A root folder with no photos gives 0, which is still a count to show; nullopt means the row
  // has none.
  return row.count;
}

bool SourceListModel::offlineMark(const SourceRow& row) const {
  return row.kind == SourceRow::Kind::folder && row.depth == 0 && offline(row);
}

std::optional<int> SourceListModel::rowOf(const ostrel::Scope& scope) const {
  // Everything but a source scope maps to collection here, even `all`, which the next check turns
  // away before the kind is used.
  const SourceRow::Kind kind = scope.kind() == ostrel::Scope::Kind::source
                                   ? SourceRow::Kind::folder
                                   : SourceRow::Kind::collection;
  if (scope.kind() == ostrel::Scope::Kind::all) {
    return std::nullopt;
  }
  for (std::size_t position = 0; position < rows_.size(); ++position) {
    // The kind is compared as well as the id, because a collection may bear the same text as a
    // folder path.
    if (rows_[position].kind == kind && rows_[position].id == scope.text()) {
      return int(position);
    }
  }
  return std::nullopt;
}

std::optional<int> SourceListModel::findSelectedRow() const {
  if (workspace_.page() != DeskPage::library) {
    return std::nullopt;
  }
  return rowOf(workspace_.selection().scope);
}

void SourceListModel::rebuild() {
  std::vector<SourceRow> rows;
  const auto& storage = workspace_.storage();
  if (!storage.empty()) {
    rows.push_back({.kind = SourceRow::Kind::storageHeading, .id = {}});
    // The entries point into `storage`; copying the id and count into the rows keeps these valid
    // when the tree changes later.
    for (const SourceTree::Entry& entry :
         SourceTree::flatten(storage, workspace_.expandedFolders())) {
      rows.push_back({.kind = SourceRow::Kind::folder,
                      .id = entry.node->id,
                      .depth = entry.depth,
                      .hasChildren = !entry.node->children.empty(),
                      .count = entry.node->count});
    }
  }
  if (!workspace_.collections().empty()) {
    rows.push_back({.kind = SourceRow::Kind::collectionsHeading, .id = {}});
    for (const std::string& name : workspace_.collections()) {
      rows.push_back({.kind = SourceRow::Kind::collection, .id = name});
    }
  }
  // A reset makes views drop their state and invalidates persistent indexes, so it is kept for
  // real differences, a changed count included. Expanding a folder without children, for example,
  // leaves the rows equal.
  if (rows != rows_) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  } else if (!rows_.empty()) {
    // The same rows: only the expansion marks may differ.
    Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
  }
  restate(true);
}

void SourceListModel::restate(bool rebuilt) {
  const std::optional<int> selectedBefore = selectedRow_;
  selectedRow_ = findSelectedRow();
  // A moved-from optional still holds a string of unspecified content, so hidden_ must be assigned
  // again before anything reads it.
  const std::optional<std::string> hiddenBefore = std::move(hidden_);
  hidden_ = computeHidden();
  if (!rows_.empty()) {
    Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
  }
  // After a rebuild the two positions belong to different lists: a folder going from row 2 to row
  // 5 because three rows opened above it has not lost the selection.
  if (!rebuilt && selectedBefore != selectedRow_) {
    Q_EMIT selectionMoved(selectedBefore, selectedRow_);
  }
  // hidden_ also empties when the page changes or another scope is chosen, so both are checked
  // before a row is announced as revealed.
  if (hiddenBefore && !hidden_ && workspace_.page() == DeskPage::library &&
      workspace_.selection().scope == ostrel::Scope::source(*hiddenBefore)) {
    if (const auto shown = rowOf(workspace_.selection().scope)) {
      Q_EMIT revealed(*shown);
    }
  }
}

std::optional<std::string> SourceListModel::computeHidden() const {
  const ostrel::Scope& scope = workspace_.selection().scope;
  if (workspace_.page() != DeskPage::library || scope.kind() != ostrel::Scope::Kind::source) {
    return std::nullopt;
  }
  // Only the rows are searched, so any source scope without a row counts as hidden.
  if (rowOf(scope)) {
    return std::nullopt;
  }
  return scope.text();
}

} // namespace pelorin
