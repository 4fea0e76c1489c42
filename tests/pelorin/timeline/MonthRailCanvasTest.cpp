// The month rail with real input: its layout and strides for short and very long tracks (ticks
// and labels counted as painted), the month under a point, hover, press, drags released beyond
// its ends, hover ignored while dragging, the menu of years and months, and the adjustable
// element assistive technology sees.
#include "pelorin/timeline/MonthRailCanvas.hpp"

#include "support/WindowInput.hpp"

#include <QAccessible>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using pelorin::MonthRailCanvas;
using pelorin::TimelineMonth;

constexpr std::int64_t march2023 = 2023 * 12 + 2;

// `count` months newest first, the newest `newest`.
std::vector<TimelineMonth> track(int count, std::int64_t newest = 2024 * 12 + 1) {
  std::vector<TimelineMonth> months;
  for (int k = 0; k < count; ++k) {
    months.push_back(TimelineMonth{newest - k});
  }
  return months;
}

class MonthRailCanvasTest : public ::testing::Test {
public:
  // The rail, 74 wide, with `height` points for its drawing area (insets added), 100 below the
  // window's top so that the pointer can go above it.
  MonthRailCanvas& show(std::vector<TimelineMonth> months, double height = 500) {
    window_ = std::make_unique<support::TestWindow>(
        QSize(200, static_cast<int>(height) + 68 + 200));
    rail_ = new MonthRailCanvas(window_.get());
    rail_->setGeometry(20, 100, 74, static_cast<int>(height) + 68);
    rail_->setMonths(std::move(months));
    EXPECT_TRUE(window_->open());
    chosen_ = std::make_unique<QSignalSpy>(rail_, &MonthRailCanvas::select);
    return *rail_;
  }

  // The months selected so far, by id.
  std::vector<std::int64_t> chosen() const {
    std::vector<std::int64_t> ids;
    for (const QList<QVariant>& call : *chosen_) {
      ids.push_back(call[0].value<TimelineMonth>().id);
    }
    return ids;
  }

  // A point of the rail at month index `i`.
  QPoint at(double i) const {
    const QRectF area = rail_->area();
    return QPointF(area.center().x(), area.top() + rail_->metrics().step * i).toPoint();
  }

  void paint() { static_cast<void>(rail_->grab()); }

  std::unique_ptr<support::TestWindow> window_;
  MonthRailCanvas* rail_ = nullptr;
  std::unique_ptr<QSignalSpy> chosen_;
};

TEST(MonthRailMetricsTest, StridesKeepTicksAndLabelsApart) {
  struct Case {
    int count;
    double height;
    double rail;
    int tick;
    int label;
  };
  for (const Case& c : std::vector<Case>{{400, 500, 500, 4, 28},
                                         {2, 900, 36, 1, 1},
                                         {24, 900, 828, 1, 1},
                                         {24, 460, 460, 1, 2},
                                         {2400, 732, 732, 17, 119},
                                         {1, 500, 0, 500, 1'700'000}}) {
    const auto metrics = MonthRailCanvas::metrics(c.count, c.height);
    EXPECT_EQ(metrics.railHeight, c.rail) << c.count;
    EXPECT_EQ(metrics.tickStride, c.tick) << c.count;
    EXPECT_EQ(metrics.labelStride, c.label) << c.count;
    EXPECT_EQ(metrics.labelStride % metrics.tickStride, 0) << c.count;
  }
  EXPECT_NEAR(MonthRailCanvas::metrics(400, 500).step, 1.2531, 0.0001);
  EXPECT_EQ(MonthRailCanvas::metrics(0, 500), MonthRailCanvas::Metrics{});
}

TEST(MonthRailMetricsTest, TheMonthUnderAPoint) {
  struct Case {
    double y;
    double height;
    int count;
    int index;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : std::vector<Case>{{25, 100, 3, 1},
                                         {24.9, 100, 3, 0},
                                         {75, 100, 3, 2},
                                         {-40, 100, 3, 0},
                                         {400, 100, 3, 2},
                                         {50, 100, 1, 0},
                                         {50, 100, 0, 0},
                                         {50, 0, 5, 0},
                                         {nan, 100, 5, 0},
                                         {inf, 100, 5, 0},
                                         {250, 500, 401, 200}}) {
    EXPECT_EQ(MonthRailCanvas::index(c.y, c.height, c.count), c.index) << c.y << " " << c.count;
  }
}

