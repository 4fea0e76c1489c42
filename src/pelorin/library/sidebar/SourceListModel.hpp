#pragma once

// The source list's rows as one flat list model: the heading "存储位置" (which carries the reveal
// button), the visible folders of the storage tree with their depth, the heading "集合" and one
// row per collection. The structure is rebuilt when the storage tree, the expanded folders or the
// collections change; the page, the scope and the volume map only change how rows look.
//
// The hidden selection: on the library page, a source-folder scope whose folder is not a visible
// row (it lies in a collapsed branch). When it turns from a folder into nothing while that
// folder is still the scope, `revealed` names the row that has come into view.

#include "ostrel/browse/Selection.hpp"
#include "pelorin/kit/Symbol.hpp"

#include <QAbstractListModel>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class VolumeScan;
class Workspace;

struct SourceRow {
  enum class Kind { storageHeading, folder, collectionsHeading, collection };
  Kind kind;
  // The folder path or the collection name; empty for headings.
  std::string id;
  int depth = 0;
  bool hasChildren = false;
  // Photos at or below the folder.
  std::size_t count = 0;

  bool operator==(const SourceRow&) const = default;
};

class SourceListModel : public QAbstractListModel {
  Q_OBJECT

public:
  SourceListModel(Workspace& workspace, VolumeScan& volumes, QObject* parent = nullptr);

  Workspace& workspace() const { return workspace_; }
  const std::vector<SourceRow>& rows() const { return rows_; }
  const SourceRow& row(int index) const { return rows_[std::size_t(index)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // What the delegate paints for a row.
  QString title(const SourceRow& row) const;
  bool selected(const SourceRow& row) const;
  bool expanded(const SourceRow& row) const;
  // The row's volume is offline (collections and headings never are).
  bool offline(const SourceRow& row) const;
  Symbol symbol(const SourceRow& row) const;
  // The count shown: root folders only.
  std::optional<std::size_t> shownCount(const SourceRow& row) const;
  // The "离线" mark: root folders only.
  bool offlineMark(const SourceRow& row) const;

  // The row showing a scope, if any.
  std::optional<int> rowOf(const ostrel::Scope& scope) const;
  // The selected row, if any.
  std::optional<int> selectedRow() const { return selectedRow_; }
  // The folder of the scope when it is hidden in a collapsed branch.
  const std::optional<std::string>& hiddenSelection() const { return hidden_; }

Q_SIGNALS:
  // A folder that was hidden in a collapsed branch is shown and still the scope.
  void revealed(int row);
  // The selected row moved (either may be none); not after a rebuild.
  void selectionMoved(std::optional<int> from, std::optional<int> to);

private:
  // Rebuilds the rows from the storage tree and the collections.
  void rebuild();
  // Recomputes the marks and the hidden selection after the page or the scope changed.
  void restate(bool rebuilt);
  std::optional<std::string> computeHidden() const;
  std::optional<int> findSelectedRow() const;

  Workspace& workspace_;
  VolumeScan& volumes_;
  std::vector<SourceRow> rows_;
  std::optional<std::string> hidden_;
  std::optional<int> selectedRow_;
};

} // namespace pelorin
