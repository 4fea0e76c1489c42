// The keyboard help over a real window: every row of the shortcut table, two columns, and the
// two ways to close it.

#include "pelorin/library/sheets/ShortcutSheet.hpp"

#include "pelorin/library/LibraryHarness.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/library/sheets/LibrarySheets.hpp"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace libraryharness;
using pelorin::LibrarySheets;

bool activeSheet(QDialog* dialog) {
  return dialog != nullptr && dialog->isVisible() && QTest::qWaitForWindowActive(dialog);
}

// The arrows and the return sign of the legends are drawn at the size of the letters beside
// them, whatever the desktop's fixed font is (a Chinese monospaced font draws them at half size).
TEST(ShortcutSheetTest, ArrowsAndTheReturnSignAreAsLargeAsTheLetters) {
  Harness scene(1);
  scene.show();
  scene.workspace->setShowShortcuts(true);
  deliver();
  auto* sheet = scene.view->sheets().dialog(LibrarySheets::Kind::shortcuts);
  ASSERT_NE(sheet, nullptr);
  const QLabel* cap = sheet->findChild<QLabel*>(QStringLiteral("legend"));
  ASSERT_NE(cap, nullptr);
  const QFontMetricsF metrics(cap->font());
  const qreal letter = metrics.tightBoundingRect(QStringLiteral("M")).width();
  for (const QString& sign : {QStringLiteral("←"), QStringLiteral("→"), QStringLiteral("↩")}) {
    SCOPED_TRACE(sign.toStdString());
    EXPECT_TRUE(metrics.inFontUcs4(sign.at(0).unicode()));
    EXPECT_GE(metrics.tightBoundingRect(sign).width(), 0.8 * letter);
  }
}

TEST(ShortcutSheetTest, ListsEveryShortcutInTwoColumnsAndEscapeClosesIt) {
  Harness scene(1);
  scene.show();
  scene.workspace->setShowShortcuts(true);
  deliver();
  auto* sheet = qobject_cast<pelorin::ShortcutSheet*>(
      scene.view->sheets().dialog(LibrarySheets::Kind::shortcuts));
  ASSERT_TRUE(activeSheet(sheet));
  EXPECT_EQ(sheet->width(), pelorin::ShortcutSheet::sheetWidth);

  // Rows per section, in the table's order, each with its title and its legend unchanged.
  const auto& sections = pelorin::Shortcut::sections();
  int rows = 0;
  for (const auto& section : sections) {
    const auto* box = sheet->findChild<QWidget*>(section.title);
    ASSERT_NE(box, nullptr) << section.title.toStdString();
    const QList<QLabel*> titles = box->findChildren<QLabel*>(QStringLiteral("title"));
    const QList<QLabel*> legends = box->findChildren<QLabel*>(QStringLiteral("legend"));
    ASSERT_EQ(titles.size(), static_cast<qsizetype>(section.members.size()));
    ASSERT_EQ(legends.size(), titles.size());
    for (std::size_t row = 0; row < section.members.size(); ++row) {
      const auto index = static_cast<qsizetype>(row);
      EXPECT_EQ(titles[index]->text(), pelorin::Shortcut::title(section.members[row]));
      EXPECT_EQ(legends[index]->text(), pelorin::Shortcut::legend(section.members[row]));
      ++rows;
    }
  }
  EXPECT_EQ(rows, 26);
  // "浏览" and "显影" on the left, "选片" and "文件" on the right.
  auto left = [&](std::size_t index) {
    const auto* box = sheet->findChild<QWidget*>(sections[index].title);
    return box->mapTo(sheet, QPoint(0, 0)).x();
  };
  EXPECT_EQ(left(0), left(2));
  EXPECT_EQ(left(1), left(3));
  EXPECT_LT(left(0), left(1));
  EXPECT_EQ(left(0), pelorin::ShortcutSheet::padding);

  QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
  deliver();
  EXPECT_FALSE(scene.workspace->showShortcuts());
  EXPECT_EQ(scene.view->sheets().dialog(LibrarySheets::Kind::shortcuts), nullptr);

  // "完成" does the same.
  scene.workspace->setShowShortcuts(true);
  deliver();
  sheet = qobject_cast<pelorin::ShortcutSheet*>(
      scene.view->sheets().dialog(LibrarySheets::Kind::shortcuts));
  ASSERT_TRUE(activeSheet(sheet));
  support::click(sheet->doneButton(), QPoint(5, 5));
  deliver();
  EXPECT_FALSE(scene.workspace->showShortcuts());
}

} // namespace
