// The source list over a real catalog with a real folder tree: the rows of the expanded tree,
// counts and marks, volumes that are mounted, on the network or gone, the indent cap, the reveal
// flow, clicks, context menus and scrolling.

#include "SidebarHarness.hpp"
#include "pelorin/library/sidebar/SourceTree.hpp"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

using namespace sidebarharness;
using ostrel::Scope;
using pelorin::SourceRow;

std::string folder(const std::filesystem::path& path) {
  return path.string();
}

// The folders of the tree from "/" down to `path`, for expanding all of them.
std::set<std::string> chainTo(const std::filesystem::path& path) {
  std::set<std::string> chain;
  for (std::filesystem::path current = path; current != current.root_path();
       current = current.parent_path()) {
    chain.insert(current.string());
  }
  chain.insert("/");
  return chain;
}

std::vector<std::string> rowIds(const pelorin::SourceListModel& model) {
  std::vector<std::string> ids;
  for (const SourceRow& row : model.rows()) {
    ids.push_back(row.kind == SourceRow::Kind::storageHeading       ? "[存储位置]"
                  : row.kind == SourceRow::Kind::collectionsHeading ? "[集合]"
                                                                    : row.id);
  }
  return ids;
}

TEST(SourceListTest, RootsCarryCountsAndVolumeMarksAndSubfoldersNone) {
  Harness desk;
  desk.show();
  const auto& model = desk.model();
  // Roots in file-browser order: "/" first, then the volumes by name, whatever their case.
  EXPECT_EQ(rowIds(model), (std::vector<std::string>{"[存储位置]", "/", card, share, oldDrive}));

  struct Case {
    std::string root;
    std::string_view symbol;
    std::optional<std::size_t> count;
    bool offline;
  };
  for (const Case& expected :
       {Case{"/", "desktopcomputer", 5, false}, Case{oldDrive, "externaldrive", 1, true},
        Case{card, "externaldrive", 2, false}, Case{share, "network", 1, false}}) {
    SCOPED_TRACE(expected.root);
    const SourceRow& row = desk.row(Scope::source(expected.root));
    EXPECT_EQ(model.symbol(row).name(), expected.symbol);
    // The painter shows "离线" in place of the count.
    EXPECT_EQ(model.shownCount(row), expected.count);
    EXPECT_EQ(model.offlineMark(row), expected.offline);
  }

  // Expanding the card shows its folders, one level at a time, with folder symbols and no
  // counts; a subfolder of the missing drive is offline but carries no mark.
  desk.clickDisclosure(Scope::source(card));
  EXPECT_TRUE(desk.workspace->expandedFolders().contains(card));
  const SourceRow& dcim = desk.row(Scope::source(card + "/DCIM"));
  EXPECT_EQ(dcim.depth, 1);
  EXPECT_EQ(model.symbol(dcim).name(), "folder");
  EXPECT_EQ(model.shownCount(dcim), std::nullopt);
  EXPECT_EQ(desk.rowOf(Scope::source(card + "/DCIM/100CANON")), -1);
  desk.clickDisclosure(Scope::source(oldDrive));
  const SourceRow& shoot = desk.row(Scope::source(oldDrive + "/Shoot"));
  EXPECT_TRUE(model.offline(shoot));
  EXPECT_FALSE(model.offlineMark(shoot));
  // Collapsing hides the branch again.
  desk.clickDisclosure(Scope::source(card));
  EXPECT_FALSE(desk.workspace->expandedFolders().contains(card));
  EXPECT_EQ(desk.rowOf(Scope::source(card + "/DCIM")), -1);
}

