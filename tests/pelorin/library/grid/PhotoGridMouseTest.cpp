// The photo grid's mouse layer on a real workspace: clicks, double clicks, rubber bands, their
// cancellation and the edge auto-scroll, driven through the window as real input.

#include "GridHarness.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using namespace gridharness;
using namespace std::chrono_literals;
using pelorin::PhotoGrid;
using Positions = std::vector<std::size_t>;

// The cast comes before the division because 1s / 30 in whole seconds would be zero. Advancing the
// test clock by this much gives one auto-scroll step.
constexpr auto tick = std::chrono::duration_cast<pelorin::Clock::Duration>(1s) / 30;

// Each test calls open() first, then sends input to the grid's viewport and reads the outcome from
// the workspace. Time passes only where a test advances the harness clock, so scrolling can be
// checked step by step.
class PhotoGridMouseTest : public ::testing::Test {
protected:
  // The desk comes first because the grid is built on its workspace, cache, memory and volumes.
  // The search field sits in the 30 px above the grid, so it can hold the focus without covering
  // any cell.
  void open(int count) {
    desk = std::make_unique<Harness>(count);
    window = std::make_unique<support::TestWindow>(QSize(1000, 700));
    search = new QLineEdit(window.get());
    search->setGeometry(0, 0, 200, 24);
    grid = new PhotoGrid(*desk->workspace, desk->cache, desk->memory, &desk->volumes, window.get());
    grid->setGeometry(0, 30, 1000, 670);
    ASSERT_TRUE(window->open());
  }
  // The window goes first: it deletes the grid, which still refers to objects inside the desk.
  void TearDown() override {
    window.reset();
    desk.reset();
  }

  // Mouse events go to the viewport, and centre() gives points in its coordinates, so a cell must
  // be scrolled into view before it can be clicked.
  QWidget* surface() const { return grid->viewport(); }
  QPoint centre(std::size_t position) const { return grid->cellRect(position).center().toPoint(); }
  void click(std::size_t position, Qt::KeyboardModifiers modifiers = {}) {
    support::click(surface(), centre(position), modifiers);
  }
  // Sets the selection through the workspace, without a mouse press, to give a test a known
  // starting point.
  void select(std::size_t position) {
    ostrel::Selection selection = desk->workspace->selection();
    selection.select(static_cast<std::ptrdiff_t>(position), false, false);
    desk->workspace->setSelection(selection);
  }
  // A drag from `from` to `to` in steps, the button still held at the end.
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
    // The press and both moves are separate events, so the grid sees a halfway point before the
    // end. Callers check the state while the button is held and then send the release themselves.
    support::press(surface(), from, modifiers);
    support::move(surface(), from + (to - from) / 2);
    support::move(surface(), to);
  }

  std::unique_ptr<Harness> desk;
  std::unique_ptr<support::TestWindow> window;
  // The window owns both widgets as their Qt parent, so these pointers are valid only until
  // TearDown.
  QLineEdit* search = nullptr;
  PhotoGrid* grid = nullptr;
};

TEST_F(PhotoGridMouseTest, ClicksSelectAddToggleAndExtend) {
  open(30);
  click(2);
  EXPECT_EQ(desk->selectedPositions(), Positions{2});
  EXPECT_EQ(desk->focusPosition(), 2u);
  click(4, Qt::ControlModifier);
  EXPECT_EQ(desk->selectedPositions(), (Positions{2, 4}));
  click(4, Qt::ControlModifier);
  EXPECT_EQ(desk->selectedPositions(), Positions{2});
  // The range starts at 2, the photo still selected, and not at 4, the last one clicked.
  click(6, Qt::ShiftModifier);
  EXPECT_EQ(desk->selectedPositions(), (Positions{2, 3, 4, 5, 6}));
  EXPECT_EQ(desk->focusPosition(), 6u);
  EXPECT_FALSE(desk->workspace->finishMarquee()); // the press ended with the release
  EXPECT_FALSE(desk->workspace->developing());
}

TEST_F(PhotoGridMouseTest, ADoubleClickOpensDevelopAndAClickClearsTheSearchFocus) {
  open(30);
  search->setFocus();
  ASSERT_TRUE(search->hasFocus());
  support::doubleClick(surface(), centre(3));
  EXPECT_FALSE(search->hasFocus());
  EXPECT_EQ(desk->selectedPositions(), Positions{3});
  EXPECT_TRUE(desk->workspace->developing());
}

// The second press of a double click opens develop only without Shift; here it extends to photo 3
// again, which leaves 1 to 3 as it was.
TEST_F(PhotoGridMouseTest, ADoubleClickWithShiftIsTwoClicks) {
  open(30);
  click(1);
  support::doubleClick(surface(), centre(3), Qt::ShiftModifier);
  EXPECT_EQ(desk->selectedPositions(), (Positions{1, 2, 3}));
  EXPECT_FALSE(desk->workspace->developing());
}

