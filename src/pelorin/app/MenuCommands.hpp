#pragma once

// The window's menu bar: 文件, 编辑, 显示, 照片 and 帮助. Every item acts on the one workspace;
// whether it is enabled follows the workspace's state and is computed again on every change the
// workspace publishes, and every item checks its own condition again when chosen (a key press
// may come before the menu caught up). Key sequences come from the shortcut table.
//
// Conditions, in short: library-wide commands need `canAct`; commands on the current photo need
// a current photo as well; the settings, backup, keyboard-help and page items need `canInteract`
// without an open crop. The develop group of the 照片 menu (显影 or 返回图库, crop, copy and
// paste of adjustments, relinking, showing the original in the file manager) needs a current
// photo and `canAct` as a whole, each entry's own condition on top. The relink submenu lists the
// folders above the current original, nearest first, down to its volume's mount folder
// (/media/USER/NAME, /run/media/USER/NAME, /mnt/NAME) or to the top-level folder.

#include "pelorin/app/TextEditCommands.hpp"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace pelorin {

class Workspace;

class MenuCommands : public QObject {
  Q_OBJECT

public:
  // Fills `bar` with the menus; the workspace must outlive the menus.
  MenuCommands(Workspace& workspace, QMenuBar& bar, QObject* parent = nullptr);
  ~MenuCommands() override;

  // The action that moves keyboard focus to the library's search field, while the window's
  // content offers one; "搜索图库" is enabled only while it is set.
  void setSearchLibrary(std::function<void()> action);

  // The item titled `title` (its current title), or null.
  QAction* item(const QString& title) const;
  // The submenu "重新关联文件夹".
  QMenu* relinkMenu() const { return relinkMenu_; }

public Q_SLOTS:
  // Computes every item's enabled state and the titles that follow the workspace.
  void update();

Q_SIGNALS:
  // "退出" was chosen.
  void quitRequested();

private:
  struct Command {
    QAction* action;
    std::function<bool()> enabled;
  };

  QAction* add(QMenu* menu, const QString& title, const QKeySequence& keys,
               std::function<bool()> enabled, std::function<void()> run);
  void fileMenu(QMenuBar& bar);
  void editMenu(QMenuBar& bar);
  void viewMenu(QMenuBar& bar);
  void photoMenu(QMenuBar& bar);
  void helpMenu(QMenuBar& bar);
  void developGroup(QMenu* menu);
  void updateRelinkMenu();
  void followWorkspace();

  // The conditions the items share.
  bool canAct() const;
  bool hasCurrent() const;
  bool canOpenSheet() const;
  bool developGroupEnabled() const;

  Workspace& workspace_;
  std::vector<Command> commands_;
  std::function<void()> searchLibrary_;
  std::unique_ptr<TextEditCommands> textEdit_;
  QAction* developToggle_ = nullptr;
  QMenu* relinkMenu_ = nullptr;
  std::vector<std::filesystem::path> relinkFolders_;
  QPointer<QMenuBar> bar_;
};

} // namespace pelorin
