// The remote picture views against the stand-in, on the offscreen platform: the single-picture
// view (fill and fit, placeholders, retry, hiding) and the painted cells of walls (controllers
// only within range, bitmaps kept on screen whatever the cache lets go).
#include "RemoteImageHarness.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

using pelorin::RemoteImage;
using pelorin::RemoteImageCells;
using pelorin::WebImageView;
using remoteimagetest::RemoteImageFixture;

class WebImageViewTest : public RemoteImageFixture {
protected:
  std::unique_ptr<WebImageView> view(RemoteImage::Setup setup, bool fill, QSize size) {
    auto made = std::make_unique<WebImageView>(account(), previews_);
    // The application's dark palette, on which the tertiary ink shows.
    made->setPalette(pelorin::Palette::application());
    made->resize(size);
    made->set(std::move(setup), fill);
    made->show();
    return made;
  }
};

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
         std::abs(a.blue() - b.blue()) < 12;
}

TEST_F(WebImageViewTest, APictureFillsItsFrameOrFitsIntoIt) {
  const auto picture = onImageHost("wide.jpg");
  auto filled = view({picture, std::nullopt, false}, true, QSize(200, 200));
  auto fitted = view({picture, std::nullopt, false}, false, QSize(200, 200));
  ASSERT_TRUE(settled(filled->image()));
  ASSERT_TRUE(settled(fitted->image()));
  const QImage fill = filled->grab().toImage();
  const QImage fit = fitted->grab().toImage();
  const QColor background = fitted->palette().color(QPalette::Window);
  // A 2:1 picture in a square: filling, it covers the top band; fitting, that band stays empty
  // and the picture sits in the middle, the same there as the filled one's centre column.
  EXPECT_FALSE(near(fill.pixelColor(100, 10), background));
  EXPECT_TRUE(near(fit.pixelColor(100, 10), background));
  EXPECT_FALSE(near(fit.pixelColor(100, 100), background));
  EXPECT_FALSE(near(fit.pixelColor(100, 190), fill.pixelColor(100, 190)));
}

TEST_F(WebImageViewTest, PlaceholdersBeforeThePicture) {
  auto small = view({std::nullopt, std::nullopt, false}, false, QSize(120, 120));
  auto large = view({std::nullopt, std::nullopt, true}, false, QSize(120, 120));
  // The small view's symbol in the tertiary ink at the centre; the large view's spinner.
  const QImage drawn = small->grab().toImage();
  bool inked = false;
  for (int y = 50; y < 70; ++y) {
    for (int x = 50; x < 70; ++x) {
      inked = inked || !near(drawn.pixelColor(x, y), small->palette().color(QPalette::Window));
    }
  }
  EXPECT_TRUE(inked);
  EXPECT_FALSE(small->spinner()->isVisible());
  EXPECT_TRUE(large->spinner()->isVisible());
  EXPECT_FALSE(large->retryButton()->isVisible());
}

TEST_F(WebImageViewTest, TheRetryButtonLoadsAgain) {
  hostile("path=/test/wide.jpg status=404");
  auto shown = view({onImageHost("wide.jpg"), std::nullopt, true}, false, QSize(300, 200));
  ASSERT_TRUE(settled(shown->image()));
  QPushButton* retry = shown->retryButton();
  ASSERT_TRUE(retry->isVisible());
  EXPECT_EQ(retry->text(), QStringLiteral("重新载入照片"));
  EXPECT_EQ(retry->focusPolicy(), Qt::TabFocus);
  EXPECT_FALSE(shown->spinner()->isVisible());

  QTest::mouseClick(retry, Qt::LeftButton);
  EXPECT_FALSE(retry->isVisible());
  EXPECT_TRUE(shown->spinner()->isVisible());
  ASSERT_TRUE(settled(shown->image()));
  EXPECT_TRUE(shown->image().bitmap());
  EXPECT_FALSE(shown->spinner()->isVisible());
  EXPECT_EQ(requestsFor("/test/wide.jpg").size(), 2u);
}

