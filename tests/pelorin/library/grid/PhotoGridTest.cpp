// The photo grid on a real workspace and catalog: layout, thumbnails, badges and captions by
// their pixels, accessibility.

#include "pelorin/library/grid/PhotoGrid.hpp"

#include "GridHarness.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/library/grid/PhotoCell.hpp"

#include <QAccessible>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using namespace gridharness;
using namespace std::chrono_literals;
using pelorin::PhotoGrid;

TEST(PhotoGridTest, ColumnsFollowTheCellSize) {
  Harness desk(40);
  GridView view(desk);
  ASSERT_TRUE(view.window.open());
  const int width = view.grid->viewport()->width();
  for (const double size : {176.0, 300.0}) {
    SCOPED_TRACE(size);
    desk.workspace->setSize(size);
    QCoreApplication::processEvents();
    const int columns = static_cast<int>((width - 40 + 8) / (size + 8));
    EXPECT_EQ(view.grid->layout().columns, columns);
    EXPECT_GE(view.grid->layout().cellWidth, size);
    // The first cell of the second row sits under the first one.
    EXPECT_EQ(view.grid->cellRect(static_cast<std::size_t>(columns)).left(), 20);
  }
}

// The remembered photo focused at start, or any focus set before the grid has its size, is
// scrolled into view once the grid is laid out, as every other change of focus is.
TEST(PhotoGridTest, AFocusSetBeforeTheGridIsLaidOutIsScrolledIntoView) {
  Harness desk(300);
  harness::click(*desk.workspace, 250);
  QCoreApplication::processEvents();
  GridView view(desk);
  ASSERT_TRUE(view.window.open());
  const QRectF shown(view.grid->viewport()->rect());
  EXPECT_GT(view.grid->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(shown.contains(view.grid->cellRect(250)));

  // Hidden while the focus moves (another page showing): revealed when shown again.
  view.grid->hide();
  harness::click(*desk.workspace, 3);
  QCoreApplication::processEvents();
  view.grid->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown.contains(view.grid->cellRect(3)));
}

TEST(PhotoGridTest, AThumbnailInMemoryIsInTheFirstFrameAndLoadsFillTheRest) {
  Harness desk(6, 6);
  const QImage green = [] {
    QImage image(144, 100, QImage::Format_RGB32);
    image.fill(QColor(0, 220, 0));
    return image;
  }();
  desk.memory.insert(green, pelorin::ImageKey(desk.at(0)), pelorin::imageCost(green));
  GridView view(desk);
  const QImage first = view.paint();
  const QRectF thumbnail = view.grid->layout().thumbnail(0);
  EXPECT_TRUE(near(pixel(first, thumbnail.center()), QColor(0, 220, 0)));
  Harness::settle(view.grid->thumbnails());
  const QImage loaded = view.paint();
  for (std::size_t position = 1; position < 6; ++position) {
    EXPECT_TRUE(near(pixel(loaded, view.grid->layout().thumbnail(position).center()),
                     desk.colourAt(position)))
        << position;
  }
}

TEST(PhotoGridTest, TheOldImageStaysUntilTheNewRecipesThumbnailArrives) {
  Harness desk(1, 1);
  GridView view(desk);
  view.paint();
  Harness::settle(view.grid->thumbnails());
  const QPointF centre = view.grid->layout().thumbnail(0).center();
  const QColor before = pixel(view.paint(), centre);
  ASSERT_TRUE(near(before, desk.colourAt(0)));

  desk.change(0, [](ostrel::Photo& photo) { photo.recipe.exposure = -3; });
  QCoreApplication::processEvents();
  // The edited photo waits 0.18 s before asking; meanwhile the old image is drawn.
  EXPECT_TRUE(near(pixel(view.paint(), centre), before));
  EXPECT_EQ(view.grid->thumbnails().loading(), 0);
  desk.h.clock->advance(170ms);
  EXPECT_EQ(view.grid->thumbnails().loading(), 0);
  desk.h.clock->advance(10ms);
  EXPECT_EQ(view.grid->thumbnails().loading(), 1);
  // While it loads the cell never goes blank: the old image, or the new (darker, still red) one
  // once the worker has put it into memory, which may be quicker than this paint. The
  // placeholder is neutral grey.
  const QColor during = pixel(view.paint(), centre);
  EXPECT_TRUE(near(during, before) ||
              (during.value() < before.value() / 2 && during.red() > during.green() + 4));
  Harness::settle(view.grid->thumbnails());
  const QColor after = pixel(view.paint(), centre);
  EXPECT_LT(after.value(), before.value() / 2);
}

