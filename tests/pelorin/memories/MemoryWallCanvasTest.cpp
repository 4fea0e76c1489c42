// A memory's wall on screen with real input: the title block's lines and what an empty byline,
// caption or memory leaves out, a long byline cut with its whole text as tooltip, clicks on
// cells, gaps and a capped row's empty part, the context menu, assistive technology, scrolling
// back to a photo's row, a picture of a three-row wall at two device-pixel ratios, and, against
// the stand-in, pictures only for the rows in view and a screen around them.
#include "fixtures/Await.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/memories/MemoryWallCanvas.hpp"
#include "pelorin/widgets/MemoryPhotoCount.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace {

using pelorin::MemoryContents;
using pelorin::MemoryWallCanvas;
using accounttest::numbered;
using support::waitUntil;

// A photo record of `width` × `height` on the service host.
std::string photo(const std::string& id, int width = 3, int height = 2) {
  return R"({"id":")" + id + R"(","url":"/api/files/)" + id + R"(.jpg","width":)" +
         std::to_string(width) + R"(,"height":)" + std::to_string(height) + "}";
}

std::vector<std::string> photos(int count, int width = 3, int height = 2) {
  std::vector<std::string> made;
  for (int i = 0; i < count; ++i) {
    made.push_back(photo(numbered("p", i), width, height));
  }
  return made;
}

class MemoryWallCanvasTest : public accounttest::AccountServiceTest {
public:
  pelorin::ServiceHosts hosts() { return pelorin::ServiceHosts::of(settings()); }

  // A memory's contents as read from a reply with the card keys `keys` and `records`.
  MemoryContents contents(const std::vector<std::string>& records,
                          const std::string& keys = R"("title":"春日")") {
    std::string list;
    for (const auto& record : records) {
      list += (list.empty() ? "" : ",") + record;
    }
    const std::string reply =
        R"({"id":"m1","visibility":"SHARED",)" + keys + R"(,"photos":[)" + list + "]}";
    const auto card = pelorin::FeedCard::fromMemoryData(QByteArray::fromStdString(reply), hosts());
    EXPECT_TRUE(card) << reply;
    return MemoryContents::read(QByteArray::fromStdString(reply), *card, hosts());
  }

  // A wall `size` large, shown; `canDevelop` holds the ids it offers to develop.
  std::unique_ptr<MemoryWallCanvas> open(MemoryContents shown, QSize size = {960, 700},
                                         std::set<std::string> canDevelop = {}) {
    auto wall = std::make_unique<MemoryWallCanvas>(
        account(), previews_, std::move(shown),
        [canDevelop](const std::string& id) { return canDevelop.contains(id); });
    wall->resize(size);
    wall->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(wall.get()));
    return wall;
  }

  pelorin::FeedPreviews previews_;
};

