// The photo's context menu over a real workspace: its rows in order, which rows narrow the
// selection to the clicked photo first, and when "粘贴调整" is offered.

#include "pelorin/library/grid/GridHarness.hpp"
#include "pelorin/library/grid/PhotoCell.hpp"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace gridharness;
using pelorin::LibraryAction;

// The menu of the photo at `position`, owned by the test.
std::unique_ptr<QMenu> menuAt(Harness& desk, std::size_t position) {
  return std::unique_ptr<QMenu>(
      pelorin::PhotoCell::menu(*desk.workspace, position, desk.at(position), nullptr));
}

QAction* row(QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) {
      return action;
    }
  }
  ADD_FAILURE() << "no row " << title.toStdString();
  return nullptr;
}

void selectPositions(Harness& desk, const std::vector<std::ptrdiff_t>& positions) {
  ostrel::Selection selection = desk.workspace->selection();
  selection.select(positions.front(), false, false);
  for (std::size_t i = 1; i < positions.size(); ++i) {
    selection.select(positions[i], true, false);
  }
  desk.workspace->setSelection(std::move(selection));
}

TEST(PhotoCellMenuTest, RowsInOrder) {
  Harness desk(2, 2);
  const auto menu = menuAt(desk, 0);
  QStringList titles;
  for (QAction* action : menu->actions()) {
    titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
  }
  EXPECT_EQ(titles, (QStringList{"显影", "照片信息…", "在文件管理器中显示", "重新关联原片…",
                                 "重新关联所在文件夹…", "—", "复制调整", "粘贴调整", "导出…"}));
}

TEST(PhotoCellMenuTest, RowsOnASelectedPhotoKeepTheMultiSelection) {
  Harness desk(4, 4);
  selectPositions(desk, {0, 1, 2});
  const auto menu = menuAt(desk, 1);
  row(*menu, QStringLiteral("导出…"))->trigger();
  EXPECT_EQ(desk.workspace->action(), LibraryAction::export_);
  EXPECT_EQ(desk.selectedPositions(), (std::vector<std::size_t>{0, 1, 2}));
  desk.workspace->setAction(std::nullopt);

  // Information on the focused photo of a multi-selection keeps it too; on another photo, and
  // developing, narrow it to the clicked photo.
  const auto focused = menuAt(desk, 2);
  row(*focused, QStringLiteral("照片信息…"))->trigger();
  EXPECT_EQ(desk.workspace->action(), LibraryAction::info);
  EXPECT_EQ(desk.selectedPositions(), (std::vector<std::size_t>{0, 1, 2}));
  desk.workspace->setAction(std::nullopt);
  const auto other = menuAt(desk, 3);
  row(*other, QStringLiteral("显影"))->trigger();
  EXPECT_EQ(desk.selectedPositions(), (std::vector<std::size_t>{3}));
  EXPECT_TRUE(desk.workspace->developing());
}

TEST(PhotoCellMenuTest, PasteIsOfferedOnlyWithACopiedRecipeAndOnTheDevelopedPhoto) {
  Harness desk(3, 3);
  selectPositions(desk, {0});
  EXPECT_FALSE(row(*menuAt(desk, 1), QStringLiteral("粘贴调整"))->isEnabled());

  desk.change(0, [](ostrel::Photo& photo) { photo.recipe.exposure = 0.8; });
  desk.workspace->copyRecipe();
  const auto menu = menuAt(desk, 2);
  QAction* paste = row(*menu, QStringLiteral("粘贴调整"));
  ASSERT_TRUE(paste->isEnabled());
  paste->trigger(); // photo 2 was not selected: it becomes the only one, then takes the recipe
  EXPECT_EQ(desk.selectedPositions(), (std::vector<std::size_t>{2}));
  EXPECT_EQ(desk.at(2).recipe.exposure, 0.8);
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("已应用到 1 张"));

  desk.workspace->setDeveloping(true);
  desk.workspace->setReadyID(desk.at(2).id);
  EXPECT_TRUE(row(*menuAt(desk, 2), QStringLiteral("粘贴调整"))->isEnabled());
  EXPECT_FALSE(row(*menuAt(desk, 0), QStringLiteral("粘贴调整"))->isEnabled());
}

} // namespace
