/*
 * Builds the window's toolbar once, in the constructor, as three groups in one row, and from then
 * on only adjusts it. Clicks and menu items call straight into the workspace. The way back is
 * refresh(), which runs on a fixed list of workspace signals and reads the visible, enabled and
 * checked states anew from the workspace. Because refresh() looks menu items up by their text, the
 * texts in buildOrganizeMenu() and refresh() have to stay identical.
 */
#include "pelorin/library/LibraryToolbar.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace pelorin {

namespace {

constexpr int toolIconSize = 18;

// "文字  " followed by the shortcut's legend.
QString tip(const QString& text, Shortcut::Case shortcut) {
  return text + QStringLiteral("  ") + Shortcut::legend(shortcut);
}

// Constructing the layout with `parent` installs it there, so widgets added later are reparented
// to `parent`, whatever parent they were made with.
QHBoxLayout* row(QWidget* parent, int spacing) {
  auto* layout = new QHBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// The segments of the view picker: a pill of two halves, the chosen one lit.
QString segmentStyle() {
  // The order of the rules matters: a segment that is both checked and disabled matches both, so
  // the later disabled rule sets its text colour while the checked rule still supplies the lit
  // background. The two id rules round the outer corners only and depend on the object names given
  // in buildPicker(). HexArgb keeps the alpha of the palette colours.
  return QStringLiteral(
             "QToolButton { color: %1; background: rgba(255,255,255,0.06); border: none;"
             " padding: 3px 14px; }"
             "QToolButton:checked { color: %2; background: rgba(255,255,255,0.2); }"
             "QToolButton:disabled { color: %3; }"
             "QToolButton#grid { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
             "QToolButton#develop { border-top-right-radius: 6px; border-bottom-right-radius: 6px; "
             "}")
      .arg(Palette::secondary().name(QColor::HexArgb), Palette::primary().name(QColor::HexArgb),
           Palette::disabledText().name(QColor::HexArgb));
}

} // namespace

QColor LibraryToolbar::background() {
  return QColor::fromRgbF(0.14f, 0.14f, 0.14f);
}

LibraryToolbar::LibraryToolbar(Workspace& workspace, QWidget* parent)
    : QToolBar(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("libraryToolbar"));
  setWindowTitle(QStringLiteral("工具栏"));
  setMovable(false);
  setFloatable(false);
  setFocusPolicy(Qt::NoFocus);
  // Keeps a right click here from reaching the main window's own menu, which would offer to hide
  // the toolbar.
  setContextMenuPolicy(Qt::PreventContextMenu);
  setIconSize(QSize(toolIconSize, toolIconSize));
  setStyleSheet(QStringLiteral("QToolBar#libraryToolbar { background: %1; border: none;"
                               " border-bottom: 1px solid rgba(0,0,0,0.6); padding: 4px 8px; }"
                               "QToolButton { border: none; border-radius: 6px; padding: 4px; }"
                               "QToolButton:pressed { background: rgba(255,255,255,0.14); }"
                               "QToolButton::menu-indicator { image: none; width: 0; }")
                    .arg(background().name()));

  // Three groups: the middle one stays centred in the window, whatever the sides hold.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("toolbarContent"));
  // Expanding lets the content take the whole width of the toolbar, without which the equal
  // stretches below would have no room to share out.
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* layout = row(content, 0);
  // Stretches of 1, 0 and 1 give the sides equal shares: in a row 1000 wide with a picker of 120,
  // each side gets 440, as long as its buttons fit in that.
  layout->addWidget(buildLeading(), 1);
  layout->addWidget(buildPicker(), 0);
  layout->addWidget(buildTrailing(), 1);
  addWidget(content);

  // A workspace value that refresh() starts to read needs its change signal in this list, or the
  // controls go stale until another signal fires. The braced list also requires all the signals to
  // have the same signature.
  for (auto signal :
       {&Workspace::pageChanged, &Workspace::developingChanged, &Workspace::croppingChanged,
        &Workspace::busyChanged, &Workspace::selectionChanged, &Workspace::photosChanged,
        &Workspace::loadedChanged, &Workspace::historyChanged, &Workspace::showPreferencesChanged,
        &Workspace::showShortcutsChanged, &Workspace::showAccountChanged, &Workspace::actionChanged,
        &Workspace::requestChanged, &Workspace::noticeChanged, &Workspace::marqueeActiveChanged,
        &Workspace::showSidebarChanged}) {
    connect(&workspace_, signal, this, &LibraryToolbar::refresh);
  }
  refresh();
}

bool LibraryToolbar::active() const {
  return workspace_.current() != nullptr && workspace_.canAct();
}

// Makes an icon-only button; the text still serves as its accessible name and shows once a caller
// changes the button style, as the back button does.
QToolButton* LibraryToolbar::toolButton(const QString& text, Symbol symbol, const QString& tip) {
  auto* button = new QToolButton(this);
  button->setText(text);
  button->setAccessibleName(text);
  button->setIcon(Icons::icon(symbol, Palette::primary()));
  button->setToolTip(tip);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  return button;
}

