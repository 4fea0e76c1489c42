// The application's style on the dark palette: check boxes stand out from their sheet as the
// other controls do, checked or not.

#include "pelorin/app/AppStyle.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QCheckBox>
#include <QStyleOptionButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The check box on the sheet's surface, painted, and the rectangle of its indicator.
std::pair<QImage, QRect> painted(QStyle& style, bool checked) {
  QCheckBox box(QStringLiteral("保留相机参数和拍摄时间"));
  box.setStyle(&style);
  box.setPalette(pelorin::Palette::application());
  box.setAutoFillBackground(true);
  box.setChecked(checked);
  box.resize(box.sizeHint());
  QStyleOptionButton option;
  option.initFrom(&box);
  const QRect indicator = style.subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
  return {box.grab().toImage(), indicator};
}

// The largest difference in lightness between the indicator's pixels and the surface.
int contrast(const QImage& image, const QRect& indicator, const QColor& surface) {
  int largest = 0;
  for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
    for (int x = indicator.left(); x <= indicator.right(); ++x) {
      largest = std::max(largest, std::abs(image.pixelColor(x, y).lightness() - surface.lightness()));
    }
  }
  return largest;
}

TEST(AppStyleTest, CheckBoxesStandOutFromTheDarkSheet) {
  pelorin::AppStyle style;
  const QColor surface = pelorin::Palette::application().color(QPalette::Window);
  const auto [unchecked, box] = painted(style, false);
  EXPECT_GE(contrast(unchecked, box, surface), 80);
  const auto [checked, same] = painted(style, true);
  const QColor middle = checked.pixelColor(same.left() + 3, same.center().y());
  EXPECT_LT(std::abs(middle.hue() - pelorin::Palette::accent().hue()), 12);
  EXPECT_GE(contrast(checked, same, surface), 120);
}

} // namespace
