#pragma once

// The list of the account activity sheet's tabs: rows stacked in a scroll area on the inset
// surface, thin dividers between them, and a text centred over the list for its empty state.
// The owner hands it the rows afresh whenever its model changes.

#include <QWidget>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class ActivityListView : public QWidget {
public:
  ActivityListView(const QString& emptyText, QWidget* parent = nullptr);

  // The parent the rows are made under.
  QWidget* body() const { return body_; }
  // Replaces the rows, in order; the old ones are deleted once control returns to the event loop
  // (one of them may be the sender of the change).
  void setRows(const std::vector<QWidget*>& rows);
  std::size_t rowCount() const { return rows_.size(); }
  // Shows or hides the empty-state text.
  void setEmptyShown(bool shown);
  bool emptyShown() const;

private:
  QScrollArea* scroll_;
  QWidget* body_;
  QVBoxLayout* stack_;
  QLabel* empty_;
  std::vector<QWidget*> rows_;
};

} // namespace pelorin
