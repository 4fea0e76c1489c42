#pragma once

// The window's notice: the title of a workspace notice in the headline font, its details (when
// there are any) as selectable plain text in a scroll area at most 180 high, and the button "好",
// which Return chooses. However it closes, the window clears the notice (LibrarySheets).

#include "pelorin/workspace/Feedback.hpp"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;

namespace pelorin {

class NoticeSheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 420;
  static constexpr int padding = 22;
  static constexpr int spacing = 16;
  static constexpr int detailsHeight = 180;

  explicit NoticeSheet(const Notice& notice, QWidget* parent = nullptr);

  QLabel* title() const { return title_; }
  // Null when the notice has no details.
  QLabel* details() const { return details_; }
  QScrollArea* detailsArea() const { return detailsArea_; }
  QPushButton* okButton() const { return ok_; }

private:
  QLabel* title_ = nullptr;
  QLabel* details_ = nullptr;
  QScrollArea* detailsArea_ = nullptr;
  QPushButton* ok_ = nullptr;
};

} // namespace pelorin