TEST_F(MonthRailCanvasTest, ALongTrackDrawsEveryFourthTickAndEveryTwentyEighthLabel) {
  auto& rail = show(track(400));
  const auto metrics = rail.metrics();
  EXPECT_NEAR(metrics.step, 1.2531, 0.0001);
  EXPECT_EQ(metrics.tickStride, 4);
  EXPECT_EQ(metrics.labelStride, 28);
  EXPECT_EQ(rail.area(), QRectF(12, 34, 62, 500));
  paint();
  // Ticks 0, 4, … 396; those within 16 points of the highlight (index 0) hidden: 0 to 12.
  EXPECT_EQ(rail.drawn().ticks, 100);
  EXPECT_EQ(rail.drawn().marks, 96);
  // Labels 28, 56, … 392: not the one at the highlight.
  EXPECT_EQ(rail.drawn().labels, 14);
  // By pixels, beside the highlight bar: a tick darkens or lightens its row against the row
  // two below it, a hidden one does not.
  const QImage shown = rail.grab().toImage();
  const auto marked = [&](int i) {
    const int row = static_cast<int>(std::round(rail.area().top() + metrics.step * i - 0.5));
    const int x = static_cast<int>(rail.area().right()) - 6;
    return shown.pixel(x, row) != shown.pixel(x, row + 2);
  };
  for (const int hidden : {4, 8, 12}) {
    EXPECT_FALSE(marked(hidden)) << hidden;
  }
  for (const int visible : {16, 20, 396}) {
    EXPECT_TRUE(marked(visible)) << visible;
  }

  // The highlight in the middle hides the labels within 28 months of it.
  rail.setCurrent(rail.months()[200]);
  paint();
  EXPECT_EQ(rail.highlighted(), 200);
  EXPECT_EQ(rail.drawn().labels, 13);
  EXPECT_EQ(rail.drawn().marks, 100 - 7);
}

TEST_F(MonthRailCanvasTest, AShortTrackMakesAShortRailCentred) {
  auto& rail = show(track(2), 800);
  EXPECT_EQ(rail.area(), QRectF(12, 34 + 382, 62, 36));
  paint();
  EXPECT_EQ(rail.drawn().ticks, 2);
  // The other month is 36 away: its tick shows, its label too.
  EXPECT_EQ(rail.drawn().marks, 1);
  EXPECT_EQ(rail.drawn().labels, 1);
}

TEST_F(MonthRailCanvasTest, WithoutMonthsNothingIsDrawnOrAnswered) {
  auto& rail = show({});
  paint();
  EXPECT_EQ(rail.drawn().ticks, 0);
  EXPECT_EQ(rail.drawn().labels, 0);
  EXPECT_TRUE(rail.inputArea().isEmpty());
  support::click(&rail, QPoint(40, 284));
  EXPECT_EQ(rail.contextMenu(), nullptr);
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&rail);
  element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_TRUE(chosen().empty());
  EXPECT_EQ(rail.preview(), std::nullopt);
}

TEST_F(MonthRailCanvasTest, OneMonthIsChosenByEveryClick) {
  auto& rail = show(track(1));
  EXPECT_EQ(rail.area().height(), 0);
  const QRectF input = rail.inputArea();
  for (const double y : {input.top() + 1, input.center().y(), input.bottom() - 1}) {
    support::click(&rail, QPointF(40, y).toPoint());
  }
  EXPECT_EQ(chosen(), (std::vector<std::int64_t>(3, track(1)[0].id)));
}