TEST(SourceListTest, NoVolumeIsOfflineUntilTheMountedVolumesAreKnown) {
  Harness desk;
  desk.show(false);
  const auto& model = desk.model();
  auto marks = [&] {
    std::vector<std::pair<std::string_view, bool>> marks;
    for (const std::string& root : {oldDrive, card, share}) {
      const SourceRow& row = desk.row(Scope::source(root));
      marks.emplace_back(model.symbol(row).name(), model.offlineMark(row));
    }
    return marks;
  };
  using Marks = std::vector<std::pair<std::string_view, bool>>;
  const Marks unknown{{"externaldrive", false}, {"externaldrive", false}, {"externaldrive", false}};
  // Not on screen yet: nothing scanned.
  EXPECT_EQ(marks(), unknown);
  ASSERT_TRUE(desk.window.open());
  desk.settle();
  EXPECT_EQ(marks(),
            (Marks{{"externaldrive", true}, {"externaldrive", false}, {"network", false}}));

  // The share goes away: an external drive, offline. The card's table entry is read again.
  auto without = Mounts::standard()->mounts();
  std::erase_if(without, [](const ostrel::Mount& mount) { return mount.point == share; });
  desk.mounts.set(ostrel::MountTable(without));
  Q_EMIT desk.monitor.changed();
  desk.settle();
  EXPECT_EQ(marks(),
            (Marks{{"externaldrive", true}, {"externaldrive", false}, {"externaldrive", true}}));

  // A table that cannot be read: unknown again, nothing offline.
  desk.mounts.set(std::nullopt);
  Q_EMIT desk.monitor.changed();
  desk.settle();
  EXPECT_EQ(marks(), unknown);
  EXPECT_EQ(desk.sidebar->volumes().mountRevision(), 2);
}

TEST(SourceListTest, TheIndentStopsGrowingAtTheFourthLevel) {
  Harness desk;
  desk.workspace->setExpandedFolders(chainTo(desk.deep));
  desk.show();
  auto left = [&](const std::filesystem::path& path) {
    const int row = desk.rowOf(Scope::source(folder(path)));
    EXPECT_GE(row, 0) << path;
    return row < 0 ? -1.0 : desk.list().parts(row).item.left();
  };
  const std::filesystem::path f = desk.deep;
  const std::filesystem::path e = f.parent_path(), d = e.parent_path(), c = d.parent_path();
  const int fDepth = desk.row(Scope::source(folder(f))).depth;
  ASSERT_GE(fDepth, 7);
  const int cDepth = fDepth - 3;
  ASSERT_GE(cDepth, 4);
  const qreal rootLeft = desk.list().parts(desk.rowOf(Scope::source("/"))).item.left();
  EXPECT_EQ(left(c), rootLeft + 48);
  EXPECT_EQ(left(d), rootLeft + 48);
  EXPECT_EQ(left(f), rootLeft + 48);
  // One level up from the cap still steps back by 12.
  const auto bParent = c.parent_path();
  if (desk.row(Scope::source(folder(bParent))).depth == 3) {
    EXPECT_EQ(left(bParent), rootLeft + 36);
  }
  EXPECT_EQ(pelorin::SourceTree::indent(7), pelorin::SourceTree::indent(4));
  EXPECT_EQ(pelorin::SourceTree::indent(1), 12);
}

TEST(SourceListTest, AFolderHiddenInACollapsedBranchIsRevealedAndCentred) {
  Harness desk;
  desk.window.resize(pelorin::Sidebar::columnWidth, 460);
  desk.show();
  const std::string current = folder(desk.deep);
  // Another control (the filter bar, a menu) shows the deep folder.
  desk.workspace->scope(Scope::source(current));
  QCoreApplication::processEvents();
  EXPECT_EQ(desk.model().hiddenSelection(), current);
  const auto heading = desk.list().parts(0);
  ASSERT_FALSE(heading.reveal.isEmpty());
  EXPECT_EQ(desk.list().model()->index(0, 0).data().toString(), QStringLiteral("存储位置"));

  support::click(desk.list().viewport(), heading.reveal.center().toPoint());
  QCoreApplication::processEvents();
  // Every folder above it is expanded, up to the volume root, but not the folder itself.
  std::set<std::string> above = chainTo(desk.deep.parent_path());
  for (const std::string& path : above) {
    EXPECT_TRUE(desk.workspace->expandedFolders().contains(path)) << path;
  }
  EXPECT_FALSE(desk.workspace->expandedFolders().contains(current));
  EXPECT_EQ(desk.model().hiddenSelection(), std::nullopt);
  EXPECT_TRUE(desk.list().parts(0).reveal.isEmpty());
  const int row = desk.rowOf(Scope::source(current));
  ASSERT_GE(row, 0);
  EXPECT_TRUE(desk.model().selected(desk.model().row(row)));
  // Centred, unless the list is scrolled as far as it goes.
  const QScrollBar* bar = desk.list().verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const qreal middle = desk.list().viewport()->height() / 2.0;
  const qreal centre = desk.list().parts(row).content.center().y();
  EXPECT_TRUE(std::abs(centre - middle) <= 16 || bar->value() == bar->maximum())
      << centre << " " << middle << " " << bar->value();

  // Collapsing a folder above the current one hides it again, and the button returns.
  desk.clickDisclosure(Scope::source(folder(desk.photos / "2022")));
  EXPECT_EQ(desk.model().hiddenSelection(), current);
  EXPECT_FALSE(desk.list().parts(0).reveal.isEmpty());
  // On another page nothing is hidden.
  desk.workspace->navigate(pelorin::DeskPage::timeline);
  QCoreApplication::processEvents();
  EXPECT_EQ(desk.model().hiddenSelection(), std::nullopt);
}

