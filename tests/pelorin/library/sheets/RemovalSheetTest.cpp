// The removal confirmation over a real catalog: the count, no key removes anything, "取消" and
// Escape keep every photo, and "移除" closes the sheet before the photos leave the catalog.

#include "pelorin/library/sheets/RemovalSheet.hpp"

#include "CommandHarness.hpp"
#include "pelorin/workspace/CatalogHarness.hpp"

#include <gtest/gtest.h>

namespace {

using namespace commandharness;
using pelorin::LibraryAction;
using pelorin::RemovalSheet;

TEST(RemovalSheetTest, ReturnNeverRemovesAndEscapeOrCancelKeepsEveryPhoto) {
  CommandHarness scene(3);
  scene.select({0, 2});
  RemovalSheet* sheet = scene.raise<RemovalSheet>(LibraryAction::remove);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(named<QLabel>(sheet, "title")->text(), QStringLiteral("从图库移除 2 张照片？"));
  EXPECT_EQ(named<QLabel>(sheet, "note")->text(),
            QStringLiteral("本机评分、集合关联和调整将被删除。原片和云端副本会保留。"));
  QPushButton* remove = named<QPushButton>(sheet, "confirm");
  EXPECT_EQ(remove->text(), QStringLiteral("移除"));
  EXPECT_FALSE(remove->isDefault());
  // Return does nothing, also with the focus on the button itself.
  scene.key(sheet, Qt::Key_Return);
  remove->setFocus();
  scene.key(sheet, Qt::Key_Return);
  scene.key(sheet, Qt::Key_Enter);
  EXPECT_EQ(scene.sheet(), sheet);
  scene.key(sheet, Qt::Key_Escape);
  EXPECT_TRUE(scene.closed());

  sheet = scene.raise<RemovalSheet>(LibraryAction::remove);
  click(named<QPushButton>(sheet, "cancel"));
  EXPECT_TRUE(scene.closed());
  EXPECT_EQ(scene.model().photos().size(), 3u);
  EXPECT_EQ(scene.h.stored().size(), 3u);
}

TEST(RemovalSheetTest, RemoveClosesTheSheetFirstThenTheCatalogLosesThePhotos) {
  CommandHarness scene(3);
  scene.select({0, 2});
  const ostrel::Uuid kept = scene.model().photos()[scene.model().selection().visible()[1]].id;
  RemovalSheet* sheet = scene.raise<RemovalSheet>(LibraryAction::remove);
  ASSERT_NE(sheet, nullptr);
  click(named<QPushButton>(sheet, "confirm"));
  EXPECT_TRUE(scene.closed());
  harness::finish(scene.model());
  ASSERT_EQ(scene.model().photos().size(), 1u);
  EXPECT_EQ(scene.model().photos().front().id, kept);
  const std::vector<ostrel::Photo> stored = scene.h.stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front().id, kept);
  // The originals stay where they are.
  EXPECT_TRUE(std::filesystem::exists(scene.h.dir / "IMG_1.jpg"));
  EXPECT_TRUE(std::filesystem::exists(scene.h.dir / "IMG_3.jpg"));
}

} // namespace