TEST_F(MemoryWallCanvasTest, TheTitleBlockShowsTitleBylineCountAndCaption) {
  auto wall = open(contents(photos(3), R"("title":"春日","mainCity":"杭州","description":)"
                                       R"("一次远行。<b>不是</b>标记")"));
  EXPECT_EQ(wall->titleLabel()->text(), "春日");
  EXPECT_EQ(wall->titleLabel()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(wall->titleLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(wall->bylineLabel()->isVisible());
  EXPECT_EQ(wall->bylineLabel()->text(), "杭州");
  EXPECT_EQ(wall->photoCount()->label()->text(), "3 张照片");
  ASSERT_NE(wall->photoCount()->badge(), nullptr);
  EXPECT_EQ(wall->photoCount()->badge()->accessibleName(), "共享");
  EXPECT_FALSE(wall->missingLabel()->isVisible());
  EXPECT_EQ(wall->captionLabel()->text(), "一次远行。<b>不是</b>标记");
  EXPECT_EQ(wall->captionLabel()->textFormat(), Qt::PlainText);
  EXPECT_FALSE(wall->placeholder()->isVisible());
  // The title 20 below the top, the rows 12 + 4 below the block, 20 from the left.
  EXPECT_EQ(wall->titleLabel()->mapTo(wall->viewport(), QPoint(0, 0)), QPoint(20, 20));
  EXPECT_EQ(wall->cellRect(0).topLeft(),
            QPointF(20, wall->titleBlock()->height() + 4));
  const QRect byline = wall->bylineLabel()->geometry();
  const QRect count = wall->photoCount()->geometry();
  EXPECT_EQ(count.left(), byline.right() + 1 + 12);
  EXPECT_EQ(count.center().y(), byline.center().y());
}

TEST_F(MemoryWallCanvasTest, AnEmptyBylineOrCaptionLeavesNoLine) {
  auto full = open(contents(photos(1), R"("title":"春日","mainCity":"杭州","description":"说明")"));
  auto bare = open(contents(photos(1), R"("title":"春日","description":"")"));
  EXPECT_FALSE(bare->bylineLabel()->isVisible());
  EXPECT_FALSE(bare->captionLabel()->isVisible());
  // The count begins the metadata line; the block ends 12 below it.
  EXPECT_EQ(bare->photoCount()->x(), 0);
  const QWidget* line = bare->photoCount()->parentWidget();
  EXPECT_EQ(bare->titleBlock()->height(), line->geometry().bottom() + 1 + 12);
  EXPECT_EQ(bare->titleBlock()->height(),
            full->titleBlock()->height() - full->captionLabel()->height() - 8);
}

TEST_F(MemoryWallCanvasTest, ALongBylineStaysOnOneLineWithTheWholeAsTooltip) {
  const std::string place(60, 'x');
  const std::string city = "很长的地名" + place + "<i>市</i>";
  auto wall = open(contents(photos(2), R"("title":"春日","mainCity":")" + city + "\""),
                   QSize(400, 600));
  const QLabel* byline = wall->bylineLabel();
  EXPECT_TRUE(byline->text().endsWith(QStringLiteral("…")));
  EXPECT_EQ(byline->height(), byline->fontMetrics().height());
  EXPECT_LE(wall->photoCount()->geometry().right(), 400 - 40);
  EXPECT_EQ(byline->toolTip(), Qt::convertFromPlainText(QString::fromStdString(city)));
}

TEST_F(MemoryWallCanvasTest, UnusableEntriesAreCountedAndNothingIsAPlaceholder) {
  auto unusable = open(contents({R"({"id":"a"})", R"({"id":"b"})", R"({"id":"c"})"}));
  EXPECT_TRUE(unusable->contents().photos.empty());
  EXPECT_EQ(unusable->missingLabel()->text(), "3 张不可用");
  EXPECT_TRUE(unusable->missingLabel()->isVisible());
  EXPECT_EQ(unusable->photoCount()->label()->text(), "0 张照片");
  EXPECT_FALSE(unusable->placeholder()->isVisible());
  EXPECT_TRUE(unusable->rows().empty());

  auto empty = open(contents({}));
  EXPECT_TRUE(empty->placeholder()->isVisible());
  EXPECT_FALSE(empty->missingLabel()->isVisible());
  const auto labels = empty->placeholder()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](const QLabel* label) { return label->text() == "暂无照片"; }));
}

TEST_F(MemoryWallCanvasTest, ClicksOpenTheCellUnderThemAndNothingElse) {
  // 960 wide lays out 920: rows of three 1.5 photos 202.667 tall, the last row capped at 270.
  auto wall = open(contents(photos(7)), QSize(960, 1000));
  ASSERT_EQ(wall->rows().size(), 3u);
  QSignalSpy opened(wall.get(), &MemoryWallCanvas::openPhoto);
  for (const int index : {0, 4, 6}) {
    support::click(wall->viewport(), wall->cellRect(index).center().toPoint());
  }
  // Between two cells, between two rows, and beside the capped last row.
  const QRectF first = wall->cellRect(0);
  support::click(wall->viewport(), QPoint(int(first.right()) + 2, int(first.center().y())));
  support::click(wall->viewport(), QPoint(int(first.center().x()), int(first.bottom()) + 2));
  const QRectF last = wall->cellRect(6);
  EXPECT_NEAR(last.height(), 270, 1e-9);
  EXPECT_NEAR(last.width(), 405, 1e-9);
  support::click(wall->viewport(), QPoint(int(last.right()) + 100, int(last.center().y())));
  ASSERT_EQ(opened.count(), 3);
  EXPECT_EQ(opened[0][0].toInt(), 0);
  EXPECT_EQ(opened[1][0].toInt(), 4);
  EXPECT_EQ(opened[2][0].toInt(), 6);
}

