/*
 * Builds the five menus once in the constructor, then keeps them in step with the workspace. Most
 * items go through `add`, which wires the action and files it with its condition in `commands_`;
 * `update` later walks that list to enable or disable them. The text editing items and the relink
 * submenu stand outside the list and are refreshed by their own code. `followWorkspace` ties the
 * workspace's change signals to `update`, so the menus hold no state of their own beyond the last
 * folder list.
 */
#include "pelorin/app/MenuCommands.hpp"

#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>

namespace pelorin {
namespace {

// `index` picks one of several sequences of the same case; the page items use 0 to 3.
QKeySequence keysOf(Shortcut::Case shortcut, qsizetype index = 0) {
  return Shortcut::keySequence(shortcut, index);
}

// A path as a menu title: "&" would mark a mnemonic.
QString menuTitle(const std::filesystem::path& folder) {
  // A folder "/photos/R&B" becomes "/photos/R&&B", which the menu shows as "R&B" again.
  return QString::fromStdString(folder.string()).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

MenuCommands::MenuCommands(Workspace& workspace, QMenuBar& bar, QObject* parent)
    : QObject(parent), workspace_(workspace), bar_(&bar) {
  // The menus come before `update`, which uses `developToggle_` and `relinkMenu_` without a null
  // check; both are set while the photo menu is built.
  fileMenu(bar);
  editMenu(bar);
  viewMenu(bar);
  photoMenu(bar);
  helpMenu(bar);
  followWorkspace();
  update();
}

MenuCommands::~MenuCommands() = default;

// Updates at once, since no workspace signal tells of this change. An empty function disables the
// search item again.
void MenuCommands::setSearchLibrary(std::function<void()> action) {
  searchLibrary_ = std::move(action);
  update();
}

// Searches only what `add` made, so text editing items and relink folders are not found. The
// develop toggle is found under whichever title it has at the moment.
QAction* MenuCommands::item(const QString& title) const {
  for (const Command& command : commands_) {
    if (command.action->text() == title) {
      return command.action;
    }
  }
  return nullptr;
}

// An empty `enabled` means the item has no condition and stays enabled.
QAction* MenuCommands::add(QMenu* menu, const QString& title, const QKeySequence& keys,
                           std::function<bool()> enabled, std::function<void()> run) {
  QAction* action = menu->addAction(title);
  action->setShortcut(keys);
  // Without this Qt may guess a role from the title and, on platforms with an application menu,
  // move the item there. Quit and About set their real role afterwards.
  action->setMenuRole(QAction::NoRole);
  // The condition is checked again when chosen: a key press may come before the next update.
  connect(action, &QAction::triggered, this, [enabled, run = std::move(run)] {
    if (!enabled || enabled()) {
      run();
    }
  });
  // The handler above took its own copy of the condition, so moving it away here is fine only
  // after the connect.
  commands_.push_back({action, std::move(enabled)});
  return action;
}

bool MenuCommands::canAct() const {
  return workspace_.canAct();
}

bool MenuCommands::hasCurrent() const {
  return workspace_.current() != nullptr;
}

bool MenuCommands::canOpenSheet() const {
  return !workspace_.cropping() && workspace_.canInteract();
}

bool MenuCommands::developGroupEnabled() const {
  return hasCurrent() && canAct();
}

void MenuCommands::fileMenu(QMenuBar& bar) {
  QMenu* menu = bar.addMenu(QStringLiteral("文件"));
  // The handlers capture `w` by reference; that reaches the workspace itself, not this local name,
  // so they outlive this function but not the workspace.
  Workspace& w = workspace_;
  add(
      menu, QStringLiteral("添加照片或文件夹…"), keysOf(Shortcut::add), [this] { return canAct(); },
      [&w] { w.choose(false); });
  add(
      menu, QStringLiteral("从 Lightroom Classic 导入…"), keysOf(Shortcut::catalog),
      [this] { return canAct(); }, [&w] { w.choose(true); });
  menu->addSeparator();
  // Backup and restore live in the settings sheet.
  add(
      menu, QStringLiteral("图库备份与恢复…"), {}, [this] { return canOpenSheet(); },
      [&w] { w.setShowPreferences(true); });
  menu->addSeparator();
  add(
      menu, QStringLiteral("上传成片与管理队列…"), {}, [this] { return canAct(); },
      [&w] { w.upload(); });
  add(
      menu, QStringLiteral("导出照片…"), keysOf(Shortcut::export_),
      [this] { return canAct() && hasCurrent(); }, [&w] { w.export_(); });
  menu->addSeparator();
  // Has no condition, so quitting can be chosen even while `canAct` is false. It only emits the
  // signal; the receiver decides what follows.
  QAction* quit =
      add(menu, QStringLiteral("退出"), QKeySequence::Quit, {}, [this] { Q_EMIT quitRequested(); });
  quit->setMenuRole(QAction::QuitRole);
}

void MenuCommands::editMenu(QMenuBar& bar) {
  QMenu* menu = bar.addMenu(QStringLiteral("编辑"));
  // These items depend on the focused widget, not on the workspace, so they have an owner of their
  // own and `update` does not touch them.
  textEdit_ = std::make_unique<TextEditCommands>(*menu);
  menu->addSeparator();
  add(
      menu, QStringLiteral("搜索图库"), keysOf(Shortcut::search),
      [this] { return canAct() && !workspace_.photos().empty() && bool(searchLibrary_); },
      [this] {
        if (searchLibrary_) {
          searchLibrary_();
        }
      });
  menu->addSeparator();
  Workspace& w = workspace_;
  add(
      menu, QStringLiteral("设置…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
      [this] { return canOpenSheet(); }, [&w] { w.setShowPreferences(true); });
}

void MenuCommands::viewMenu(QMenuBar& bar) {
  QMenu* menu = bar.addMenu(QStringLiteral("显示"));
  Workspace& w = workspace_;
  // The cloud library, on the fourth key, stands above the square, on the third.
  const struct {
    const char* title;
    DeskPage page;
    qsizetype key;
  } pages[] = {{"图库", DeskPage::library, 0},
               {"回忆时间线", DeskPage::timeline, 1},
               {"云端图库", DeskPage::cloudPhotos, 3},
               {"广场", DeskPage::square, 2}};
  for (const auto& entry : pages) {
    // Copied for the handler, because `entry` and the table are gone by the time an item is
    // chosen.
    const DeskPage page = entry.page;
    add(
        menu, QString::fromUtf8(entry.title), keysOf(Shortcut::pages, entry.key),
        [this] { return canOpenSheet(); }, [&w, page] { w.navigate(page); });
  }
}

void MenuCommands::photoMenu(QMenuBar& bar) {
  QMenu* menu = bar.addMenu(QStringLiteral("照片"));
  Workspace& w = workspace_;
  // Undo looks at `past` and redo at `future`, so each is disabled on its own when its side of the
  // history is empty.
  add(
      menu, QStringLiteral("撤销照片更改"), {},
      [this] { return canAct() && !workspace_.history().past.empty(); },
      [&w] { w.moveHistory(false); });
  add(
      menu, QStringLiteral("重做照片更改"), {},
      [this] { return canAct() && !workspace_.history().future.empty(); },
      [&w] { w.moveHistory(true); });
  add(
      menu, QStringLiteral("编辑历史…"), {},
      [this] { return canAct() && !workspace_.history().past.empty(); },
      [&w] { w.setAction(LibraryAction::history); });
  menu->addSeparator();
  add(
      menu, QStringLiteral("照片信息…"), keysOf(Shortcut::info),
      [this] { return canAct() && hasCurrent(); }, [&w] { w.setAction(LibraryAction::info); });
  // Counts the selection, not the current photo: one selected photo leaves the item disabled, two
  // enable it.
  add(
      menu, QStringLiteral("对比选片…"), {},
      [this] { return canAct() && workspace_.selection().selected().size() >= 2; },
      [&w] { w.setAction(LibraryAction::compare); });
  add(
      menu, QStringLiteral("集合与关键词…"), {}, [this] { return canAct() && hasCurrent(); },
      [&w] { w.setAction(LibraryAction::organize); });
  add(
      menu, QStringLiteral("从图库移除…"), {}, [this] { return canAct() && hasCurrent(); },
      [&w] { w.setAction(LibraryAction::remove); });
  menu->addSeparator();
  developGroup(menu);
}

void MenuCommands::developGroup(QMenu* menu) {
  Workspace& w = workspace_;
  const auto group = [this] { return developGroupEnabled(); };
  // Kept because `update` changes its title. The handler reads `developing` when chosen, so the
  // one action both enters and leaves the mode.
  developToggle_ =
      add(menu, QStringLiteral("显影"), {}, group, [&w] { w.setDeveloping(!w.developing()); });
  // Needs developing to be on and no crop open yet, so a second choice cannot begin a crop inside
  // a crop.
  add(
      menu, QStringLiteral("裁切与旋转"), {},
      [this] {
        return developGroupEnabled() && workspace_.developing() && !workspace_.cropping() &&
               workspace_.canEditCurrent();
      },
      [&w] { w.beginCrop(); });
  add(menu, QStringLiteral("复制调整"), keysOf(Shortcut::copy), group, [&w] { w.copyRecipe(); });
  add(
      menu, QStringLiteral("粘贴调整"), keysOf(Shortcut::paste),
      [this] {
        return developGroupEnabled() && workspace_.clipboard() && !workspace_.cropping() &&
               workspace_.canEditCurrent();
      },
      [&w] { w.paste(); });
  menu->addSeparator();
  add(menu, QStringLiteral("重新关联原片…"), {}, group, [&w] { w.reconnect(); });
  // A submenu has no entry in `commands_`, so `update` sets its enabled state separately.
  relinkMenu_ = menu->addMenu(QStringLiteral("重新关联文件夹"));
  add(menu, QStringLiteral("在文件管理器中显示"), {}, group, [&w] {
    if (const ostrel::Photo* photo = w.current()) {
      w.services().reveal->reveal(photo->url());
    }
  });
}

void MenuCommands::helpMenu(QMenuBar& bar) {
  QMenu* menu = bar.addMenu(QStringLiteral("帮助"));
  Workspace& w = workspace_;
  add(
      menu, QStringLiteral("键盘快捷键…"), keysOf(Shortcut::help),
      [this] { return canOpenSheet(); }, [&w] { w.setShowShortcuts(true); });
  menu->addSeparator();
  QAction* about = add(menu, QStringLiteral("关于 Pelorin"), {}, {}, [this] {
    // `bar_` turns null when the menu bar is destroyed; the box then has no parent window.
    QMessageBox::about(bar_ ? bar_->window() : nullptr, QStringLiteral("关于 Pelorin"),
                       QStringLiteral("Pelorin ") + QApplication::applicationVersion());
  });
  about->setMenuRole(QAction::AboutRole);
}

void MenuCommands::followWorkspace() {
  // Every published change may change what is enabled: one update per change signal, and the
  // workspace delivers its signals coalesced.
  const QMetaObject* meta = workspace_.metaObject();
  // Found by name at run time, so `update` must remain a slot without parameters; otherwise the
  // lookup gives no valid method to connect.
  const QMetaMethod updater = metaObject()->method(metaObject()->indexOfMethod("update()"));
  // Starting at the offset leaves out signals inherited from QObject. `destroyed()` would
  // otherwise match too, and `update` would read a workspace that is being torn down.
  for (int index = meta->methodOffset(); index < meta->methodCount(); ++index) {
    const QMetaMethod method = meta->method(index);
    if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0) {
      connect(&workspace_, method, this, updater);
    }
  }
}

void MenuCommands::update() {
  for (const Command& command : commands_) {
    command.action->setEnabled(!command.enabled || command.enabled());
  }
  developToggle_->setText(workspace_.developing() ? QStringLiteral("返回图库")
                                                  : QStringLiteral("显影"));
  relinkMenu_->setEnabled(developGroupEnabled());
  updateRelinkMenu();
}

// Runs on every update, so an unchanged list returns early and leaves the existing actions in
// place.
void MenuCommands::updateRelinkMenu() {
  std::vector<std::filesystem::path> folders = workspace_.parentFolders();
  if (folders == relinkFolders_) {
    return;
  }
  relinkFolders_ = std::move(folders);
  relinkMenu_->clear();
  Workspace& w = workspace_;
  for (const std::filesystem::path& folder : relinkFolders_) {
    QAction* action = relinkMenu_->addAction(menuTitle(folder));
    // Takes the folder by value, because the next change of the list replaces the elements of
    // `relinkFolders_`.
    connect(action, &QAction::triggered, this, [this, &w, folder] {
      if (developGroupEnabled()) {
        w.relinkFolder(folder);
      }
    });
  }
}

} // namespace pelorin
