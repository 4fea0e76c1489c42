// The sheets' push button keeps its bezel's picture between buttons, and must still look like
// the plain push button it stands for in every state, in the application's style and in Qt's
// Fusion, at one and two device pixels per point, when it is the first of its look and when its
// bezel is reused, and follow a change of palette, size or state at once.

#include "pelorin/app/AppStyle.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetButton.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace pelorin;

// `button` set up by `dress`, sized and painted on the sheet's background at `ratio`.
QImage painted(QPushButton& button, QStyle& style, const std::function<void(QPushButton&)>& dress,
               qreal ratio) {
  button.setStyle(&style);
  button.setPalette(Palette::application());
  button.setFont(SheetControls::bodyFont());
  dress(button);
  button.resize(button.sizeHint().expandedTo(QSize(96, 0)));
  QImage image(button.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Palette::settingsSheet());
  QPainter painter(&image);
  button.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

struct Look {
  const char* name;
  std::function<void(QPushButton&)> dress;
};

const std::vector<Look>& looks() {
  static const std::vector<Look> all{
      {"plain", [](QPushButton&) {}},
      {"default", [](QPushButton& button) { SheetControls::markAsDefault(&button); }},
      {"destructive", [](QPushButton& button) { SheetControls::markAsDestructive(&button); }},
      {"disabled", [](QPushButton& button) { button.setEnabled(false); }},
      {"disabled default",
       [](QPushButton& button) {
         SheetControls::markAsDefault(&button);
         button.setEnabled(false);
       }},
      {"pressed", [](QPushButton& button) { button.setDown(true); }},
      {"checked",
       [](QPushButton& button) {
         button.setCheckable(true);
         button.setChecked(true);
       }},
      {"flat", [](QPushButton& button) { button.setFlat(true); }},
      {"wide title", [](QPushButton& button) { button.setText(QStringLiteral("下一步 · 1,200 张")); }},
  };
  return all;
}

TEST(SheetButtonTest, LooksLikeThePlainPushButtonInEveryState) {
  AppStyle application;
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  for (QStyle* style : {static_cast<QStyle*>(&application), fusion.get()}) {
    for (const qreal ratio : {1.0, 2.0}) {
      for (const Look& look : looks()) {
        QPushButton plain(QStringLiteral("取消"));
        const QImage expected = painted(plain, *style, look.dress, ratio);
        // The first of its look draws its bezel; the second finds it kept.
        for (int round = 0; round < 2; ++round) {
          SheetButton sheet(QStringLiteral("取消"));
          EXPECT_EQ(painted(sheet, *style, look.dress, ratio), expected)
              << look.name << " in " << style->metaObject()->className() << " at " << ratio
              << ", round " << round;
        }
      }
    }
  }
}

TEST(SheetButtonTest, FollowsAChangeOfLookAtOnce) {
  AppStyle style;
  SheetButton sheet(QStringLiteral("下一步 · 3 张"));
  QPushButton plain(QStringLiteral("下一步 · 3 张"));
  const auto same = [&](const std::function<void(QPushButton&)>& dress) {
    return painted(sheet, style, dress, 1) == painted(plain, style, dress, 1);
  };
  EXPECT_TRUE(same([](QPushButton&) {}));
  EXPECT_TRUE(same([](QPushButton& button) { SheetControls::markAsDefault(&button); }));
  EXPECT_TRUE(same([](QPushButton& button) { button.setEnabled(false); }));
  EXPECT_TRUE(same([](QPushButton& button) {
    button.setEnabled(true);
    button.setText(QStringLiteral("下一步 · 12,000 张"));
  }));
  EXPECT_TRUE(same([](QPushButton& button) {
    QPalette palette = button.palette();
    palette.setColor(QPalette::Button, QColor(90, 40, 40));
    button.setPalette(palette);
  }));
}

TEST(SheetButtonTest, AStyleSheetStillDecides) {
  AppStyle style;
  const auto sheeted = [](QPushButton& button) {
    button.setStyleSheet(QStringLiteral("QPushButton { border: none; background: #804020; }"));
  };
  QPushButton plain(QStringLiteral("清空"));
  SheetButton sheet(QStringLiteral("清空"));
  EXPECT_EQ(painted(sheet, style, sheeted, 1), painted(plain, style, sheeted, 1));
}

} // namespace