TEST_F(MemoryWallCanvasTest, TheContextMenuOffersDevelopingOnlyWhereItCan) {
  auto wall = open(contents(photos(3)), QSize(960, 700), {"p1"});
  QSignalSpy opened(wall.get(), &MemoryWallCanvas::openPhoto);
  QSignalSpy developed(wall.get(), &MemoryWallCanvas::develop);
  std::unique_ptr<QMenu> plain(wall->contextMenu(0));
  ASSERT_EQ(plain->actions().size(), 1);
  EXPECT_EQ(plain->actions()[0]->text(), "查看照片");
  plain->actions()[0]->trigger();
  std::unique_ptr<QMenu> local(wall->contextMenu(1));
  ASSERT_EQ(local->actions().size(), 2);
  EXPECT_EQ(local->actions()[0]->text(), "查看照片");
  EXPECT_EQ(local->actions()[1]->text(), "本机显影");
  local->actions()[1]->trigger();
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened[0][0].toInt(), 0);
  ASSERT_EQ(developed.count(), 1);
  EXPECT_EQ(developed[0][0].toString(), "p1");
}

TEST_F(MemoryWallCanvasTest, AssistiveTechnologySeesTheCellsInViewByPlace) {
  auto wall = open(contents(photos(60)), QSize(960, 500));
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(wall.get());
  ASSERT_NE(list, nullptr);
  const auto [first, end] = wall->visibleCells();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end % 3, 0);
  std::vector<QString> names;
  for (int i = 0; i < list->childCount(); ++i) {
    if (list->child(i)->role() == QAccessible::Button) {
      names.push_back(list->child(i)->text(QAccessible::Name));
    }
  }
  ASSERT_EQ(names.size(), std::size_t(end - first));
  EXPECT_EQ(names.front(), "第 1 张");
  EXPECT_EQ(names.back(), QStringLiteral("第 %1 张").arg(end));
  QSignalSpy opened(wall.get(), &MemoryWallCanvas::openPhoto);
  QAccessibleInterface* third = list->child(list->childCount() - (end - first) + 2);
  ASSERT_NE(third->actionInterface(), nullptr);
  third->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened[0][0].toInt(), 2);
}

TEST_F(MemoryWallCanvasTest, APendingScrollShowsItsRowByTheLeastDistanceAndClears) {
  auto wall = open(contents(photos(30)), QSize(960, 400));
  QScrollBar* bar = wall->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  // Row 3 holds photos 9 to 11; it comes in at the bottom edge.
  wall->setPendingScroll(10);
  EXPECT_FALSE(wall->pendingScroll());
  QRectF row = wall->rowRect(3);
  EXPECT_GE(row.top(), 0);
  EXPECT_NEAR(row.bottom(), 400, 1.0);
  EXPECT_LE(row.bottom(), 400);
  // Already in view: nothing moves.
  const int at = bar->value();
  wall->setPendingScroll(9);
  EXPECT_EQ(bar->value(), at);
  // Back up to the first row: it comes in at the top edge.
  wall->setPendingScroll(1);
  EXPECT_NEAR(wall->rowRect(0).top(), 0, 1.0);
  EXPECT_GE(wall->rowRect(0).top(), 0);
  // A photo the wall does not hold keeps its request and moves nothing.
  const int before = bar->value();
  wall->setPendingScroll(30);
  EXPECT_EQ(wall->pendingScroll(), 30);
  EXPECT_EQ(bar->value(), before);
}

