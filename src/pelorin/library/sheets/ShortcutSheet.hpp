#pragma once

// The keyboard help: every entry of the shortcut table by section, each row the shortcut's
// title and its legend (monospaced, on a rounded key cap). "浏览" and "显影" stand in the left
// column, "选片" and "文件" in the right, with a divider between them. "完成" and Escape close it;
// the window then clears `Workspace::showShortcuts`. It reads nothing but the shortcut table.

#include <QDialog>

class QPushButton;

namespace pelorin {

class ShortcutSheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 660;
  static constexpr int padding = 24;

  explicit ShortcutSheet(QWidget* parent = nullptr);

  QPushButton* doneButton() const { return done_; }

private:
  QWidget* section(std::size_t index);

  QPushButton* done_ = nullptr;
};

} // namespace pelorin