TEST(SourceListTest, TheCurrentRowIsCentredWhenTheListComesOnScreen) {
  Harness desk({"Portfolio"});
  desk.workspace->setExpandedFolders(chainTo(desk.deep));
  desk.workspace->scope(Scope::collection("Portfolio"));
  desk.window.resize(pelorin::Sidebar::columnWidth, 460);
  desk.show();
  const int row = desk.rowOf(Scope::collection("Portfolio"));
  const QScrollBar* bar = desk.list().verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_GT(bar->value(), 0);
  // The last row can only come as far as the bottom: the list is scrolled to its end.
  EXPECT_TRUE(desk.list().viewport()->rect().contains(desk.list().parts(row).content.toRect()));
  // Expanding another folder keeps the scroll position.
  const int before = bar->value();
  desk.clickDisclosure(Scope::source(card));
  EXPECT_EQ(bar->value(), before);
}

TEST(SourceListTest, RowsShowTheirScopeOnlyWhenTheWorkspaceIsFree) {
  Harness desk({"Portfolio"});
  desk.show();
  desk.clickItem(Scope::source(card));
  EXPECT_EQ(desk.workspace->selection().scope, Scope::source(card));
  EXPECT_TRUE(desk.model().selected(desk.row(Scope::source(card))));
  desk.clickItem(Scope::collection("Portfolio"));
  EXPECT_EQ(desk.workspace->selection().scope, Scope::collection("Portfolio"));
  // From another page: back to the library with that scope.
  desk.workspace->navigate(pelorin::DeskPage::square);
  QCoreApplication::processEvents();
  EXPECT_FALSE(desk.model().selected(desk.row(Scope::collection("Portfolio"))));
  desk.clickItem(Scope::source("/"));
  EXPECT_EQ(desk.workspace->page(), pelorin::DeskPage::library);
  EXPECT_EQ(desk.workspace->selection().scope, Scope::source("/"));
  // A sheet or a rubber band in the way: nothing happens; the chevron still works.
  for (auto block : {+[](pelorin::Workspace&w, bool on) { w.setShowPreferences(on); },
                     +[](pelorin::Workspace&w, bool on) { w.setMarqueeActive(on); }}) {
    block(*desk.workspace, true);
    desk.clickItem(Scope::source(share));
    EXPECT_EQ(desk.workspace->selection().scope, Scope::source("/"));
    block(*desk.workspace, false);
  }
  desk.workspace->setShowPreferences(true);
  desk.clickDisclosure(Scope::source(share));
  EXPECT_TRUE(desk.workspace->expandedFolders().contains(share));
  // The list never takes the focus.
  EXPECT_EQ(desk.list().focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST(SourceListTest, OnlySubfoldersOfferAScanAndOnlyWhenItCanRun) {
  Harness desk;
  std::set<std::string> expanded = chainTo(desk.photos);
  expanded.insert({card, oldDrive});
  desk.workspace->setExpandedFolders(expanded);
  desk.show();
  auto menu = [&](const std::string& path) {
    return std::unique_ptr<QMenu>(desk.list().menuFor(desk.rowOf(Scope::source(path)), nullptr));
  };
  // Roots and headings have no menu.
  for (const std::string& root : {std::string("/"), card, share, oldDrive}) {
    EXPECT_EQ(menu(root), nullptr) << root;
  }
  EXPECT_EQ(desk.list().menuFor(0, nullptr), nullptr);

  const std::string onCard = card + "/DCIM";
  auto scan = menu(onCard);
  ASSERT_NE(scan, nullptr);
  ASSERT_EQ(scan->actions().size(), 1);
  EXPECT_EQ(scan->actions().front()->text(), QStringLiteral("扫描新增照片…"));
  EXPECT_TRUE(scan->actions().front()->isEnabled());
  // A folder of a volume that is not mounted, or a workspace that cannot act: disabled.
  auto offline = menu(oldDrive + "/Shoot");
  ASSERT_NE(offline, nullptr);
  EXPECT_FALSE(offline->actions().front()->isEnabled());
  desk.workspace->setShowPreferences(true);
  EXPECT_FALSE(menu(onCard)->actions().front()->isEnabled());
  desk.workspace->setShowPreferences(false);

  // The right button opens the menu of a subfolder, and none on a root.
  auto rightClick = [&](const std::string& path) {
    support::click(desk.list().viewport(),
                   desk.list().parts(desk.rowOf(Scope::source(path))).item.center().toPoint(), {},
                   Qt::RightButton);
    QCoreApplication::processEvents();
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    const QString first = shown != nullptr ? shown->actions().front()->text() : QString();
    if (shown != nullptr) {
      shown->close();
      QCoreApplication::processEvents();
    }
    return first;
  };
  EXPECT_EQ(rightClick(onCard), QStringLiteral("扫描新增照片…"));
  EXPECT_EQ(rightClick(card), QString());

  // The scan asks the workspace to look through the folder for new photos.
  const std::string tree = folder(desk.photos);
  auto real = menu(tree);
  ASSERT_NE(real, nullptr);
  real->actions().front()->trigger();
  EXPECT_EQ(desk.workspace->busy(), QStringLiteral("正在扫描照片…"));
  while (desk.workspace->busy()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  EXPECT_TRUE(desk.workspace->request() || desk.workspace->notice());
}

TEST(SourceListTest, TheCollectionsHeadingFollowsWhatTheCatalogHas) {
  {
    // Storage without collections: no "集合".
    Harness desk;
    desk.show();
    EXPECT_EQ(std::ranges::count(rowIds(desk.model()), std::string("[集合]")), 0);
  }
  Harness desk({"Portfolio", "Best"});
  desk.show();
  const auto ids = rowIds(desk.model());
  EXPECT_EQ(std::vector<std::string>(ids.end() - 3, ids.end()),
            (std::vector<std::string>{"[集合]", "Best", "Portfolio"}));
  const int heading = int(ids.size()) - 3;
  // 2 between rows, 8 more above the heading below the storage rows.
  EXPECT_EQ(desk.list().parts(heading).content.top() -
                desk.list().parts(heading - 1).content.bottom(),
            10);
  // Collection rows carry neither count nor mark; their tip is the name.
  const SourceRow& best = desk.row(Scope::collection("Best"));
  EXPECT_EQ(desk.model().shownCount(best), std::nullopt);
  EXPECT_EQ(desk.model().symbol(best).name(), "rectangle.stack");

  // Collections alone: "集合" is the first heading, with no top padding.
  desk.workspace->setStorage({});
  QCoreApplication::processEvents();
  EXPECT_EQ(rowIds(desk.model()), (std::vector<std::string>{"[集合]", "Best", "Portfolio"}));
  EXPECT_EQ(desk.list().parts(0).content.top(),
            desk.list().visualRect(desk.model().index(0)).top() + 12);
}

TEST(SourceListTest, RevealingExpandsTheAncestorsUpToTheVolumeRoot) {
  using pelorin::SourceTree::revealing;
  EXPECT_EQ(revealing("/media/me/Card/DCIM/100CANON", {"x"}),
            (std::set<std::string>{"x", "/media/me/Card", "/media/me/Card/DCIM"}));
  EXPECT_EQ(revealing("/home/me/Pictures", {}), (std::set<std::string>{"/", "/home", "/home/me"}));
  EXPECT_EQ(revealing("/", {}), (std::set<std::string>{}));
}

TEST(SourceListTest, TipsShowFoldersAndNamesAsPlainText) {
  Harness desk({"<b>Best</b>"});
  desk.show();
  auto tipAt = [&](QPointF point) {
    QHelpEvent help(QEvent::ToolTip, point.toPoint(),
                    desk.list().viewport()->mapToGlobal(point.toPoint()));
    QApplication::sendEvent(desk.list().viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const QString name =
      tipAt(desk.list().parts(desk.rowOf(Scope::collection("<b>Best</b>"))).item.center());
  EXPECT_TRUE(name.contains(QStringLiteral("&lt;b&gt;Best&lt;/b&gt;"))) << name.toStdString();
  const QString path = tipAt(desk.list().parts(desk.rowOf(Scope::source(card))).item.center());
  EXPECT_TRUE(path.contains(QString::fromStdString(card))) << path.toStdString();
  QToolTip::hideText();
}

} // namespace
