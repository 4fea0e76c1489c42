// The badges and small pieces of the gallery pages: which visibility texts make a badge, the
// photo count with and without one, in its widget and painted form, and the icon-only header
// button, whose title is never drawn and whose whole square is clickable.
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/GalleryIconButton.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/MemoryPhotoCount.hpp"
#include "pelorin/widgets/VisibilityIcon.hpp"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using pelorin::GalleryIconButton;
using pelorin::MemoryPhotoCount;
using pelorin::Symbol;
using pelorin::VisibilityIcon;

// Pixels of `image` that differ from `ground`.
int inked(const QImage& image, QColor ground) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The test is exact inequality, so a faint antialiased edge counts as much as a solid pixel.
      // Callers must fill the image with `ground` first, or the bare background is counted too.
      count += image.pixelColor(x, y) != ground ? 1 : 0;
    }
  }
  return count;
}

// The match must be exact: lower case, mixed case and a space on either side each give no badge,
// just as an unknown word, an empty text and a missing one do. Both sides are optionals, so one
// comparison checks the presence of a badge as well as its title and symbol.
TEST(GalleryBadgeTest, OnlyTheThreeExactVisibilitiesMakeABadge) {
  struct Case {
    std::optional<std::string> visibility;
    std::optional<VisibilityIcon> badge;
  };
  const std::vector<Case> cases = {
      {"PRIVATE", VisibilityIcon{QStringLiteral("私密"), Symbol("lock")}},
      {"SHARED", VisibilityIcon{QStringLiteral("共享"), Symbol("person.2")}},
      {"PUBLIC", VisibilityIcon{QStringLiteral("公开"), Symbol("globe")}},
      {"private", std::nullopt},
      {"Shared", std::nullopt},
      {" PUBLIC", std::nullopt},
      {"PUBLIC ", std::nullopt},
      {"", std::nullopt},
      {"UNLISTED", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& one : cases) {
    EXPECT_EQ(VisibilityIcon::make(one.visibility), one.badge)
        << one.visibility.value_or("(none)");
  }
}

TEST(GalleryBadgeTest, ThePhotoCountShowsItsBadgeBeforeAPlainNumber) {
  // Seven digits, so that a group separator would show up in the text compared below.
  MemoryPhotoCount shared(1234567, std::string("SHARED"));
  ASSERT_NE(shared.badge(), nullptr);
  EXPECT_EQ(shared.badge()->icon().symbol, Symbol("person.2"));
  EXPECT_EQ(shared.badge()->accessibleName(), "共享");
  EXPECT_TRUE(shared.badge()->toolTip().contains("共享"));
  // Never grouped, in the metadata font and the secondary colour.
  EXPECT_EQ(shared.label()->text(), "1234567 张照片");
  EXPECT_EQ(shared.label()->font(), pelorin::GalleryStyle::metadata());
  EXPECT_EQ(shared.label()->textFormat(), Qt::PlainText);
  shared.adjustSize();
  shared.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared));
  // QRect::right() is the last column inside the rectangle, so + 1 gives the first column after
  // the badge, and 4 is the gap before the text.
  EXPECT_EQ(shared.label()->x(), shared.badge()->geometry().right() + 1 + 4);
  // center() works in whole pixels, so an odd and an even height can differ by one even when both
  // are centred.
  EXPECT_NEAR(shared.badge()->geometry().center().y(), shared.label()->geometry().center().y(), 1);

  for (const std::optional<std::string>& none : {std::optional<std::string>(" PUBLIC"),
                                                std::optional<std::string>(""),
                                                std::optional<std::string>()}) {
    MemoryPhotoCount bare(0, none);
    EXPECT_EQ(bare.badge(), nullptr);
    EXPECT_EQ(bare.label()->text(), "0 张照片");
  }
}