TEST_F(MonthRailCanvasTest, HoverPreviewsAndTheHighlightReturnsToTheCurrentMonth) {
  auto& rail = show(track(24));
  rail.setCurrent(TimelineMonth{1});
  EXPECT_EQ(rail.currentIndex(), 0);
  EXPECT_EQ(rail.highlighted(), 0);
  rail.setCurrent(rail.months()[3]);
  EXPECT_EQ(rail.highlighted(), 3);

  support::move(&rail, at(10));
  EXPECT_EQ(rail.preview(), std::optional(10));
  EXPECT_EQ(rail.highlighted(), 10);
  support::move(window_.get(), QPoint(150, 20));
  EXPECT_EQ(rail.preview(), std::nullopt);
  EXPECT_EQ(rail.highlighted(), 3);
  EXPECT_TRUE(chosen().empty());

  // A preview left from a longer track is held to the last month.
  support::move(&rail, at(20));
  rail.setMonths(track(5));
  EXPECT_EQ(rail.highlighted(), 4);
}

TEST_F(MonthRailCanvasTest, DragsChooseWhereTheyAreReleased) {
  auto& rail = show(track(24));
  const auto months = rail.months();
  // A click without movement chooses the month under it.
  support::click(&rail, at(7));
  EXPECT_EQ(chosen(), std::vector<std::int64_t>{months[7].id});

  // Released above the rail: the first month; below it: the last.
  support::press(&rail, at(12));
  EXPECT_TRUE(rail.dragging());
  EXPECT_EQ(rail.preview(), std::optional(12));
  support::move(&rail, at(5));
  EXPECT_EQ(rail.preview(), std::optional(5));
  support::release(&rail, QPoint(40, -80));
  EXPECT_FALSE(rail.dragging());
  EXPECT_EQ(rail.preview(), std::nullopt);
  support::press(&rail, at(12));
  support::release(&rail, QPoint(40, rail.height() + 80));
  EXPECT_EQ(chosen(), (std::vector<std::int64_t>{months[7].id, months[0].id, months[23].id}));
}

TEST_F(MonthRailCanvasTest, HoverDuringADragChangesNothing) {
  auto& rail = show(track(24));
  support::press(&rail, at(12));
  support::move(&rail, at(15));
  ASSERT_EQ(rail.preview(), std::optional(15));
  // A move without the button and the pointer leaving are hover: ignored while dragging.
  const QPointF elsewhere = at(2);
  QMouseEvent hover(QEvent::MouseMove, elsewhere, rail.mapToGlobal(elsewhere), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&rail, &hover);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&rail, &leave);
  EXPECT_EQ(rail.preview(), std::optional(15));
  EXPECT_TRUE(rail.dragging());
  support::release(&rail, at(15));
  EXPECT_EQ(chosen(), std::vector<std::int64_t>{rail.months()[15].id});
}

TEST_F(MonthRailCanvasTest, TheMenuListsYearsNewestFirst) {
  auto& rail = show(track(12, march2023 + 11));
  std::unique_ptr<QMenu> menu(rail.contextMenu());
  ASSERT_NE(menu, nullptr);
  QStringList shown;
  for (QAction* year : menu->actions()) {
    QStringList months;
    for (QAction* month : year->menu()->actions()) {
      months << month->text();
    }
    shown << year->text() + ": " + months.join(QLatin1Char(' '));
  }
  EXPECT_EQ(shown, (QStringList{"2024: 2月 1月",
                                "2023: 12月 11月 10月 9月 8月 7月 6月 5月 4月 3月"}));
  menu->actions()[1]->menu()->actions()[9]->trigger();
  EXPECT_EQ(chosen(), std::vector<std::int64_t>{march2023});
}

TEST_F(MonthRailCanvasTest, AssistiveTechnologyAdjustsByOneMonth) {
  auto& rail = show(track(24));
  const auto months = rail.months();
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&rail);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), "按月定位");
  EXPECT_EQ(element->text(QAccessible::Value), "2024年2月");
  EXPECT_EQ(element->childCount(), 0);
  auto* actions = element->actionInterface();
  ASSERT_NE(actions, nullptr);
  // Increasing at the top selects the first month again.
  actions->doAction(QAccessibleActionInterface::increaseAction());
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  rail.setCurrent(months[23]);
  EXPECT_EQ(element->text(QAccessible::Value), "2022年3月");
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  actions->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(chosen(),
            (std::vector<std::int64_t>{months[0].id, months[1].id, months[23].id, months[22].id}));
  // The value is the current month even while another is previewed.
  support::move(&rail, at(4));
  EXPECT_EQ(element->text(QAccessible::Value), "2022年3月");
}

} // namespace
