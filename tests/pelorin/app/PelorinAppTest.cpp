#include "pelorin/app/PelorinApp.hpp"

#include "pelorin/kit/Beep.hpp"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(PelorinAppTest, WindowOpensDarkWithItsSizesAndCloses) {
  pelorin::PelorinApp::configure(*static_cast<QApplication*>(QApplication::instance()));
  auto window = pelorin::PelorinApp::makeWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  EXPECT_EQ(window->windowTitle(), QStringLiteral("Pelorin"));
  EXPECT_FALSE(QApplication::applicationVersion().isEmpty());
  EXPECT_EQ(window->objectName(), QStringLiteral("library"));
  EXPECT_EQ(window->size(), QSize(1340, 860));
  EXPECT_EQ(window->minimumSize(), QSize(960, 650));
  EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 64);
  EXPECT_GT(window->palette().color(QPalette::WindowText).lightness(), 192);
  // The system's beep is the alert sound.
  const pelorin::Beep::Sound installed = pelorin::Beep::install({});
  EXPECT_TRUE(bool(installed));
  pelorin::Beep::install(installed);

  window->resize(400, 300);
  EXPECT_EQ(window->size(), QSize(960, 650));

  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
}

} // namespace