TEST(PhotoGridTest, AListThatShrankIsDrawnAsItIsBeforeTheWorkspaceAnnouncesIt) {
  Harness desk(300);
  GridView view(desk);
  ASSERT_TRUE(view.window.open());
  QScrollBar* bar = view.grid->verticalScrollBar();
  bar->setValue(bar->maximum());
  ASSERT_GT(bar->maximum(), 0);
  // The workspace takes a list of ten photos and shows them, as after a removal; the grid hears
  // of it only on a later turn of the event loop. A paint in between (a closing sheet uncovers
  // the grid) draws the ten cells.
  const std::vector<ostrel::Photo> kept(desk.workspace->photos().begin(),
                                        desk.workspace->photos().begin() + 10);
  ostrel::Selection selection = desk.workspace->selection();
  selection.rebuild(kept, std::nullopt);
  desk.workspace->setPhotos(kept);
  desk.workspace->setSelection(selection);
  const QImage picture = view.paint();
  EXPECT_EQ(view.grid->layout().count, 10u);
  EXPECT_EQ(bar->maximum(), 0);
  EXPECT_EQ(view.grid->visibleRange(), (std::pair<std::size_t, std::size_t>(0, 10)));
  EXPECT_NE(pixel(picture, view.grid->layout().thumbnail(9).center()),
            pixel(picture, view.grid->layout().thumbnail(10).center()));
}

TEST(PhotoGridTest, WhileTheSizeMovesPixmapsStretchAndAreScaledOnceItRests) {
  Harness desk(1, 1);
  GridView view(desk);
  view.paint();
  Harness::settle(view.grid->thumbnails());
  view.paint();
  const pelorin::Thumbnail* thumbnail = view.grid->thumbnails().find(desk.at(0).id);
  ASSERT_NE(thumbnail, nullptr);
  const QSize first = thumbnail->scaled.size();
  EXPECT_EQ(first.width(), static_cast<int>(std::lround(view.grid->layout().cellWidth)));
  desk.workspace->setSize(300);
  QCoreApplication::processEvents();
  view.paint();
  EXPECT_EQ(thumbnail->scaled.size(), first); // stretched, not scaled anew
  EXPECT_TRUE(
      near(pixel(view.paint(), view.grid->layout().thumbnail(0).center()), desk.colourAt(0)));
  desk.h.clock->advance(150ms);
  view.paint();
  EXPECT_EQ(thumbnail->scaled.width(),
            static_cast<int>(std::lround(view.grid->layout().cellWidth)));
}

TEST(PhotoGridTest, BadgesCaptionAndBorderByPixels) {
  Harness desk(4, 3);
  desk.change(0, [](ostrel::Photo& photo) {
    photo.rating = 5;
    photo.flag = 1;
    photo.color = "Red";
  });
  desk.change(1, [](ostrel::Photo& photo) { photo.recipe.exposure = 0.3; });
  ostrel::Selection selection = desk.workspace->selection();
  selection.select(0, false, false);
  desk.workspace->setSelection(selection);
  GridView view(desk);
  view.paint();
  desk.h.clock->advance(200ms);
  Harness::settle(view.grid->thumbnails());
  const QImage image = view.paint();
  const auto& layout = view.grid->layout();

  // Border: the accent on the selected cell's edge, a faint line on the others.
  const QRectF selected = layout.thumbnail(0);
  EXPECT_TRUE(near(pixel(image, {selected.center().x(), selected.top() + 0.5}),
                   pelorin::Palette::accent(), 40));
  const QRectF plain = layout.thumbnail(2);
  EXPECT_LT(pixel(image, {plain.center().x(), plain.top() + 0.5}).value(), 60);

  // Caption of the first cell: the red dot after the flag, stars at the right end in primary.
  const QRectF cell = layout.cell(0);
  const qreal captionMiddle = cell.bottom() - pelorin::PhotoCell::captionHeight() / 2;
  bool redDot = false;
  for (int x = static_cast<int>(cell.left()); x < cell.left() + 40; ++x) {
    const QColor colour = image.pixelColor(x, static_cast<int>(captionMiddle));
    redDot = redDot || (colour.red() > 180 && colour.green() < 110);
  }
  EXPECT_TRUE(redDot);
  int starInk = 0;
  for (int x = static_cast<int>(cell.right() - 60); x < cell.right(); ++x) {
    starInk += image.pixelColor(x, static_cast<int>(captionMiddle)).value() > 150 ? 1 : 0;
  }
  EXPECT_GT(starInk, 5);

  // The edited photo has a dark badge with a light symbol in its top-left corner; the plain
  // one has none (its own colour reaches the corner).
  auto badgeDark = [&](std::size_t position) {
    const QRectF rect = layout.thumbnail(position);
    return pixel(image, rect.topLeft() + QPointF(7, 7)).value() <
           pixel(image, rect.center()).value() / 2;
  };
  EXPECT_TRUE(badgeDark(1));
  EXPECT_FALSE(badgeDark(2));

  // No original: the placeholder and the orange offline badge.
  EXPECT_TRUE(offlineBadge(image, layout.thumbnail(3)));
}

