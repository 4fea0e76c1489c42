#pragma once

// The common frame of the library's own command sheets (export, organize, remove, history): a
// window-modal dialog 410 px wide whose content is one column, 22 px from every edge with 18 px
// between items, and the common row of buttons at its foot.
//
// Every way out clears `Workspace::action` (the window's sheet host does it when the dialog
// closes); a confirming command clears it itself before it calls the workspace, because the
// workspace refuses commands while a library sheet is open. Shown on its own (without the host)
// the sheet closes itself as well.

#include <QDialog>
#include <functional>

class QPushButton;
class QVBoxLayout;

namespace pelorin {

class Workspace;

class CommandSheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 410;
  static constexpr int padding = 22;
  static constexpr int spacing = 18;

  CommandSheet(Workspace& model, const QString& title, QWidget* parent);

  Workspace& model() const { return model_; }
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
  Workspace& model_;
  QVBoxLayout* frame_ = nullptr;
};

} // namespace pelorin
