#pragma once

// The list of the edits that can be undone, newest first: each row names the edit, the photo it
// changed (its file name) or the number of photos ("12 张"), and offers "撤销至此之前", which
// closes the sheet and undoes that edit and every newer one in one step. The redo side is not
// listed. "关闭" (Escape) at the leading edge; no key undoes anything.

#include "pelorin/library/sheets/FramedSheet.hpp"
#include "pelorin/workspace/EditHistory.hpp"

#include <QString>

class QScrollArea;

namespace pelorin {

class HistorySheet : public FramedSheet {
  Q_OBJECT

public:
  static constexpr int listHeight = 300;

  explicit HistorySheet(Workspace& model, QWidget* parent = nullptr);

  // The detail of a row: the one photo's file name, or the number of photos and " 张".
  static QString detail(const EditHistory::Entry& entry);

  QScrollArea* list() const { return list_; }

private:
  QWidget* entryRow(std::size_t index, QWidget* parent);
  void revert(std::size_t index);

  QScrollArea* list_ = nullptr;
};

} // namespace pelorin