TEST_F(WebImageViewTest, HidingDropsTheBitmapAndShowingAgainTakesItFromTheCache) {
  auto shown = view({onImageHost("wide.jpg"), std::nullopt, false}, true, QSize(100, 100));
  ASSERT_TRUE(settled(shown->image()));
  shown->hide();
  EXPECT_FALSE(shown->image().bitmap());
  shown->show();
  EXPECT_TRUE(shown->image().bitmap());
  EXPECT_EQ(requestsFor("/test/wide.jpg").size(), 1u);
}

class RemoteImageCellsTest : public RemoteImageFixture {
protected:
  void prepareImages(support::StandinHarness& harness) override {
    for (int i = 0; i < 30; ++i) {
      hosted(harness, "cell/" + std::to_string(i) + ".jpg",
             standin::makeDemoPhoto(static_cast<std::size_t>(i), 64, 48, 1));
    }
  }

  std::vector<RemoteImageCells::Cell> cells() {
    std::vector<RemoteImageCells::Cell> made;
    for (int i = 0; i < 30; ++i) {
      made.push_back({{onImageHost("cell/" + std::to_string(i) + ".jpg"), std::nullopt, false},
                      true});
    }
    return made;
  }
};

TEST_F(RemoteImageCellsTest, OnlyCellsWithinRangeHoldAControllerOrAReply) {
  // Slow enough that no picture arrives while the test runs.
  hostile("path=/test/cell/* times=0 trickle=50");
  RemoteImageCells wall(account(), previews_);
  wall.setCells(cells());
  wall.setVisible({0, 5});
  EXPECT_EQ(wall.kept(), (RemoteImageCells::Range{0, 10}));
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(wall.controller(i) != nullptr, i < 10) << i;
  }
  // Six connections to the host: six requests under way, their bodies trickling.
  ASSERT_TRUE(support::waitUntil([&] {
    const auto entries = journal();
    return entries.size() == 6 && std::all_of(entries.begin(), entries.end(), [](const auto& e) {
             return e.bodyBytesSent > 0;
           });
  }));

  wall.setVisible({20, 25});
  EXPECT_EQ(wall.kept(), (RemoteImageCells::Range{15, 30}));
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(wall.controller(i) != nullptr, i >= 15) << i;
  }
  // The replies of the cells that left were aborted.
  ASSERT_TRUE(support::waitUntil([&] {
    const auto entries = journal();
    return std::count_if(entries.begin(), entries.end(), [](const auto& e) {
             return e.target.starts_with("/test/cell/") &&
                    std::stoi(e.target.substr(11)) < 15 &&
                    e.delivery != standin::BodyDelivery::Closed;
           }) == 0;
  }));

  // A caller's own band replaces the default.
  wall.setKept(RemoteImageCells::Range{3, 4});
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(wall.controller(i) != nullptr, i == 3) << i;
  }
}

TEST_F(RemoteImageCellsTest, ACellOnScreenKeepsItsPictureWhenTheCacheLetsItGo) {
  RemoteImageCells wall(account(), previews_);
  wall.setCells(cells());
  wall.setVisible({0, 2});
  ASSERT_TRUE(support::waitUntil([&] {
    return wall.controller(0)->bitmap() && wall.controller(1)->bitmap();
  }));
  // Pictures of other cells fill the page's cache past its limit.
  for (int i = 0; i < 60; ++i) {
    previews_.insert(QStringLiteral("https://elsewhere/%1").arg(i),
                     QImage(680, 453, QImage::Format_ARGB32_Premultiplied));
  }
  EXPECT_FALSE(previews_.find(QString::fromLatin1(onImageHost("cell/0.jpg").address())));

  QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    wall.paint(painter, 0, QRectF(0, 0, 40, 30), 1);
  }
  // The landscape's sky at the top, not a placeholder on black.
  const QColor sky = canvas.pixelColor(20, 2);
  EXPECT_GT(sky.blue(), 90);
  EXPECT_GT(sky.blue(), sky.red());
}

} // namespace