TEST_F(PhotoGridMouseTest, ATwoPixelDragIsAClick) {
  open(30);
  drag(centre(1), centre(1) + QPoint(2, 0));
  EXPECT_FALSE(desk->workspace->marqueeActive());
  support::release(surface(), centre(1) + QPoint(2, 0));
  EXPECT_EQ(desk->selectedPositions(), Positions{1});
}

TEST_F(PhotoGridMouseTest, BandsReplaceAddToggleOrTouchNothing) {
  open(30);
  const int columns = grid->layout().columns;
  const auto below = static_cast<std::size_t>(columns);
  // From the empty padding at the top left to the middle of the second row's second cell.
  const QPoint corner(6, 4);
  const QPoint end = centre(below + 1);
  const Positions square{0, 1, below, below + 1};

  // Photo 10 lies outside the square, so losing it shows that a plain band replaces the selection.
  select(10);
  drag(corner, end);
  EXPECT_TRUE(desk->workspace->marqueeActive());
  EXPECT_FALSE(desk->workspace->canInteract());
  EXPECT_EQ(desk->selectedPositions(), square);
  EXPECT_EQ(desk->focusPosition(), below + 1); // the cell nearest the pointer
  support::release(surface(), end);
  EXPECT_FALSE(desk->workspace->marqueeActive());
  EXPECT_EQ(desk->selectedPositions(), square);

  // Shift adds the band to the selection held at the press.
  select(10);
  drag(corner, end, Qt::ShiftModifier);
  support::release(surface(), end, Qt::ShiftModifier);
  // The positions are compared in ascending order, so 10 has to be sorted into the square.
  Positions added = square;
  added.push_back(10);
  std::sort(added.begin(), added.end());
  EXPECT_EQ(desk->selectedPositions(), added);

  // Ctrl toggles, as its click does: cells already selected leave, the others join.
  select(1);
  drag(corner, end, Qt::ControlModifier);
  support::release(surface(), end, Qt::ControlModifier);
  // Photo 1 was selected and lies under the band, so it leaves; the other three cells of the
  // square join.
  EXPECT_EQ(desk->selectedPositions(), (Positions{0, below, below + 1}));

  // This band stays within the 20 px side and 16 px top paddings. It is active but touches no
  // cell, and then even a plain band leaves the earlier selection alone.
  select(10);
  drag(QPoint(2, 2), QPoint(16, 12));
  EXPECT_TRUE(desk->workspace->marqueeActive());
  support::release(surface(), QPoint(16, 12));
  EXPECT_EQ(desk->selectedPositions(), Positions{10});
}

