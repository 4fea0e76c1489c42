// The filter bar on a real workspace: the scope title and its description, the count, the sort
// menu's defaults, the search field (every keystroke, the clear button, Escape and Return, the
// request to focus when shown), the filter popover and the size slider.

#include "pelorin/library/filters/FilterBar.hpp"

#include "pelorin/library/grid/GridHarness.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/library/PlainButton.hpp"
#include "pelorin/library/filters/SearchBox.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace gridharness;
using ostrel::PhotoOrder;
using ostrel::Scope;
using pelorin::FilterBar;

// The members are destroyed in reverse order, so the window and the bar inside it go before the
// desk whose workspace the bar uses. The desk must stay declared first.
struct BarHarness {
  explicit BarHarness(int count) : desk(count), window({900, 52}) {
    bar = new FilterBar(*desk.workspace, &window);
    bar->setGeometry(0, 0, 900, 52);
  }
  pelorin::Workspace& workspace() { return *desk.workspace; }
  std::size_t visible() { return workspace().selection().visible().size(); }
  QString count() { return bar->countLabel()->text(); }
  void key(Qt::Key code) { support::key(&window, code); }
  // Picks a menu item by its title, as a user would. Separators are passed over because they can
  // carry a text too, and an unknown title fails the test instead of doing nothing.
  void choose(const QString& title) {
    for (QAction* action : bar->sortMenu()->actions()) {
      if (action->text() == title && !action->isSeparator()) {
        action->trigger();
        harness::deliver();
        return;
      }
    }
    ADD_FAILURE() << "no item " << title.toStdString();
  }

  Harness desk;
  support::TestWindow window;
  FilterBar* bar = nullptr;
};

TEST(FilterBarTest, TheScopeTitleCountAndDescription) {
  // The description keeps the whole path, here the root and below a name with markup characters,
  // which must come through unchanged.
  EXPECT_EQ(pelorin::scopeDescription(Scope::source("/")), QStringLiteral("/"));
  EXPECT_EQ(pelorin::scopeDescription(Scope::source("/photos/2024 <b>Rome</b>")),
            QStringLiteral("/photos/2024 <b>Rome</b>"));
  EXPECT_EQ(pelorin::scopeDescription(Scope::all()), QStringLiteral("全部照片"));
  EXPECT_EQ(pelorin::scopeDescription(Scope::collection("旅行")), QStringLiteral("旅行"));
  EXPECT_EQ(pelorin::sortDescription(PhotoOrder::rating, true), QStringLiteral("星级 · 降序"));
  EXPECT_EQ(pelorin::sortDescription(PhotoOrder::name, false), QStringLiteral("文件名 · 升序"));

  BarHarness desk(12);
  ASSERT_TRUE(desk.window.open());
  EXPECT_EQ(desk.bar->scopeTitle()->text(), QStringLiteral("全部照片"));
  EXPECT_EQ(desk.count(), QStringLiteral("12"));
  desk.workspace().scope(Scope::source("/"));
  desk.workspace().refresh();
  harness::deliver();
  // The root has no last path component to use as a title, so the bar shows a name for it and
  // leaves the path to the tooltip.
  EXPECT_EQ(desk.bar->scopeTitle()->text(), QStringLiteral("本机"));
  // Foreign text is a plain-text tooltip, never read as markup.
  EXPECT_EQ(desk.bar->scopeTitle()->toolTip(), Qt::convertFromPlainText(QStringLiteral("/")));
  const std::string folder = desk.desk.h.dir.path().string();
  desk.workspace().scope(Scope::source(folder));
  desk.workspace().refresh();
  harness::deliver();
  // For other folders the title is just the last component of the path; the full path is found in
  // the tooltip.
  EXPECT_EQ(desk.bar->scopeTitle()->text(),
            QString::fromStdString(std::filesystem::path(folder).filename().string()));
  EXPECT_EQ(desk.bar->scopeTitle()->toolTip(),
            Qt::convertFromPlainText(QString::fromStdString(folder)));
  // A query hiding every photo: the count shows 0 and the bar stays.
  desk.workspace().libraryFilter(&ostrel::Selection::query).set("no such photo");
  harness::deliver();
  EXPECT_EQ(desk.count(), QStringLiteral("0"));
  EXPECT_TRUE(desk.bar->isVisible());
}

