#pragma once

// The common frame of the library's own command sheets (export, organize, remove, history): a
// command sheet 410 px wide whose content is one column, 22 px from every edge with 18 px
// between items, and the common row of buttons at its foot.
//
// Every way out clears `Workspace::action` (CommandSheet); a confirming command clears it
// before it calls the workspace, because the workspace refuses commands while a library sheet
// is open, and then closes the sheet.

#include "pelorin/tools/CommandSheet.hpp"

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace pelorin {

class FramedSheet : public CommandSheet {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 410;
  static constexpr int padding = 22;
  static constexpr int spacing = 18;
  // The width of the column's items.
  static constexpr int contentWidth = sheetWidth - 2 * padding;

  FramedSheet(Workspace& model, LibraryAction action, const QString& title, QWidget* parent);

  // The sheet's column: items go in from the top.
  QVBoxLayout* frame() const { return frame_; }

  // Adds the title in headline type.
  void addTitle(const QString& text);
  // Adds the row of buttons: "取消" (Escape) at the trailing edge, then the confirming button
  // titled `title`. A destructive confirmation is drawn in red and answers no key; any other
  // is the default button (Return). The confirming button is returned so the sheet can enable
  // it; `go` runs when it is pressed.
  QPushButton* addButtons(const QString& title, bool destructive, std::function<void()> go);

  // Clears the action, then runs `command`, then closes the sheet if it is still open.
  void finish(const std::function<void()>& command);

private:
  QVBoxLayout* frame_ = nullptr;
};

} // namespace pelorin