TEST(PhotoGridTest, TheOfflineBadgeFollowsTheVolume) {
  Harness desk(1, 1);
  GridView view(desk);
  view.paint();
  Harness::settle(view.grid->thumbnails());
  const QRectF rect = view.grid->layout().thumbnail(0);
  auto offline = [&] { return offlineBadge(view.paint(), rect); };
  EXPECT_FALSE(offline());
  const std::filesystem::path original = desk.at(0).path;
  const std::filesystem::path away = original.string() + ".away";
  std::filesystem::rename(original, away);
  EXPECT_FALSE(offline()); // nothing asks again before the mount notice
  Q_EMIT desk.volumes.changed();
  view.paint();
  Harness::settle(view.grid->thumbnails());
  EXPECT_TRUE(offline());
  // The thumbnail made before stays on screen from its file.
  EXPECT_TRUE(near(pixel(view.paint(), rect.center()), desk.colourAt(0)));
  std::filesystem::rename(away, original);
  Q_EMIT desk.volumes.changed();
  view.paint();
  Harness::settle(view.grid->thumbnails());
  EXPECT_FALSE(offline());
}

TEST(PhotoGridTest, LoadStateIsKeptOnlyAroundTheView) {
  Harness desk(2000);
  GridView view(desk);
  ASSERT_TRUE(view.window.open());
  view.paint();
  const auto [from, to] = view.grid->visibleRange();
  const std::size_t inView = to - from;
  EXPECT_GT(inView, 0u);
  EXPECT_LE(view.grid->thumbnails().size(), 3 * inView + 3 * 5);
  view.grid->verticalScrollBar()->setValue(view.grid->verticalScrollBar()->maximum());
  view.paint();
  EXPECT_EQ(view.grid->thumbnails().find(desk.at(0).id), nullptr);
  EXPECT_NE(view.grid->thumbnails().find(desk.at(1999).id), nullptr);
  Harness::settle(view.grid->thumbnails());
}

TEST(PhotoGridTest, ACaptionFadesToNewMarksOverAnEighthOfASecond) {
  using namespace std::chrono_literals;
  Harness desk(3);
  GridView view(desk);
  ASSERT_TRUE(view.window.open());
  view.paint();
  const auto fadeOf = [&] { return view.grid->thumbnails().find(desk.at(1).id)->fade; };
  const QRect caption = [&] {
    const QRectF cell = view.grid->cellRect(1);
    const qreal height = pelorin::PhotoCell::captionHeight();
    return QRectF(cell.left(), cell.bottom() - height, cell.width(), height).toAlignedRect();
  }();
  const QImage before = view.paint().copy(caption);

  desk.change(1, [](ostrel::Photo& photo) { photo.rating = 5; });
  const QImage start = view.paint().copy(caption);
  ASSERT_TRUE(fadeOf().has_value());
  EXPECT_EQ(fadeOf()->from.rating, 0);
  EXPECT_EQ(start, before); // the fade starts from the marks drawn before
  desk.h.clock->advance(60ms);
  const QImage middle = view.paint().copy(caption);
  EXPECT_NE(middle, before);
  desk.h.clock->advance(60ms);
  const QImage end = view.paint().copy(caption);
  EXPECT_FALSE(fadeOf().has_value());
  EXPECT_NE(end, middle);
  // Another cell's marks, under reduced motion: drawn at once, no fade.
  pelorin::ReduceMotion::setEnabled(true);
  desk.change(2, [](ostrel::Photo& photo) { photo.flag = 1; });
  view.paint();
  EXPECT_FALSE(view.grid->thumbnails().find(desk.at(2).id)->fade.has_value());
  pelorin::ReduceMotion::setEnabled(false);
}

TEST(PhotoGridTest, AccessibilitySeesTheCellsInView) {
  Harness desk(3);
  desk.change(1, [](ostrel::Photo& photo) { photo.rating = 4; });
  GridView view(desk);
  ASSERT_TRUE(view.window.open());
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view.grid);
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->childCount(), 3);
  QAccessibleInterface* cell = grid->child(1);
  ASSERT_NE(cell, nullptr);
  const QString file = pelorin::PhotoCell::fileName(desk.at(1));
  EXPECT_EQ(cell->text(QAccessible::Name), file + QStringLiteral("，4 星"));
  EXPECT_FALSE(cell->state().selected);
  EXPECT_EQ(grid->indexOfChild(cell), 1);
  cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(desk.selectedPositions(), std::vector<std::size_t>{1});
  EXPECT_TRUE(cell->state().selected);
}

TEST(PhotoGridTest, TooltipIsThePathAndKeywords) {
  ostrel::Photo photo;
  photo.path = "/photos/<b>trip</b>/IMG_1.jpg";
  photo.keywords = {"sea", "dusk"};
  EXPECT_EQ(pelorin::PhotoCell::tooltip(photo),
            QStringLiteral("/photos/<b>trip</b>/IMG_1.jpg · sea · dusk"));
}

} // namespace
