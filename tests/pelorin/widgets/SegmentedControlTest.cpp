// The segmented control: a click chooses a segment and says so once, a click on the chosen one
// says nothing, the arrow keys move the choice while it has the focus (mirrored right to left),
// and setting the choice from the program sends nothing.
#include "pelorin/widgets/SegmentedControl.hpp"

#include "support/WindowInput.hpp"

#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using pelorin::SegmentedControl;

QPushButton* segment(const SegmentedControl& control, int index) {
  for (auto* button : control.findChildren<QPushButton*>()) {
    if (button->text() == control.title(index)) {
      return button;
    }
  }
  return nullptr;
}

TEST(SegmentedControlTest, ClicksAndArrowKeysChooseSegments) {
  support::TestWindow window({300, 60});
  auto* control = new SegmentedControl({QStringLiteral("通知"), QStringLiteral("组织")},
                                       QStringLiteral("账号"), &window);
  control->setGeometry(10, 10, 162, 24);
  ASSERT_TRUE(window.open());
  QSignalSpy changed(control, &SegmentedControl::currentChanged);
  EXPECT_EQ(control->accessibleName(), QStringLiteral("账号"));
  EXPECT_EQ(control->current(), 0);
  EXPECT_TRUE(segment(*control, 0)->isChecked());

  QTest::mouseClick(segment(*control, 1), Qt::LeftButton);
  EXPECT_EQ(control->current(), 1);
  QTest::mouseClick(segment(*control, 1), Qt::LeftButton);
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
  // A click leaves the focus where it was.
  EXPECT_FALSE(control->hasFocus());

  control->setFocus(Qt::TabFocusReason);
  QTest::keyClick(control, Qt::Key_Left);
  EXPECT_EQ(control->current(), 0);
  QTest::keyClick(control, Qt::Key_Left);
  EXPECT_EQ(control->current(), 0);
  control->setLayoutDirection(Qt::RightToLeft);
  QTest::keyClick(control, Qt::Key_Left);
  EXPECT_EQ(control->current(), 1);
  EXPECT_EQ(changed.size(), 3);

  control->setCurrent(0);
  EXPECT_EQ(control->current(), 0);
  EXPECT_TRUE(segment(*control, 0)->isChecked());
  EXPECT_EQ(changed.size(), 3);
}

} // namespace
