// The canvas's picture preparation: pictures converted and scaled off the GUI thread, the latest
// ask winning, and a picture that comes prepared taking the place of older ones at once.

#include "pelorin/develop/PaintPreparation.hpp"

#include "support/EventLoopWait.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace {

using pelorin::PaintPreparation;

QImage filled(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(colour);
  return image;
}

using support::waitUntil;

TEST(PaintPreparationTest, PicturesArePreparedAtTheirSizeInTheScreensFormat) {
  PaintPreparation preparation;
  const QImage picture = filled(QSize(300, 200), Qt::darkCyan);
  preparation.prepare(picture, QSize(600, 400), 2);
  ASSERT_TRUE(waitUntil([&] { return preparation.ready().source == picture.cacheKey(); }));
  EXPECT_TRUE(preparation.ready().matches(picture, QSize(600, 400)));
  EXPECT_EQ(preparation.ready().image.format(), QImage::Format_RGB32);
  EXPECT_EQ(preparation.ready().image.size(), QSize(600, 400));
  EXPECT_EQ(preparation.ready().image.devicePixelRatio(), 2);
  EXPECT_EQ(preparation.ready().image.pixelColor(10, 10), QColor(Qt::darkCyan));
}

TEST(PaintPreparationTest, AnAdoptedPictureIsNeverReplacedByAnOlderOne) {
  PaintPreparation preparation;
  std::vector<qint64> readied;
  QObject::connect(&preparation, &PaintPreparation::prepared, &preparation,
                   [&] { readied.push_back(preparation.ready().source); });
  // A large picture whose preparation is likely still at work when the next one comes ready.
  const QImage older = filled(QSize(2000, 1500), Qt::red);
  preparation.prepare(older, QSize(2600, 1950), 1);
  const QImage newer = filled(QSize(300, 200), Qt::green);
  const QImage screen = pelorin::screenImage(newer, QSize(300, 200));
  preparation.adopt(newer, screen);
  // At once, without a turn of the event loop.
  EXPECT_TRUE(preparation.ready().matches(newer, QSize(300, 200)));
  EXPECT_EQ(preparation.ready().image.cacheKey(), screen.cacheKey());
  // Asking again for what was adopted does nothing; a later ask is prepared as usual.
  preparation.prepare(newer, QSize(300, 200), 1);
  const QImage latest = filled(QSize(30, 20), Qt::blue);
  preparation.prepare(latest, QSize(30, 20), 1);
  ASSERT_TRUE(waitUntil([&] { return preparation.ready().source == latest.cacheKey(); }));
  EXPECT_EQ(readied, std::vector{latest.cacheKey()});
}

} // namespace