QWidget* LibraryToolbar::buildLeading() {
  auto* box = new QWidget(this);
  auto* layout = row(box, 4);
  sidebar_ = toolButton(QStringLiteral("侧栏"), Symbol("sidebar.left"),
                        tip(QStringLiteral("切换侧栏"), Shortcut::sidebar));
  sidebar_->setObjectName(QStringLiteral("sidebar"));
  connect(sidebar_, &QToolButton::clicked, this, [this] {
    // Toggles from the workspace's value, since the button itself is not checkable. The new value
    // is set before the preferences are recorded, so the recording does not run on the old one.
    workspace_.setShowSidebar(!workspace_.showSidebar());
    workspace_.recordPreferences();
  });

  back_ = toolButton(QStringLiteral("返回图库"), Symbol("chevron.left"),
                     QStringLiteral("返回图库  ") +
                         Shortcut::keySequence(Shortcut::pages).toString(QKeySequence::NativeText));
  back_->setObjectName(QStringLiteral("back"));
  back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(back_, &QToolButton::clicked, this, [this] { workspace_.navigate(DeskPage::library); });

  import_ = toolButton(QStringLiteral("导入"), Symbol("plus"), QStringLiteral("导入照片或目录"));
  import_->setObjectName(QStringLiteral("import"));
  importMenu_ = new QMenu(import_);
  importMenu_->addAction(QStringLiteral("添加照片或文件夹…"), this,
                         [this] { workspace_.choose(false); });
  // The flag is all that separates the two import items: true for Lightroom Classic, false for
  // photos and folders.
  importMenu_->addAction(QStringLiteral("从 Lightroom Classic 导入…"), this,
                         [this] { workspace_.choose(true); });
  import_->setMenu(importMenu_);
  // A plain click opens the menu at once, so this button needs no clicked handler.
  import_->setPopupMode(QToolButton::InstantPopup);

  // The list order is the order from left to right. Back and import sit side by side but never
  // show together, as refresh() ties them to opposite conditions.
  for (QToolButton* button : {sidebar_, back_, import_}) {
    layout->addWidget(button);
    HoverHighlight::attach(button, 0);
  }
  layout->addStretch(1);
  return box;
}

QWidget* LibraryToolbar::buildPicker() {
  picker_ = new QWidget(this);
  picker_->setObjectName(QStringLiteral("viewPicker"));
  picker_->setAccessibleName(QStringLiteral("视图"));
  picker_->setToolTip(tip(QStringLiteral("图库"), Shortcut::grid) + QStringLiteral("   ") +
                      tip(QStringLiteral("显影"), Shortcut::develop));
  // Set on the picker itself, so it takes precedence over the toolbar's general QToolButton rules
  // inherited from above.
  picker_->setStyleSheet(segmentStyle());
  auto* layout = row(picker_, 1);
  auto* group = new QButtonGroup(picker_);
  group->setExclusive(true);
  auto segment = [&](const QString& text, const QString& name, bool developing) {
    auto* button = new QToolButton(picker_);
    button->setObjectName(name);
    button->setText(text);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    group->addButton(button);
    layout->addWidget(button);
    // Listens to clicked, which setChecked() does not emit, so the refresh below can correct the
    // segments without writing to the workspace again. `developing` is captured by value because
    // the handler outlives this call.
    connect(button, &QToolButton::clicked, this, [this, developing] {
      workspace_.setDeveloping(developing);
      // The picker shows the workspace's value, whatever the assignment left.
      refresh();
    });
    return button;
  };
  gridSegment_ = segment(QStringLiteral("图库"), QStringLiteral("grid"), false);
  developSegment_ = segment(QStringLiteral("显影"), QStringLiteral("develop"), true);
  return picker_;
}

QWidget* LibraryToolbar::buildTrailing() {
  trailing_ = new QWidget(this);
  auto* layout = row(trailing_, 4);
  // The leading stretch pushes the buttons to the right edge, mirroring the trailing stretch of
  // the left group.
  layout->addStretch(1);
  organize_ =
      toolButton(QStringLiteral("整理"), Symbol("ellipsis.circle"), QStringLiteral("整理照片"));
  organize_->setObjectName(QStringLiteral("organize"));
  // The menu is parented to organize_, so the button has to exist before this call, and the menu
  // before setMenu().
  buildOrganizeMenu();
  organize_->setMenu(organizeMenu_);
  organize_->setPopupMode(QToolButton::InstantPopup);

  upload_ = toolButton(QStringLiteral("上传"), Symbol("icloud.and.arrow.up"),
                       QStringLiteral("上传成片与管理队列"));
  upload_->setObjectName(QStringLiteral("upload"));
  connect(upload_, &QToolButton::clicked, this, [this] { workspace_.upload(); });

  export_ = toolButton(QStringLiteral("导出"), Symbol("square.and.arrow.up"),
                       tip(QStringLiteral("导出照片"), Shortcut::export_));
  export_->setObjectName(QStringLiteral("export"));
  connect(export_, &QToolButton::clicked, this, [this] { workspace_.export_(); });

  for (QToolButton* button : {organize_, upload_, export_}) {
    layout->addWidget(button);
    HoverHighlight::attach(button, 0);
  }
  return trailing_;
}