// The colour at a logical point of the picture.
QColor colourAt(const QImage& picture, QPointF point) {
  const qreal ratio = picture.devicePixelRatio();
  return picture.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

TEST_F(MemoryWallCanvasTest, AThreeRowWallPaintsItsRowsGapsAndCappedLastRow) {
  auto wall = open(contents(photos(7)), QSize(960, 1000));
  const QColor canvas = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
  const QColor ground = QColor::fromRgbF(0.07f, 0.07f, 0.07f);
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
  };
  for (const qreal ratio : {1.0, 2.0}) {
    QImage picture(wall->viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::red);
    wall->viewport()->render(&picture);
    for (int row = 0; row < 3; ++row) {
      const QRectF frame = wall->rowRect(row);
      // Each row's height, its top corner inside, and 4 points of canvas below it.
      EXPECT_NEAR(frame.height(), row < 2 ? 202.667 : 270, 1e-3);
      EXPECT_TRUE(near(colourAt(picture, frame.topLeft() + QPointF(1.5, 1.5)), ground))
          << ratio << " row " << row;
      EXPECT_TRUE(near(colourAt(picture, frame.bottomLeft() + QPointF(1.5, 2)), canvas))
          << ratio << " row " << row;
      EXPECT_TRUE(near(colourAt(picture, frame.bottomLeft() + QPointF(1.5, -1.5)), ground))
          << ratio << " row " << row;
    }
    // Cells of a row 4 apart.
    const QRectF first = wall->cellRect(0);
    EXPECT_NEAR(wall->cellRect(1).left() - first.right(), 4, 1e-9);
    EXPECT_TRUE(near(colourAt(picture, QPointF(first.right() + 2, first.center().y())), canvas));
    // The capped last row stands left and leaves the rest of the width empty.
    const QRectF last = wall->rowRect(2);
    EXPECT_EQ(last.left(), 20);
    EXPECT_TRUE(near(colourAt(picture, QPointF(last.right() + 20, last.center().y())), canvas));
    EXPECT_TRUE(near(colourAt(picture, QPointF(10, last.center().y())), canvas));
  }
}

TEST_F(MemoryWallCanvasTest, OnlyCellsNearTheViewHoldPicturesOrLoads) {
  signedIn();
  std::vector<std::string> ids;
  for (int i = 0; i < 90; ++i) {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(static_cast<std::size_t>(i % 4), 48, 32, 1);
    ids.push_back(standin::seedPhoto(standin().store(), anna_.id, seed).photoId);
  }
  standin::MemoryRecord record;
  record.id = "wall";
  record.userId = anna_.id;
  record.title = "长墙";
  record.photoIds = ids;
  standin::seedMemory(standin().store(), record);
  pelorin::Feed feed;
  feed.mode = pelorin::Feed::Mode::cloud;
  feed = fixtures::await(feed.load(account()));
  ASSERT_EQ(feed.cards.size(), 1u);
  const auto access = pelorin::MemoryAccess::forSignedIn(account());
  MemoryContents shown = fixtures::await(access.contents(feed.cards[0]));
  ASSERT_EQ(shown.photos.size(), 90u);
  const std::vector<pelorin::FeedPhoto> photosShown = shown.photos;

  auto wall = open(std::move(shown), QSize(960, 500));
  const auto everyKeptCellLoaded = [&] {
    const auto kept = wall->cells().kept();
    return waitUntil([&] {
      for (int i = kept.first; i < kept.end; ++i) {
        if (!wall->cells().controller(i) || !wall->cells().controller(i)->bitmap()) {
          return false;
        }
      }
      return true;
    });
  };
  const auto fetched = [&](int index) {
    const auto path = photosShown[static_cast<std::size_t>(index)].preview().apiPath();
    EXPECT_TRUE(path);
    for (const auto& entry : journal()) {
      if (path && entry.target.starts_with(path->toStdString())) {
        return true;
      }
    }
    return false;
  };
  // At the top: the rows in view and a screen (about two rows and a half) below them.
  ASSERT_TRUE(everyKeptCellLoaded());
  const auto top = wall->cells().kept();
  EXPECT_EQ(top.first, 0);
  EXPECT_GE(top.end, wall->visibleCells().second);
  EXPECT_LE(top.end, wall->visibleCells().second + 3 * 3);
  for (int i = top.end; i < 90; ++i) {
    EXPECT_EQ(wall->cells().controller(i), nullptr) << i;
    EXPECT_FALSE(fetched(i)) << i;
  }
  // In the middle: the top rows let their pictures go, the far rows below were never asked.
  wall->verticalScrollBar()->setValue(wall->verticalScrollBar()->maximum() / 2);
  ASSERT_TRUE(everyKeptCellLoaded());
  const auto middle = wall->cells().kept();
  EXPECT_GT(middle.first, 0);
  EXPECT_LT(middle.end, 90);
  for (int i = 0; i < 90; ++i) {
    EXPECT_EQ(wall->cells().controller(i) != nullptr, middle.contains(i)) << i;
    if (i >= middle.end) {
      EXPECT_FALSE(fetched(i)) << i;
    }
  }
}

} // namespace
