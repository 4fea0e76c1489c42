/*
 * Lays real widgets out in a shown header and reads back their geometry, checking the side
 * margins, the spacing, the vertical centring and a height that neither the content nor a resize
 * can change.
 */
#include "pelorin/widgets/GalleryHeader.hpp"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using pelorin::GalleryHeader;

QWidget* box(QSize size) {
  auto* widget = new QWidget;
  widget->setFixedSize(size);
  return widget;
}

TEST(GalleryHeaderTest, OneRowCentredTwelveApartWithTwentyAtTheSidesAndFiftyTwoTall) {
  GalleryHeader header;
  QWidget* title = box(QSize(80, 20));
  QWidget* count = box(QSize(40, 14));
  QWidget* button = box(QSize(24, 24));
  header.addWidget(title);
  header.addWidget(count);
  header.addStretch();
  header.addWidget(button);
  // Asks for a height of 200 on purpose; the width is taken and the height must stay 52.
  header.resize(600, 200);
  header.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));

  EXPECT_EQ(header.height(), 52);
  EXPECT_EQ(title->x(), 20);
  EXPECT_EQ(count->x(), title->geometry().right() + 1 + 12);
  EXPECT_EQ(button->geometry().right() + 1, 600 - 20);
  for (QWidget* item : {title, count, button}) {
    // The item heights are all even, so the centres agree exactly: 20 pixels from y = 16 and 52
    // from y = 0 both have their centre at 25.
    EXPECT_EQ(item->geometry().center().y(), QRect(0, 0, 600, 52).center().y());
  }
}

TEST(GalleryHeaderTest, StaysFiftyTwoTallWhateverItHolds) {
  GalleryHeader header;
  auto* label = new QLabel(QStringLiteral("一行\n两行\n三行\n四行"));
  header.addWidget(label);
  header.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
  EXPECT_EQ(header.height(), 52);
  EXPECT_EQ(header.sizeHint().height(), 52);
  header.resize(300, 120);
  EXPECT_EQ(header.height(), 52);
}

} // namespace