TEST(FilterBarTest, OrdersComeWithTheirDefaultDirection) {
  BarHarness desk(4);
  ASSERT_TRUE(desk.window.open());
  EXPECT_EQ(desk.bar->sortButton()->text(), QStringLiteral("导入顺序"));
  EXPECT_EQ(desk.bar->sortButton()->toolTip(), QStringLiteral("导入顺序 · 升序"));
  desk.choose(QStringLiteral("星级"));
  EXPECT_EQ(desk.workspace().selection().order, PhotoOrder::rating);
  // Choosing an order also sets its direction: ratings start with the highest, while the file name
  // below goes back to ascending.
  EXPECT_TRUE(desk.workspace().selection().descending);
  EXPECT_EQ(desk.bar->sortButton()->toolTip(), QStringLiteral("星级 · 降序"));
  // The cast is not checked at run time, so the sort button has to remain a PlainButton. The arrow
  // must agree with the stored direction.
  EXPECT_EQ(static_cast<pelorin::PlainButton*>(desk.bar->sortButton())->symbol().name(),
            "arrow.down");
  desk.choose(QStringLiteral("文件名"));
  EXPECT_FALSE(desk.workspace().selection().descending);
  desk.choose(QStringLiteral("星级"));
  // Choosing the rating just before has set descending again, so ascending here can only come from
  // this item. It must leave the order itself alone.
  desk.choose(QStringLiteral("升序"));
  EXPECT_EQ(desk.workspace().selection().order, PhotoOrder::rating);
  EXPECT_FALSE(desk.workspace().selection().descending);
  // The menu checks what is stored.
  for (QAction* action : desk.bar->sortMenu()->actions()) {
    if (action->text() == QStringLiteral("星级") || action->text() == QStringLiteral("升序")) {
      EXPECT_TRUE(action->isChecked()) << action->text().toStdString();
    } else if (action->isCheckable()) {
      EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    }
  }
  // A refused write (a sheet is open) keeps showing the old order.
  desk.workspace().setShowShortcuts(true);
  // The item is still triggered, but the workspace refuses the change. The button must therefore
  // read the stored order and not the item last chosen.
  desk.choose(QStringLiteral("文件大小"));
  EXPECT_EQ(desk.workspace().selection().order, PhotoOrder::rating);
  EXPECT_EQ(desk.bar->sortButton()->text(), QStringLiteral("星级"));
}

TEST(FilterBarTest, EveryKeystrokeSearchesAndTheClearButtonFollowsTheQuery) {
  BarHarness desk(30); // IMG_1000 … IMG_1029
  ASSERT_TRUE(desk.window.open());
  pelorin::SearchField* field = desk.bar->searchField();
  EXPECT_TRUE(desk.bar->searchBox()->clearButton()->isHidden());
  desk.bar->setSearching(true);
  // Keys are sent to the window and land in whatever has the focus, so typing would be lost
  // without it.
  ASSERT_TRUE(field->hasFocus());
  // The names run from IMG_1000 to IMG_1029. "1" and "10" occur in all 30, "102" in the ten from
  // 1020 to 1029, and "1025" in one.
  const std::vector<std::pair<QString, std::size_t>> steps{
      {"1", 30}, {"0", 30}, {"2", 10}, {"5", 1}};
  for (const auto& [typed, shown] : steps) {
    support::type(&desk.window, typed);
    harness::deliver();
    EXPECT_EQ(desk.visible(), shown) << field->text().toStdString();
    EXPECT_EQ(desk.count(), QString::number(shown));
  }
  EXPECT_EQ(desk.workspace().selection().query, "1025");
  EXPECT_TRUE(desk.bar->searchBox()->clearButton()->isVisible());

  // Return and Escape only give the focus up.
  desk.key(Qt::Key_Return);
  EXPECT_FALSE(field->hasFocus());
  // Return has just given the focus up, so the field needs it back before Escape can be tried.
  desk.bar->setSearching(true);
  desk.key(Qt::Key_Escape);
  EXPECT_FALSE(desk.bar->searching());
  // Escape leaves the field but must not empty it; only the clear button does that.
  EXPECT_EQ(desk.workspace().selection().query, "1025");

  QToolButton* clear = desk.bar->searchBox()->clearButton();
  support::click(clear, clear->rect().center());
  harness::deliver();
  EXPECT_EQ(desk.workspace().selection().query, "");
  EXPECT_EQ(desk.visible(), 30u);
  EXPECT_TRUE(clear->isHidden());
  EXPECT_TRUE(field->text().isEmpty());

  // Spaces alone are a query too.
  desk.bar->setSearching(true);
  support::type(&desk.window, QStringLiteral("  "));
  harness::deliver();
  // The button follows the text as it was typed, without trimming it.
  EXPECT_TRUE(clear->isVisible());
}

