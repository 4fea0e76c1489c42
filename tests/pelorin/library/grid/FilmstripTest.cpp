// The filmstrip on a real workspace: compact tiles, a click per tile, centring on show.

#include "pelorin/library/grid/Filmstrip.hpp"

#include "GridHarness.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/library/grid/PhotoCell.hpp"

#include <QAccessible>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

namespace {

using namespace gridharness;
using pelorin::Filmstrip;
using Positions = std::vector<std::size_t>;

struct Strip {
  explicit Strip(Harness& desk, bool show = true) : window(QSize(800, 120)) {
    strip = new Filmstrip(*desk.workspace, desk.cache, desk.memory, &desk.volumes, &window);
    strip->setGeometry(0, 10, 800, Filmstrip::stripHeight);
    if (show) {
      EXPECT_TRUE(window.open());
    }
  }
  QPoint centre(std::size_t position) const { return strip->tileRect(position).center().toPoint(); }
  support::TestWindow window;
  Filmstrip* strip = nullptr;
};

void select(Harness& desk, std::size_t position) {
  ostrel::Selection selection = desk.workspace->selection();
  selection.select(static_cast<std::ptrdiff_t>(position), false, false);
  desk.workspace->setSelection(selection);
}

// The strip scrolls with the thin bar of the grid: no arrow buttons, 8 px tall.
TEST(FilmstripTest, TheScrollBarIsTheThinOne) {
  Harness desk(60);
  Strip view(desk);
  QScrollBar* bar = view.strip->horizontalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_LE(bar->height(), 8);
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.pageStep = bar->pageStep();
  option.rect = bar->rect();
  for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
    EXPECT_TRUE(
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());
  }
}

TEST(FilmstripTest, TilesAreClickTargetsWithoutABand) {
  Harness desk(30);
  Strip view(desk);
  QWidget* surface = view.strip->viewport();
  EXPECT_EQ(view.strip->tileRect(0).left(), 10);
  EXPECT_EQ(view.strip->tileRect(0).width(), 100);
  EXPECT_EQ(view.strip->tileRect(1).left(), 116);
  support::click(surface, view.centre(2));
  EXPECT_EQ(desk.selectedPositions(), Positions{2});
  support::click(surface, view.centre(4), Qt::ControlModifier);
  EXPECT_EQ(desk.selectedPositions(), (Positions{2, 4}));
  support::click(surface, view.centre(5), Qt::ShiftModifier);
  EXPECT_EQ(desk.selectedPositions(), (Positions{4, 5}));
  // A click in the gap between tiles and a drag across tiles change nothing.
  support::click(surface, QPoint(113, 40));
  support::press(surface, view.centre(0));
  support::move(surface, view.centre(3));
  support::release(surface, view.centre(3));
  EXPECT_EQ(desk.selectedPositions(), Positions{0});
  EXPECT_FALSE(desk.workspace->marqueeActive());
  // Nothing while a sheet is open.
  desk.workspace->setShowPreferences(true);
  support::click(surface, view.centre(1));
  EXPECT_EQ(desk.selectedPositions(), Positions{0});
}

TEST(FilmstripTest, TheFocusIsCentredOnShowThenFollowedMinimally) {
  Harness desk(40);
  select(desk, 20);
  Strip view(desk);
  const qreal middle = view.strip->viewport()->width() / 2.0;
  EXPECT_NEAR(view.strip->tileRect(20).center().x(), middle, 1);
  const int value = view.strip->horizontalScrollBar()->value();
  // A neighbour already in view: no scrolling.
  select(desk, 21);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.strip->horizontalScrollBar()->value(), value);
  // Far to the right: just enough to show it at the right edge.
  select(desk, 35);
  QCoreApplication::processEvents();
  EXPECT_NEAR(view.strip->tileRect(35).right(), view.strip->viewport()->width(), 1);
}

TEST(FilmstripTest, TheTileUnderThePointerIsHighlightedAndAccessible) {
  Harness desk(30);
  desk.change(3, [](ostrel::Photo& photo) { photo.rating = 2; });
  Strip view(desk);
  QWidget* surface = view.strip->viewport();
  support::move(surface, view.centre(3));
  EXPECT_EQ(view.strip->hovered(), std::optional<std::size_t>(3));
  support::move(surface, QPoint(113, 40)); // the gap between tiles
  EXPECT_EQ(view.strip->hovered(), std::nullopt);
  support::move(surface, view.centre(1));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(surface, &leave);
  EXPECT_EQ(view.strip->hovered(), std::nullopt);

  // 800 px hold tiles 0 to 7 (the eighth only in part).
  QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(view.strip);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->childCount(), 8);
  QAccessibleInterface* tile = strip->child(3);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->text(QAccessible::Name),
            pelorin::PhotoCell::fileName(desk.at(3)) + QStringLiteral("，2 星"));
  EXPECT_EQ(tile->rect().size(), view.strip->tileRect(3).toAlignedRect().size());
  tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(desk.selectedPositions(), Positions{3});
  EXPECT_TRUE(tile->state().selected);
}

TEST(FilmstripTest, CompactTilesShowOnlyTheOfflineBadge) {
  Harness desk(2, 1);
  desk.change(0, [](ostrel::Photo& photo) { photo.recipe.exposure = 0.2; });
  Strip view(desk);
  view.strip->grab();
  desk.h.clock->advance(std::chrono::milliseconds(200));
  Harness::settle(view.strip->thumbnails());
  const QImage image = view.strip->grab().toImage();
  const QRectF edited = view.strip->tileRect(0);
  // No badge over the edited photo: its own colour reaches the corner.
  EXPECT_GT(pixel(image, edited.topLeft() + QPointF(8, 8)).value(),
            pixel(image, edited.center()).value() / 2);
  // The photo without an original has its offline badge.
  EXPECT_TRUE(offlineBadge(image, view.strip->tileRect(1)));
}

} // namespace
