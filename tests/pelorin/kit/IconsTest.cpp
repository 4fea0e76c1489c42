#include "pelorin/kit/Icons.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <gtest/gtest.h>
#include <set>

namespace {

using pelorin::Symbol;
namespace Icons = pelorin::Icons;

int alphaAt(const QImage& image, int x, int y) {
  return qAlpha(image.pixel(x, y));
}

// The bounding box of the pixels with any ink.
QRect inkBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (alphaAt(image, x, y) > 0) {
        bounds |= QRect(x, y, 1, 1);
      }
    }
  }
  return bounds;
}

TEST(IconsTest, EveryNamedSymbolHasADrawingThatLoadsAndFitsTheGrid) {
  for (std::string_view name : pelorin::symbolNames) {
    const auto symbol = Symbol::named(name);
    ASSERT_TRUE(symbol) << name;
    EXPECT_TRUE(QFile::exists(Icons::resourcePath(*symbol))) << name;
    EXPECT_TRUE(QSvgRenderer(Icons::resourcePath(*symbol)).isValid()) << name;
    const QImage image = Icons::image(*symbol, QSize(24, 24), Qt::white, 1.0);
    const QRect ink = inkBounds(image);
    // Drawn inside the grid's live area, with room to spare at the edges, and not a speck.
    EXPECT_TRUE(QRect(1, 1, 22, 22).contains(ink)) << name;
    EXPECT_GE(std::max(ink.width(), ink.height()), 12) << name;
  }
}

TEST(IconsTest, EveryDrawingIsANamedSymbol) {
  std::set<std::string> drawn;
  for (const QString& file : QDir(QStringLiteral(":/icons")).entryList(QDir::Files)) {
    drawn.insert(file.chopped(4).toStdString());
  }
  const std::set<std::string> named(pelorin::symbolNames.begin(), pelorin::symbolNames.end());
  EXPECT_EQ(drawn, named);
  EXPECT_FALSE(Symbol::named("gear"));
  EXPECT_FALSE(Symbol::named(""));
  EXPECT_EQ(Symbol::named("gearshape"), Symbol("gearshape"));
}

TEST(IconsTest, RenderedAtDevicePixelsSoStrokesStayCrisp) {
  // The plus is two 2-unit strokes centred on the grid's middle line: exactly 2 device pixels
  // wide at ratio 1, 4 at ratio 2, 6 at ratio 3, fully opaque with nothing smeared beside them.
  for (int ratio : {1, 2, 3}) {
    const QImage image = Icons::image(Symbol("plus"), QSize(24, 24), Qt::white, ratio);
    ASSERT_EQ(image.size(), QSize(24 * ratio, 24 * ratio));
    EXPECT_EQ(image.devicePixelRatio(), ratio);
    const int row = 8 * ratio;
    int opaque = 0;
    int partial = 0;
    for (int x = 0; x < image.width(); ++x) {
      const int alpha = alphaAt(image, x, row);
      opaque += alpha == 255;
      partial += alpha > 0 && alpha < 255;
    }
    EXPECT_EQ(opaque, 2 * ratio) << ratio;
    EXPECT_EQ(partial, 0) << ratio;
  }
  const QImage odd = Icons::image(Symbol("plus"), QSize(16, 16), Qt::white, 1.5);
  EXPECT_EQ(odd.size(), QSize(24, 24));
}

TEST(IconsTest, TintedInAnyColourWithWhiteMarksCutThrough) {
  const QColor red = pelorin::Palette::red();
  const QImage image = Icons::image(Symbol("checkmark.circle.fill"), QSize(24, 24), red, 4.0);
  // Ink: the disc, in the tint.
  const QRgb disc = image.pixel(12 * 4, 5 * 4);
  EXPECT_EQ(qAlpha(disc), 255);
  EXPECT_EQ(QColor(disc).rgb(), red.rgb());
  // The check inside the disc is cut out.
  EXPECT_EQ(alphaAt(image, qRound(10.8 * 4), qRound(15.3 * 4)), 0);
  // Outside the disc nothing is painted.
  EXPECT_EQ(alphaAt(image, 1, 1), 0);
  // Every painted pixel carries the tint's colour; translucent tints paint translucently.
  const QColor secondary = pelorin::Palette::secondary();
  const QImage faint = Icons::image(Symbol("checkmark.circle.fill"), QSize(24, 24), secondary, 1);
  EXPECT_NEAR(alphaAt(faint, 12, 5), secondary.alpha(), 1);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
      if (pixel.alpha() > 64) {
        ASSERT_NEAR(pixel.red(), red.red(), 4);
        ASSERT_NEAR(pixel.green(), red.green(), 4);
        ASSERT_NEAR(pixel.blue(), red.blue(), 4);
      }
    }
  }
}

TEST(IconsTest, IconsServeEveryRatioAndDimWhenDisabled) {
  const QIcon icon = Icons::icon(Symbol("plus"), Qt::white);
  EXPECT_FALSE(icon.isNull());
  for (qreal ratio : {1.0, 1.25, 2.0}) {
    const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
    EXPECT_EQ(pixmap.size(), QSize(qRound(16 * ratio), qRound(16 * ratio))) << ratio;
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);
  }
  const QImage normal = icon.pixmap(QSize(24, 24), 1.0).toImage();
  const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
  // A point on the plus' stroke: full ink, a third of it when disabled.
  EXPECT_EQ(alphaAt(normal, 12, 8), 255);
  EXPECT_NEAR(alphaAt(disabled, 12, 8), 89, 2);
}

TEST(IconsTest, PaintsOnWholeDevicePixels) {
  QImage canvas(QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(2);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.translate(0.3, 0.2);
    Icons::paint(painter, QRectF(4.1, 3.9, 24, 24), Symbol("plus"), Qt::white);
  }
  // The plus' vertical stroke lands on exactly four whole device columns.
  int opaque = 0;
  int partial = 0;
  for (int x = 0; x < canvas.width(); ++x) {
    const int alpha = alphaAt(canvas, x, 20 * 2);
    opaque += alpha == 255;
    partial += alpha > 0 && alpha < 255;
  }
  EXPECT_EQ(opaque, 4);
  EXPECT_EQ(partial, 0);
}

TEST(IconsTest, DrawnAgainAfterTheCacheLetsGo) {
  const auto painted = [](const QColor& tint) {
    QImage canvas(QSize(24, 24), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    Icons::paint(painter, QRectF(0, 0, 24, 24), Symbol("flag.fill"), tint);
    painter.end();
    return canvas;
  };
  const QImage first = painted(Qt::white);
  ASSERT_FALSE(inkBounds(first).isEmpty());
  // Same name and size, another tint: a drawing of its own.
  EXPECT_NE(painted(Qt::red), first);
  QPixmapCache::clear();
  EXPECT_EQ(painted(Qt::white), first);
}

} // namespace