TEST(GalleryBadgeTest, ThePaintedCountTakesTheSizeItSays) {
  for (const auto& visibility : {std::optional<std::string>("PUBLIC"),
                                 std::optional<std::string>()}) {
    const QSizeF size = MemoryPhotoCount::size(42, visibility);
    // Leaves a margin of about 10 pixels on each side for stray ink to land in. A width of 50.6
    // gives a 70 pixel image and a box from column 10 to 60, with 9 columns to its right.
    QImage image(int(size.width()) + 20, int(size.height()) + 20,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
      // The inner scope ends the painter before the image is read or copied.
      QPainter painter(&image);
      // The point is the left end of the vertical middle: with y at 10 + height / 2, the painted
      // count should fill the box whose top left corner is (10, 10).
      MemoryPhotoCount::paint(painter, QPointF(10, 10 + size.height() / 2), 42, visibility,
                              Qt::white);
    }
    // Ink inside the stated box, none outside it.
    const QRect box(10, 10, int(std::ceil(size.width())), int(std::ceil(size.height())));
    EXPECT_GT(inked(image.copy(box), Qt::black), 20);
    QImage outside = image;
    {
      // Painting on the copy detaches it, so `image` keeps its ink while the box is blacked out
      // here.
      QPainter painter(&outside);
      painter.fillRect(box, Qt::black);
    }
    EXPECT_EQ(inked(outside, Qt::black), 0);
    // The badge takes its square and 4 points more.
    const double text = MemoryPhotoCount::size(42, std::nullopt).width();
    EXPECT_DOUBLE_EQ(size.width(),
                     visibility ? text + VisibilityIcon::size().width() + 4 : text);
  }
}

// The title must reach the accessible name and the tool tip but not the button's text. Drawing is
// checked on a rendered picture and clicking through the window, as the two areas differ: the
// symbol keeps to the middle while the full 24 × 24 square reacts.
TEST(GalleryBadgeTest, AnIconButtonNeverDrawsItsTitleAndIsClickableAllOver) {
  const QString title = QStringLiteral("一个很长很长的按钮名称，不会画出来");
  QWidget window;
  auto* field = new QLineEdit(&window);
  field->setGeometry(0, 0, 100, 24);
  auto* button = new GalleryIconButton(Symbol("globe"), title, &window);
  button->move(120, 0);
  EXPECT_EQ(button->size(), QSize(24, 24));
  EXPECT_EQ(button->accessibleName(), title);
  EXPECT_TRUE(button->toolTip().contains(title));
  EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
  EXPECT_TRUE(button->text().isEmpty());
  window.resize(160, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // A widget has the keyboard focus only in an active window, so the focus check at the end
  // depends on this.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();
  // Only the symbol is drawn, inside the square's middle.
  QImage picture(24, 24, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::black);
  // DrawChildren without DrawWindowBackground keeps the black ground, so what differs from black
  // was painted by the button.
  button->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  QImage rim = picture;
  {
    QPainter painter(&rim);
    // Blanks the middle 16 × 16 and leaves a rim 4 pixels wide on each side, which must hold no
    // ink.
    painter.fillRect(QRect(4, 4, 16, 16), Qt::black);
  }
  EXPECT_EQ(inked(rim, Qt::black), 0);
  EXPECT_GT(inked(picture, Qt::black), 10);

  QSignalSpy clicked(button, &GalleryIconButton::clicked);
  for (const QPoint corner : {QPoint(0, 0), QPoint(23, 0), QPoint(0, 23), QPoint(23, 23),
                              QPoint(12, 12)}) {
    // The click goes to the window at the button's position plus the offset, so Qt has to find the
    // widget under the point. Sending it straight to the button would prove nothing about its
    // clickable area.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->pos() + corner);
  }
  // Just outside the square nothing happens.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->pos() + QPoint(24, 12));
  // The five points inside count once each. Column 24 is the first one past the square, so a sixth
  // signal would mean the area is too wide.
  EXPECT_EQ(clicked.count(), 5);
  EXPECT_TRUE(field->hasFocus());
}

} // namespace
