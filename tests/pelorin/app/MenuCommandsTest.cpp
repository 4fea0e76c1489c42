// The menu bar over a real workspace: which items are enabled in which state, the titles that
// follow the workspace, the relink submenu, the keys, and that every item checks its condition
// again when chosen.

#include "pelorin/app/MenuCommands.hpp"

#include "pelorin/workspace/CatalogHarness.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace harness;
using pelorin::DeskPage;
using pelorin::LibraryAction;
using pelorin::MenuCommands;
using pelorin::Workspace;

// The order matters: Menus::enabled() walks this list, and without() builds the expected text from
// it, so both strings compare equal only when their titles come in this order.
const QStringList everyItem = {"添加照片或文件夹…",
                               "从 Lightroom Classic 导入…",
                               "图库备份与恢复…",
                               "上传成片与管理队列…",
                               "导出照片…",
                               "搜索图库",
                               "设置…",
                               "图库",
                               "回忆时间线",
                               "云端图库",
                               "广场",
                               "撤销照片更改",
                               "重做照片更改",
                               "编辑历史…",
                               "照片信息…",
                               "对比选片…",
                               "集合与关键词…",
                               "从图库移除…",
                               "显影",
                               "裁切与旋转",
                               "复制调整",
                               "粘贴调整",
                               "重新关联原片…",
                               "在文件管理器中显示",
                               "键盘快捷键…"};

struct Menus {
  // An empty list is replaced by three JPEG originals, so this fixture can't stand for an empty
  // catalog. The catalog is written before the workspace starts on it.
  explicit Menus(std::vector<ostrel::Photo> photos = {}) {
    if (photos.empty()) {
      photos = jpegOriginals(h.dir.path(), 3);
    }
    h.catalog(photos);
    workspace = seams.started(h);
    menus = std::make_unique<MenuCommands>(*workspace, *window.menuBar());
    // The callback keeps this pointer, so a Menus has to stay where it was built.
    menus->setSearchLibrary([this] { ++searches; });
  }

  Workspace& w() const { return *workspace; }
  // Looks an item up by the title it shows now. A missing title records a failure but null is
  // still returned, so a caller that triggers the result must use the current title.
  QAction* item(const char* title) const {
    QAction* found = menus->item(QString::fromUtf8(title));
    EXPECT_NE(found, nullptr) << title;
    return found;
  }
  // The enabled items, after the workspace's change signals went out.
  std::string enabled() const {
    deliver();
    QStringList titles;
    for (const QString& title : everyItem) {
      QAction* action = menus->item(title);
      // The develop item is titled 返回图库 while the develop page is open. It is still reported as
      // 显影, so expectations need only one name for it.
      if (action == nullptr && title == QStringLiteral("显影")) {
        action = menus->item(QStringLiteral("返回图库"));
      }
      // A title that isn't in the menu is left out just as a disabled one is.
      if (action != nullptr && action->isEnabled()) {
        titles.append(title);
      }
    }
    return titles.join(u',').toStdString();
  }
  void focus(std::ptrdiff_t position) const {
    click(w(), position);
    deliver();
  }

  // Members are destroyed from the bottom up: the menus go before the window and the workspace
  // they refer to, and the workspace before its seams and harness.
  Harness h;
  CatalogSeams seams;
  std::unique_ptr<TestWorkspace> workspace;
  QMainWindow window;
  std::unique_ptr<MenuCommands> menus;
  int searches = 0;
};

// Gives the text enabled() would return if exactly the removed titles were off. The list is a
// copy, so everyItem stays whole for the next call.
std::string without(QStringList list, const QStringList& removed) {
  for (const QString& title : removed) {
    list.removeAll(title);
  }
  return list.join(u',').toStdString();
}

// Compares whole titles after splitting at the commas, which no title contains. A plain substring
// search would find 图库 inside 搜索图库.
bool has(const std::string& enabled, const char* title) {
  const QStringList titles = QString::fromStdString(enabled).split(u',');
  return titles.contains(QString::fromUtf8(title));
}