TEST(FilterBarTest, TheFilterButtonOpensThePopoverAndTakesTheSearchFocus) {
  BarHarness desk(3);
  ASSERT_TRUE(desk.window.open());
  // Records every change, not just the final state, so that a popover which closes and opens again
  // is noticed.
  std::vector<bool> showing;
  QObject::connect(desk.bar, &FilterBar::showingFiltersChanged,
                   [&](bool value) { showing.push_back(value); });
  desk.bar->setSearching(true);
  QToolButton* button = desk.bar->filterButton();
  support::click(button, button->rect().center());
  EXPECT_FALSE(desk.bar->searching());
  ASSERT_TRUE(desk.bar->showingFilters());
  EXPECT_TRUE(desk.bar->popover()->isVisible());
  // A click on the button again closes it and does not open it again.
  support::click(button, button->rect().center());
  // A reopening could still be waiting in the event queue; it is let through before the state is
  // read. It would add a third entry to the list.
  QCoreApplication::processEvents();
  EXPECT_FALSE(desk.bar->showingFilters());
  EXPECT_EQ(showing, (std::vector<bool>{true, false}));
  // Escape closes an open popover.
  desk.bar->setShowingFilters(true);
  ASSERT_TRUE(desk.bar->popover() != nullptr);
  // The key goes to the popover itself, which has its own keyboard handling while it is open.
  support::key(desk.bar->popover(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(desk.bar->showingFilters());
  // The filter icon fills while a photo filter is set.
  desk.workspace().libraryFilter(&ostrel::Selection::minimum).set(3);
  harness::deliver();
  EXPECT_EQ(static_cast<pelorin::PlainButton*>(button)->symbol().name(),
            "line.3.horizontal.decrease.circle.fill");
}

TEST(FilterBarTest, ASearchAskedForWhileHiddenTakesTheFocusOnceShown) {
  BarHarness desk(3);
  ASSERT_TRUE(desk.window.open());
  desk.bar->hide(); // the develop screen is shown
  bool requested = true;
  // std::exchange returns the old value and stores false, so the request is answered with true
  // once. The first show() uses it up, and the second finds nothing and leaves the focus alone.
  desk.bar->setSearchRequest([&] { return std::exchange(requested, false); });
  desk.bar->show();
  EXPECT_TRUE(desk.bar->searching());
  desk.bar->setSearching(false);
  desk.bar->hide();
  desk.bar->show();
  EXPECT_FALSE(desk.bar->searching());
}

TEST(FilterBarTest, TheSliderWritesSizesWithinItsRange) {
  BarHarness desk(3);
  ASSERT_TRUE(desk.window.open());
  QSlider* slider = desk.bar->sizeSlider();
  EXPECT_EQ(slider->accessibleName(), QStringLiteral("照片大小"));
  // QSlider holds whole numbers only, so the slider counts in hundredths of a size: 17600 stands
  // for 176.
  EXPECT_EQ(slider->value(), 17600);
  // Below, within and above the range: 20000 is a size of 200, while 0 and 99999 must be held at
  // the limits of 116 and 310.
  for (int value : {0, 20000, 99999}) {
    slider->setValue(value);
    EXPECT_GE(desk.workspace().size(), 116);
    EXPECT_LE(desk.workspace().size(), 310);
  }
  // The last value of the loop was 99999, so the size must stand at the upper limit and not at
  // 999.99.
  EXPECT_DOUBLE_EQ(desk.workspace().size(), 310);
  desk.workspace().setSize(200.5);
  harness::deliver();
  // The other direction: a size set in the workspace moves the slider, and the half survives as
  // 200.5 × 100 = 20050.
  EXPECT_EQ(slider->value(), 20050);
  // A click never takes the focus (and so the library's arrow keys) away.
  EXPECT_EQ(slider->focusPolicy(), Qt::TabFocus);
}

} // namespace