void LibraryToolbar::buildOrganizeMenu() {
  organizeMenu_ = new QMenu(organize_);
  // Returns a handler that raises the sheet for one action. The action is copied into it, since
  // the parameter is gone by the time the item is chosen.
  auto show = [this](LibraryAction action) {
    return [this, action] { workspace_.setAction(action); };
  };
  organizeMenu_->addAction(QStringLiteral("集合与关键词…"), this, show(LibraryAction::organize));
  organizeMenu_->addAction(QStringLiteral("对比选片…"), this, show(LibraryAction::compare));
  organizeMenu_->addAction(QStringLiteral("读取 XMP 侧车文件…"), this, show(LibraryAction::xmp));
  organizeMenu_->addAction(QStringLiteral("查找重复、相似与连拍…"), this,
                           show(LibraryAction::duplicates));
  originals_ = organizeMenu_->addMenu(QStringLiteral("原片与离线预览"));
  // The jobs check the gate and the selection themselves.
  originals_->addAction(QStringLiteral("复制原片并校验…"), this, [this] { workspace_.archive(); });
  originals_->addAction(QStringLiteral("生成离线预览"), this,
                        [this] { workspace_.performLocal(LocalJob::prepare()); });
  originals_->addAction(QStringLiteral("查看离线预览…"), this, show(LibraryAction::offline));
  originals_->addAction(QStringLiteral("清除离线预览"), this,
                        [this] { workspace_.performLocal(LocalJob::clear()); });
  organizeMenu_->addAction(QStringLiteral("编辑历史…"), this, show(LibraryAction::history));
  organizeMenu_->addSeparator();
  QAction* remove =
      organizeMenu_->addAction(QStringLiteral("从图库移除…"), this, show(LibraryAction::remove));
  remove->setObjectName(QStringLiteral("destructive"));
  // Rereads the workspace just before the menu opens, so its items do not rely on a signal having
  // announced the latest change.
  connect(organizeMenu_, &QMenu::aboutToShow, this, &LibraryToolbar::refresh);
}

// Compares the whole text, including the closing "…", first in the organize menu and then in its
// submenu; the first match wins. Returns null when nothing matches, and refresh() uses the result
// unchecked, so renaming an item means changing its text there too.
QAction* LibraryToolbar::organizeItem(const QString& text) const {
  for (QMenu* menu : {organizeMenu_, originals_}) {
    for (QAction* action : menu->actions()) {
      if (action->text() == text) {
        return action;
      }
    }
  }
  return nullptr;
}

// Only reads the workspace and may run at any time after the constructor has built all three
// groups. Two gates recur: `canAct` for commands that need no current photo, and `active` for
// those that do.
void LibraryToolbar::refresh() {
  const bool library = workspace_.page() == DeskPage::library;
  const bool canAct = workspace_.canAct();
  const bool active = this->active();

  // Uses canInteract() instead of canAct(), and is also closed while developing or cropping.
  sidebar_->setEnabled(!workspace_.developing() && !workspace_.cropping() &&
                       workspace_.canInteract());
  back_->setVisible(!library);
  import_->setVisible(library);
  import_->setEnabled(canAct);
  picker_->setVisible(library);
  picker_->setEnabled(active);
  // The exclusive group ignores unchecking its checked button, so a change takes effect through
  // the call that passes true, which unchecks the other segment. Exactly one of the two calls
  // does, so the pair ends up right in either order.
  gridSegment_->setChecked(!workspace_.developing());
  developSegment_->setChecked(workspace_.developing());
  trailing_->setVisible(library);
  upload_->setEnabled(canAct);
  export_->setEnabled(active);

  const std::size_t selected = workspace_.selection().selected().size();
  organizeItem(QStringLiteral("集合与关键词…"))->setEnabled(active);
  // A comparison needs two photos: with one selected the item stays disabled, with two it opens,
  // provided there is also a current photo.
  organizeItem(QStringLiteral("对比选片…"))->setEnabled(active && selected >= 2);
  organizeItem(QStringLiteral("读取 XMP 侧车文件…"))->setEnabled(active);
  // Needs photos in the workspace but no current photo, hence `canAct` in place of `active`.
  organizeItem(QStringLiteral("查找重复、相似与连拍…"))
      ->setEnabled(canAct && !workspace_.photos().empty());
  // Disabling the submenu's entry closes all four of its items at once, so they are not set one by
  // one.
  originals_->setEnabled(active);
  organizeItem(QStringLiteral("编辑历史…"))
      ->setEnabled(canAct && !workspace_.history().past.empty());
  organizeItem(QStringLiteral("从图库移除…"))->setEnabled(active);
}

} // namespace pelorin