TEST(MenuCommandsTest, TheEnableTableFollowsTheWorkspace) {
  const Menus m;
  // A current photo enables all but undo and redo, crop (the develop page), paste (a copied
  // recipe) and compare (two photos).
  m.focus(0);
  // The edit history is off too, because nothing has been edited yet.
  EXPECT_EQ(m.enabled(), without(everyItem, {"撤销照片更改", "重做照片更改", "编辑历史…",
                                             "对比选片…", "裁切与旋转", "粘贴调整"}));

  // Any sheet, alert, busy text, pending import or drag disables everything.
  const std::function<void(Workspace&, bool)> blockers[] = {
      [](Workspace& w, bool on) { w.setShowPreferences(on); },
      [](Workspace& w, bool on) { w.setShowShortcuts(on); },
      [](Workspace& w, bool on) { w.setShowAccount(on); },
      [](Workspace& w, bool on) { w.setMarqueeActive(on); },
      [](Workspace& w, bool on) {
        w.setBusy(on ? std::optional(QStringLiteral("正在扫描照片…")) : std::nullopt);
      },
      [](Workspace& w, bool on) {
        w.setNotice(on ? std::optional(pelorin::Notice::make(QStringLiteral("好"))) : std::nullopt);
      },
      [](Workspace& w, bool on) {
        w.setAction(on ? std::optional(LibraryAction::info) : std::nullopt);
      },
  };
  // Each blocker is switched on alone and off again, so the empty result is down to that one.
  for (const auto& block : blockers) {
    block(m.w(), true);
    EXPECT_EQ(m.enabled(), "");
    block(m.w(), false);
  }
  // A blocker that stayed on would go unnoticed inside the loop, where the next result is expected
  // to be empty anyway. This comparison catches it.
  EXPECT_EQ(m.enabled(), without(everyItem, {"撤销照片更改", "重做照片更改", "编辑历史…",
                                             "对比选片…", "裁切与旋转", "粘贴调整"}));

  // A crop closes the sheets, the pages and everything that needs canAct.
  m.w().setCropping(std::make_shared<pelorin::CropSession>(*m.w().current()));
  EXPECT_EQ(m.enabled(), "");
}

TEST(MenuCommandsTest, UndoRedoAndHistoryFollowTheStacks) {
  const Menus m;
  m.focus(0);
  m.h.clock->advance(1s);
  m.w().edit(pelorin::EditScope{.currentOnly = true, .verifyOriginals = true},
             [](ostrel::Photo& photo) { photo.recipe.exposure = 0.5; });
  // Each enabled() call also delivers the pending signals. The triggers below depend on that,
  // since QAction ignores trigger() while it is disabled.
  EXPECT_TRUE(has(m.enabled(), "撤销照片更改"));
  EXPECT_TRUE(has(m.enabled(), "编辑历史…"));
  EXPECT_FALSE(has(m.enabled(), "重做照片更改"));

  m.item("撤销照片更改")->trigger();
  EXPECT_EQ(m.w().status(), QStringLiteral("撤销显影调整"));
  EXPECT_FALSE(has(m.enabled(), "撤销照片更改"));
  // The history item follows the undo side only: with the single edit undone it is off, although
  // that edit can still be redone.
  EXPECT_FALSE(has(m.enabled(), "编辑历史…"));
  EXPECT_TRUE(has(m.enabled(), "重做照片更改"));

  m.item("重做照片更改")->trigger();
  EXPECT_EQ(m.w().status(), QStringLiteral("重做显影调整"));
  EXPECT_TRUE(has(m.enabled(), "编辑历史…"));
  m.item("编辑历史…")->trigger();
  EXPECT_EQ(m.w().action(), std::optional(LibraryAction::history));
}

TEST(MenuCommandsTest, DevelopGroupTitlesCropPasteAndCompare) {
  const Menus m;
  m.focus(0);
  EXPECT_EQ(m.menus->item(QStringLiteral("返回图库")), nullptr);
  m.item("显影")->trigger();
  EXPECT_TRUE(m.w().developing());
  // The title changes only when the signals are delivered, while developing() is already true
  // right after the trigger.
  deliver();
  EXPECT_EQ(m.menus->item(QStringLiteral("显影")), nullptr);
  // On the develop page crop waits for the photo's preview.
  EXPECT_FALSE(has(m.enabled(), "裁切与旋转"));
  m.w().setReadyID(m.w().current()->id);
  EXPECT_TRUE(has(m.enabled(), "裁切与旋转"));
  m.item("返回图库")->trigger();
  EXPECT_FALSE(m.w().developing());

  EXPECT_FALSE(has(m.enabled(), "粘贴调整"));
  m.w().edit(pelorin::EditScope{.currentOnly = true, .verifyOriginals = true, .separate = true},
             [](ostrel::Photo& photo) { photo.recipe.exposure = 0.75; });
  m.item("复制调整")->trigger();
  EXPECT_EQ(m.w().status(), QStringLiteral("已复制调整"));
  // The recipe copied from photo 0, with exposure 0.75, is pasted on photo 1, which was never
  // edited. Reading 0.75 there shows that the value came from the copy.
  m.focus(1);
  EXPECT_TRUE(has(m.enabled(), "粘贴调整"));
  m.item("粘贴调整")->trigger();
  EXPECT_EQ(m.w().status(), QStringLiteral("已应用到 1 张"));
  EXPECT_EQ(m.w().current()->recipe.exposure, 0.75);

  m.focus(0);
  EXPECT_FALSE(has(m.enabled(), "对比选片…"));
  click(m.w(), 1, true);
  EXPECT_TRUE(has(m.enabled(), "对比选片…"));
  m.item("对比选片…")->trigger();
  EXPECT_EQ(m.w().action(), std::optional(LibraryAction::compare));
}