TEST_F(PhotoGridMouseTest, CancellingABandRestoresTheEarlierSelection) {
  open(30);
  const QPoint end = centre(static_cast<std::size_t>(grid->layout().columns) + 1);
  // finishMarquee() returns a callable, and passing true cancels. The Escape case calls it
  // directly instead of sending a key; the other two reach the grid through the application state
  // and its own visibility.
  const struct {
    const char* how;
    std::function<void()> cancel;
  } cases[] = {
      {"Escape", [&] { desk->workspace->finishMarquee()(true); }},
      {"deactivation", [&] { Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive); }},
      {"hiding", [&] { grid->hide(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    grid->show();
    select(12);
    drag(QPoint(6, 4), end);
    ASSERT_TRUE(desk->workspace->marqueeActive());
    // Without this check a band that never changed the selection would pass as restored.
    ASSERT_NE(desk->selectedPositions(), Positions{12});
    c.cancel();
    EXPECT_FALSE(desk->workspace->marqueeActive());
    EXPECT_FALSE(desk->workspace->finishMarquee());
    EXPECT_EQ(desk->selectedPositions(), Positions{12});
    EXPECT_EQ(grid->band(), std::nullopt);
    // The button is still down after the cancel. Its release, over a cell, must neither finish the
    // band nor count as a click.
    support::release(surface(), end);
    EXPECT_EQ(desk->selectedPositions(), Positions{12});
  }
}

TEST_F(PhotoGridMouseTest, APressWithoutABandIsNotRestoredWhenCancelled) {
  open(30);
  support::press(surface(), centre(4));
  EXPECT_EQ(desk->selectedPositions(), Positions{4});
  // The callable exists from the press on, before any band. Cancelling at this stage keeps photo
  // 4, which the press itself selected.
  ASSERT_TRUE(desk->workspace->finishMarquee());
  desk->workspace->finishMarquee()(true);
  EXPECT_EQ(desk->selectedPositions(), Positions{4});
  support::release(surface(), centre(4));
}

TEST_F(PhotoGridMouseTest, ClicksAreIgnoredWhileTheWorkspaceCannotAct) {
  open(30);
  select(0);
  const struct {
    const char* what;
    std::function<void(bool)> set;
  } cases[] = {
      {"sheet", [&](bool on) { desk->workspace->setShowPreferences(on); }},
      {"busy",
       [&](bool on) {
         desk->workspace->setBusy(on ? std::optional<QString>(QStringLiteral("导入…"))
                                     : std::nullopt);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(true);
    click(5);
    drag(QPoint(6, 4), centre(8));
    EXPECT_FALSE(desk->workspace->marqueeActive());
    support::release(surface(), centre(8));
    EXPECT_EQ(desk->selectedPositions(), Positions{0});
    // Cleared before the next case, so each state is tested alone.
    c.set(false);
  }
  // The same click works once both states are cleared, so it was they that blocked it.
  click(5);
  EXPECT_EQ(desk->selectedPositions(), Positions{5});
}

TEST_F(PhotoGridMouseTest, TheBandScrollsAtTheEdgesTickByTick) {
  open(300);
  QScrollBar* bar = grid->verticalScrollBar();
  const int height = surface()->height();
  // The press at y = 100 is clear of the top scroll zone; only the end point, 5 px above the
  // bottom edge, is inside one.
  drag(QPoint(6, 100), QPoint(300, height - 5));
  ASSERT_TRUE(desk->workspace->marqueeActive());
  // Moving into the zone does not scroll by itself; the clock's ticks do.
  EXPECT_EQ(bar->value(), 0);
  // 23 px inside the 28 px zone: 0.6 × 23 = 13.8, so 14 px a tick.
  desk->h.clock->advance(tick);
  EXPECT_EQ(bar->value(), 14);
  desk->h.clock->advance(tick);
  EXPECT_EQ(bar->value(), 28);
  // Out of the zone: no scrolling.
  support::move(surface(), QPoint(300, height / 2));
  desk->h.clock->advance(5 * tick);
  EXPECT_EQ(bar->value(), 28);
  // Far past the top edge: the step is capped at 24 px.
  support::move(surface(), QPoint(300, -100));
  desk->h.clock->advance(tick);
  // 28 - 24 = 4; the next tick has only those 4 px left and stops at 0.
  EXPECT_EQ(bar->value(), 4);
  desk->h.clock->advance(tick);
  EXPECT_EQ(bar->value(), 0);
  support::release(surface(), QPoint(300, -100));
  desk->h.clock->advance(5 * tick);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(PhotoGridMouseTest, AnAutoScrolledBandSelectsEveryCellItPassed) {
  open(3000);
  QScrollBar* bar = grid->verticalScrollBar();
  // 40 px below the viewport is deep enough for the full 24 px step on every tick.
  const QPoint bottomRight(surface()->width() - 4, surface()->height() + 40);
  drag(QPoint(6, 4), bottomRight);
  ASSERT_TRUE(desk->workspace->marqueeActive());
  int ticks = 0;
  // The tick limit ends the loop if scrolling stalls, and the check after it then fails.
  while (bar->value() < bar->maximum() && ticks < 100'000) {
    desk->h.clock->advance(tick);
    ++ticks;
  }
  EXPECT_EQ(bar->value(), bar->maximum());
  support::release(surface(), bottomRight);
  // Cells that have long left the view still count, from the first row on, because the band keeps
  // its start in the content while the view moves.
  EXPECT_EQ(desk->workspace->selection().selected().size(), 3000u);
  EXPECT_EQ(desk->focusPosition(), 2999u);
}

TEST_F(PhotoGridMouseTest, TheFocusIsScrolledIntoViewButNotDuringAPress) {
  open(300);
  QScrollBar* bar = grid->verticalScrollBar();
  select(200);
  // The grid follows a new focus on a later turn of the event loop, so the scroll position is read
  // only after this.
  QCoreApplication::processEvents();
  const QRectF shown = grid->cellRect(200);
  EXPECT_GE(shown.top(), 0);
  EXPECT_LE(shown.bottom(), surface()->height());
  const int value = bar->value();
  // x = 6 is in the side padding however far the grid is scrolled, so this press hits no cell.
  support::press(surface(), QPoint(6, 4));
  select(0);
  QCoreApplication::processEvents();
  // Focusing photo 0 would normally scroll to the top; the held button keeps the view still under
  // the pointer.
  EXPECT_EQ(bar->value(), value);
  support::release(surface(), QPoint(6, 4));
}

} // namespace