TEST(MenuCommandsTest, SearchNeedsPhotosAndTheContentsSearchField) {
  const Menus m;
  m.item("搜索图库")->trigger();
  EXPECT_EQ(m.searches, 1);
  // Removing the callback turns search off even though the catalog has photos, so the item needs
  // both.
  m.menus->setSearchLibrary({});
  EXPECT_FALSE(has(m.enabled(), "搜索图库"));

  // An empty catalog: the library-wide items and the sheets, no search, no photo items, no
  // folders to relink.
  Harness h;
  h.catalog({});
  auto empty = h.started();
  QMainWindow window;
  MenuCommands menus(*empty, *window.menuBar());
  // With a callback set, only the lack of photos can keep search disabled here.
  menus.setSearchLibrary([] {});
  QStringList enabled;
  for (const QString& title : everyItem) {
    if (QAction* action = menus.item(title); action != nullptr && action->isEnabled()) {
      enabled.append(title);
    }
  }
  EXPECT_EQ(enabled.join(u','),
            QStringList({"添加照片或文件夹…", "从 Lightroom Classic 导入…", "图库备份与恢复…",
                         "上传成片与管理队列…", "设置…", "图库", "回忆时间线", "云端图库", "广场",
                         "键盘快捷键…"})
                .join(u','));
  EXPECT_TRUE(menus.relinkMenu()->actions().isEmpty());
  EXPECT_FALSE(menus.relinkMenu()->isEnabled());
}

TEST(MenuCommandsTest, TheRelinkSubmenuListsTheFoldersDownToTheVolumeRoot) {
  // Folders run from the photo's own upwards. Under /media/u, /run/media/u and /mnt the list stops
  // at the volume, so /media/u/Disk is the last entry and /media/u is not offered. Other paths go
  // up to /home, without the root itself. R&D reads R&&D because Qt takes a single & in an
  // action's text as a mnemonic mark.
  const std::map<std::string, QStringList> cases = {
      {"/media/u/Disk/Shoot/2024/a.jpg",
       {"/media/u/Disk/Shoot/2024", "/media/u/Disk/Shoot", "/media/u/Disk"}},
      {"/run/media/u/Card/DCIM/a.jpg", {"/run/media/u/Card/DCIM", "/run/media/u/Card"}},
      {"/mnt/Archive/R&D/a.jpg", {"/mnt/Archive/R&&D", "/mnt/Archive"}},
      {"/home/x/Pictures/a.jpg", {"/home/x/Pictures", "/home/x", "/home"}},
  };
  for (const auto& [path, folders] : cases) {
    const Menus m({photoAt(1, path)});
    m.focus(0);
    QStringList titles;
    for (QAction* action : m.menus->relinkMenu()->actions()) {
      titles.append(action->text());
    }
    EXPECT_EQ(titles.join(u'|').toStdString(), folders.join(u'|').toStdString());
    EXPECT_TRUE(m.menus->relinkMenu()->isEnabled());

    // Choosing a folder asks where it went.
    m.menus->relinkMenu()->actions().front()->trigger();
    // The fixture is new for each path, so the count starts at zero every time.
    ASSERT_EQ(m.seams.chooser->requests.size(), 1u);
  }
}

TEST(MenuCommandsTest, PageKeysNavigateAndRevealShowsTheOriginal) {
  Menus m;
  m.focus(0);
  m.window.show();
  // The key clicks below go to the window's native handle, which exists only once the window has
  // been created for showing.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.window));
  m.window.activateWindow();
  // Library comes last, so Ctrl+1 has to lead back from the cloud photos and can't pass by staying
  // on the same page.
  const std::pair<Qt::Key, DeskPage> keys[] = {{Qt::Key_2, DeskPage::timeline},
                                               {Qt::Key_3, DeskPage::square},
                                               {Qt::Key_4, DeskPage::cloudPhotos},
                                               {Qt::Key_1, DeskPage::library}};
  for (const auto& [key, page] : keys) {
    QTest::keyClick(m.window.windowHandle(), key, Qt::ControlModifier);
    EXPECT_EQ(m.w().page(), page);
    deliver();
  }
  EXPECT_EQ(m.item("云端图库")->shortcut(), QKeySequence(QStringLiteral("Ctrl+4")));
  EXPECT_EQ(m.item("导出照片…")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
  EXPECT_EQ(m.item("设置…")->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));

  m.item("在文件管理器中显示")->trigger();
  EXPECT_EQ(m.seams.reveal->revealed, std::vector{m.w().current()->url()});
}

TEST(MenuCommandsTest, EveryItemChecksItsConditionAgainWhenChosen) {
  const Menus m;
  m.focus(0);
  ASSERT_TRUE(m.item("照片信息…")->isEnabled());
  // The menu has not caught up with the open settings sheet yet.
  m.w().setShowPreferences(true);
  // No deliver() may run between opening the settings and these triggers. It would disable the
  // actions, QAction would then drop the triggers, and the check made inside each command would
  // never be reached.
  for (const char* title : {"照片信息…", "从图库移除…", "显影", "键盘快捷键…", "导出照片…"}) {
    m.item(title)->trigger();
  }
  // Info, remove and export would show up as an action, the other two as the develop page and the
  // shortcuts sheet.
  EXPECT_FALSE(m.w().action());
  EXPECT_FALSE(m.w().developing());
  EXPECT_FALSE(m.w().showShortcuts());
}

} // namespace
