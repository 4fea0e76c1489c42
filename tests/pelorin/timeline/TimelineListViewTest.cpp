// The timeline list over the stand-in, the journal judging what went over the wire: widths and
// row heights by the list's width, when the rail shows, the row looked at and its month, seeks
// from the rail with their banner, cancel and scroll, a hidden list that keeps loading and a
// destroyed one that stops, the paging footer in all its states, drops of the page's drag token,
// and the rows as assistive technology sees them.
#include "pelorin/timeline/TimelineListView.hpp"

#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/timeline/MonthRailCanvas.hpp"
#include "pelorin/timeline/TimelinePager.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/Organizations.hpp"
#include "support/TimelineRequests.hpp"
#include "support/WindowInput.hpp"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

using pelorin::TimelineListView;
using pelorin::TimelineMonth;
using pelorin::TimelineScope;
using Footer = TimelineListView::Footer;

const pelorin::TimelineOrganization club{"abc", "晨光摄影社"};
const pelorin::TimelineOrganization quiet{"nod", "无日期社"};
const pelorin::TimelineOrganization single{"one", "一月社"};
const pelorin::TimelineOrganization empty{"emp", "空社"};
const TimelineScope personal{true, std::nullopt};
const QTimeZone utc = QTimeZone::utc();
const QString token = QStringLiteral("pelorin-drag-1f3a");

TimelineMonth monthAgo(standin::Millis days) {
  return support::monthAgo(days, utc);
}

// Anna's personal timeline: P00 to P27 a week apart from a day ago (P02 shared, P03 public),
// then U1 to U3 without a date; the club's O00 to O11 a fortnight apart from three days ago; the
// quiet club's two memories have no date, the single club's two share one day; the empty club
// has none.
class TimelineListViewTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    harness->store().write([&](standin::Database& database) {
      int membership = 0;
      for (const auto& organization : {club, quiet, single, empty}) {
        support::addOrganization(database, organization.id, organization.name);
        support::addMembership(database, "ms" + std::to_string(++membership), organization.id,
                               anna_.id, "VIEWER");
      }
    });
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 48, 32, 1);
    photo_ = standin::seedPhoto(harness->store(), anna_.id, seed).photoId;
    support::seedTimelineLayout(harness->store(), anna_.id, photo_, club.id, quiet.id, [](int k) {
      return k == 2   ? standin::Visibility::Shared
             : k == 3 ? standin::Visibility::Public
                      : standin::Visibility::Private;
    });
    memory(harness, "S1", single.id, 40);
    memory(harness, "S2", single.id, 40);
  }

  void memory(support::StandinHarness& harness, std::string id,
              std::optional<std::string> organization, std::optional<int> daysAgo,
              standin::Visibility visibility = standin::Visibility::Private) {
    support::seedTimelineMemory(harness->store(), anna_.id, photo_, std::move(id),
                                std::move(organization), daysAgo, visibility);
  }

  // A shown list of `scope`, `size` large.
  std::unique_ptr<TimelineListView> list(TimelineScope scope, QSize size = {600, 860}) {
    signedIn();
    auto made = std::make_unique<TimelineListView>(
        account(), std::move(scope), previews_, token,
        [this](const pelorin::FeedCard& card) { opened_.push_back(card.id()); },
        [this](const pelorin::FeedCard& card) { dropped_.push_back(card.id()); }, nullptr, utc);
    made->resize(size);
    made->show();
    return made;
  }

  // Lets the list's runs end, the further pages they trigger included.
  static void settle(TimelineListView& view) {
    do {
      ASSERT_TRUE(support::waitUntil([&] { return view.pager() && !view.pager()->busy(); }));
      QCoreApplication::processEvents();
    } while (view.pager()->busy());
  }

  // The page requests sent since the journal was last cleared, as "p<offset>" and "o<offset>".
  std::vector<std::string> pages() const { return support::timelinePages(journal()); }
  std::size_t holdPages() { return support::holdTimelinePages(standin().hostile()); }
  bool held(std::size_t rule) {
    return support::waitUntil(
        [&] { return standin().hostile().waitHeld(rule, 1, std::chrono::milliseconds(0)); });
  }
  // Whether the request for personal page `offset` came to `delivery` (the event loop turning:
  // the client's requests go out from it).
  bool pageDelivery(int offset, standin::BodyDelivery delivery) {
    const std::string part = "offset=" + std::to_string(offset);
    return support::waitUntil([&] {
      return std::ranges::any_of(journal(), [&](const standin::JournalEntry& entry) {
        return entry.target.starts_with("/api/timeline?") &&
               entry.target.find(part) != std::string::npos && entry.delivery == delivery;
      });
    });
  }

  // Asks for the second page, answered one byte at a time; true once its answer is under way.
  bool secondPageTrickling(TimelineListView& view) {
    standin().journal().clear();
    hostile("method=GET path=/api/timeline times=1 trickle=40");
    view.requestNextPage();
    return pageDelivery(10, standin::BodyDelivery::Sending);
  }

  static int row(const TimelineListView& view, const std::string& id) {
    const auto& items = view.canvas().items();
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (items[k].id() == id) {
        return static_cast<int>(k);
      }
    }
    return -1;
  }
  static int scroll(const TimelineListView& view) {
    return view.scrollArea()->verticalScrollBar()->value();
  }
  static void scrollTo(const TimelineListView& view, int value) {
    view.scrollArea()->verticalScrollBar()->setValue(value);
    QCoreApplication::processEvents();
  }

  std::string photo_;
  pelorin::FeedPreviews previews_;
  std::vector<std::string> opened_;
  std::vector<std::string> dropped_;
};

TEST_F(TimelineListViewTest, CardsTakeTheirWidthFromTheListAndAreCentred) {
  struct Case {
    double width;
    bool rail;
    int card;
  };
  for (const Case c : {Case{600, true, 486}, Case{600, false, 560}, Case{2000, true, 1250},
                       Case{2000, false, 1250}, Case{300, true, 360}, Case{1364, true, 1250},
                       Case{1363, true, 1249}}) {
    EXPECT_EQ(TimelineListView::cardWidth(c.width, c.rail), c.card) << c.width << c.rail;
  }
  // max(round(97.2), 132) = 132; round((486 − 132 − 24) × 9 ÷ 16) = round(185.625) = 186.
  EXPECT_EQ(TimelineListView::rowHeight(486), 218);
  // side 200; (1000 − 224) × 9 ÷ 16 = 436.5, rounded up.
  EXPECT_EQ(TimelineListView::rowHeight(1000), 437 + 32);
  EXPECT_EQ(TimelineListView::rowHeight(360), 115 + 32);

  auto view = list(personal);
  settle(*view);
  ASSERT_TRUE(support::waitUntil([&] { return view->rail()->isVisible(); }));
  EXPECT_EQ(view->rail()->width(), 74);
  EXPECT_EQ(view->cardWidth(), 486);
  EXPECT_EQ(view->rowHeight(), 218);
  const int viewportWidth = view->rows()->width();
  EXPECT_EQ(view->cardRect(0), QRect((viewportWidth - 486) / 2, 24, 486, 186));
  EXPECT_EQ(view->cardRect(1).top(), 24 + 218);
  // Every card paints its collage in its own place: the middle of each card's first tile is
  // no longer the canvas.
  const QImage frame = view->rows()->grab().toImage();
  for (int at : {0, 1, 2}) {
    const QRect card = view->cardRect(at);
    const QPoint middle =
        view->canvas().frames(at)[0].translated(card.topLeft()).center().toPoint();
    EXPECT_GT(std::abs(qGray(frame.pixel(middle)) - qGray(pelorin::GalleryStyle::canvas().rgb())),
              6)
        << at;
  }
  view->resize(2000, 860);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->cardWidth(), 1250);
  const QRect wide = view->cardRect(0);
  EXPECT_LE(std::abs(wide.left() - (view->rows()->width() - wide.right() - 1)), 1);
}

TEST_F(TimelineListViewTest, TheRailNeedsTwoMonthsAndALoadedRow) {
  for (const auto& organization : {quiet, single}) {
    auto view = list({false, organization});
    settle(*view);
    fixtures::await(view->pager()->loadRange());
    QCoreApplication::processEvents();
    EXPECT_EQ(view->rowCount(), 2) << organization.id;
    EXPECT_LE(view->pager()->track().size(), 1u) << organization.id;
    EXPECT_FALSE(view->rail()->isVisible()) << organization.id;
    EXPECT_EQ(view->cardWidth(), 560) << organization.id;
  }
  // The track known before any row: still no rail.
  const std::size_t rule = holdPages();
  auto view = list(personal);
  ASSERT_TRUE(held(rule));
  ASSERT_TRUE(support::waitUntil([&] { return view->pager()->track().size() >= 2; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->rail()->isVisible());
  standin().hostile().clear();
  settle(*view);
  EXPECT_TRUE(view->rail()->isVisible());
  EXPECT_EQ(view->cardWidth(), 486);
}

TEST_F(TimelineListViewTest, TheRowLookedAtGivesTheRailItsMonth) {
  struct Case {
    double top;
    double height;
    int row;
  };
  // The probe: 0.65 of a row below the top, or a third of the height when less.
  for (const Case c :
       {Case{-24, 860, 0}, Case{0, 860, 0}, Case{76, 860, 0}, Case{77, 860, 1}, Case{200, 300, 1},
        Case{117, 300, 0}, Case{118, 300, 1}, Case{-500, 860, 0}}) {
    EXPECT_EQ(TimelineListView::visibleRow(c.top, c.height, 218), c.row) << c.top << c.height;
  }

  auto view = list(personal);
  settle(*view);
  fixtures::await(view->pager()->loadRange());
  QCoreApplication::processEvents();
  ASSERT_TRUE(view->rail()->isVisible());
  EXPECT_EQ(scroll(*view), 0);
  EXPECT_EQ(view->visibleRow(), 0);
  EXPECT_EQ(view->current(), monthAgo(1));
  EXPECT_EQ(view->rail()->current(), monthAgo(1));
  scrollTo(*view, 24 + 5 * 218);
  EXPECT_EQ(view->visibleRow(), 5);
  EXPECT_EQ(view->current(), monthAgo(1 + 7 * 5));
  EXPECT_EQ(view->rail()->current(), monthAgo(1 + 7 * 5));

  // Every row loaded, the last undated: no month, the rail highlights its first.
  while (view->pager()->more()) {
    view->requestNextPage();
    settle(*view);
  }
  ASSERT_EQ(view->rowCount(), 31);
  scrollTo(*view, view->scrollArea()->verticalScrollBar()->maximum());
  EXPECT_EQ(view->visibleRow(), 30);
  EXPECT_EQ(view->current(), std::nullopt);
  EXPECT_EQ(view->rail()->current(), std::nullopt);
  EXPECT_EQ(view->rail()->currentIndex(), 0);
}

TEST_F(TimelineListViewTest, AMonthPickedWhileAPageLoadsSeeksAndLandsOnItsRow) {
  auto view = list(personal);
  settle(*view);
  ASSERT_TRUE(secondPageTrickling(*view));
  const TimelineMonth sought = monthAgo(1 + 7 * 20);
  view->rail()->select(sought);
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->banner()->isVisible());
  EXPECT_EQ(view->bannerLabel()->text(), QStringLiteral("2025年1月"));
  EXPECT_EQ(view->bannerCancel()->text(), QStringLiteral("取消"));
  EXPECT_EQ(view->rail()->current(), sought);
  // The page under way is dropped, its connection closed.
  EXPECT_TRUE(pageDelivery(10, standin::BodyDelivery::Closed));
  settle(*view);
  EXPECT_FALSE(view->banner()->isVisible());
  const auto target = pelorin::TimelinePager::destination(sought, view->pager()->items(), utc);
  ASSERT_TRUE(target);
  const int landed = row(*view, target->id());
  ASSERT_GT(landed, 10);
  EXPECT_EQ(scroll(*view), 24 + landed * 218);
  EXPECT_EQ(view->cardRect(landed).top(), 0);

  // The same target again scrolls again.
  scrollTo(*view, 0);
  view->rail()->select(sought);
  settle(*view);
  EXPECT_EQ(scroll(*view), 24 + landed * 218);

  // "取消" ends a seek where the list stands.
  view = list(personal);
  settle(*view);
  scrollTo(*view, 300);
  const std::size_t rule = holdPages();
  view->rail()->select(monthAgo(1 + 7 * 27));
  ASSERT_TRUE(held(rule));
  QCoreApplication::processEvents();
  ASSERT_TRUE(view->banner()->isVisible());
  support::click(view->bannerCancel(), view->bannerCancel()->rect().center());
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->pager()->seeking());
  EXPECT_FALSE(view->banner()->isVisible());
  standin().hostile().clear();
  settle(*view);
  EXPECT_EQ(scroll(*view), 300);
}

TEST_F(TimelineListViewTest, AHiddenListKeepsLoadingAndADestroyedOneStops) {
  auto view = list(personal);
  settle(*view);
  ASSERT_TRUE(secondPageTrickling(*view));
  view->hide();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->pager()->busy());
  for (const auto& entry : journal()) {
    EXPECT_NE(entry.delivery, standin::BodyDelivery::Closed) << entry.target;
  }
  view.reset();
  EXPECT_TRUE(pageDelivery(10, standin::BodyDelivery::Closed));
}

TEST_F(TimelineListViewTest, TheFooterFollowsThePager) {
  // Progress while the first page is out, "暂无回忆" only once it came back empty.
  {
    const std::size_t rule = holdPages();
    auto view = list({false, empty});
    ASSERT_TRUE(held(rule));
    EXPECT_EQ(view->footer(), Footer::progress);
    EXPECT_TRUE(view->footerWidget()->isVisible());
    EXPECT_FALSE(view->emptyState()->isVisible());
    standin().hostile().clear();
    settle(*view);
    EXPECT_EQ(view->footer(), Footer::empty);
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_EQ(view->emptyState()->findChildren<QLabel*>().back()->text(),
              QStringLiteral("暂无回忆"));
    EXPECT_GE(view->emptyState()->y(), 24 + 64);
    EXPECT_FALSE(view->rail()->isVisible());
  }

  // "加载更多" far below the viewport asks for nothing; scrolled near it loads once.
  standin().journal().clear();
  auto view = list(personal);
  settle(*view);
  EXPECT_EQ(pages(), (std::vector<std::string>{"p0"}));
  EXPECT_EQ(view->footer(), Footer::loadMore);
  EXPECT_EQ(view->loadMoreButton()->text(), QStringLiteral("加载更多"));
  scrollTo(*view, view->scrollArea()->verticalScrollBar()->maximum());
  settle(*view);
  EXPECT_EQ(pages(), (std::vector<std::string>{"p0", "p10"}));
  EXPECT_EQ(view->rowCount(), 20);

  // A failed page keeps the rows and offers "重试".
  hostile("method=GET path=/api/timeline times=1 status=500");
  view->loadMoreButton()->click();
  settle(*view);
  EXPECT_EQ(view->footer(), Footer::failure);
  EXPECT_EQ(view->rowCount(), 20);
  ASSERT_TRUE(view->pager()->error());
  EXPECT_EQ(view->failureLabel()->text(), *view->pager()->error());
  EXPECT_TRUE(view->retryButton()->isVisible());
  EXPECT_EQ(view->retryButton()->text(), QStringLiteral("重试"));
  view->retryButton()->click();
  settle(*view);
  EXPECT_EQ(view->rowCount(), 30);
  EXPECT_EQ(view->footer(), Footer::loadMore);

  // The last page: nothing in the footer, and the filler lets the last card reach the top.
  view->requestNextPage();
  settle(*view);
  ASSERT_FALSE(view->pager()->more());
  EXPECT_EQ(view->footer(), Footer::none);
  EXPECT_EQ(view->footerWidget(), nullptr);
  scrollTo(*view, view->scrollArea()->verticalScrollBar()->maximum());
  EXPECT_EQ(view->cardRect(view->rowCount() - 1).top(), 0);
}

TEST_F(TimelineListViewTest, ALoadMoreNearTheBottomKeepsLoadingUntilItIsFar) {
  // 3000 high: "加载更多" (12 under the rows) is near while its top lies within 1.6 × 3000 of
  // the top, so after 10 rows (24 + 2180 + 12) and 20 rows (4396), not after 30 (6576).
  auto view = list(personal, {600, 3000});
  ASSERT_TRUE(support::waitUntil([&] {
    QCoreApplication::processEvents();
    return pages().size() >= 3 && !view->pager()->busy();
  }));
  settle(*view);
  EXPECT_EQ(pages(), (std::vector<std::string>{"p0", "p10", "p20"}));
  EXPECT_EQ(view->rowCount(), 30);
  EXPECT_EQ(view->footer(), Footer::loadMore);
}

TEST_F(TimelineListViewTest, ASessionEndedUnderTheListDoesNotAskForEver) {
  auto view = list(personal);
  settle(*view);
  fixtures::await(account().clearSession(false));
  QSignalSpy runs(view->pager(), &pelorin::TimelinePager::busyChanged);
  // Near the footer: one try, which the pager ends as a cancellation, and no more.
  scrollTo(*view, view->scrollArea()->verticalScrollBar()->maximum());
  for (int k = 0; k < 20; ++k) {
    QCoreApplication::processEvents();
  }
  EXPECT_LE(runs.count(), 2);
  EXPECT_EQ(view->rowCount(), 10);
  EXPECT_EQ(view->footer(), Footer::loadMore);
}

// A drag's data: plain text, with more formats when asked.
std::unique_ptr<QMimeData> dragData(const QString& text, bool url = false, bool html = false) {
  auto mime = std::make_unique<QMimeData>();
  mime->setText(text);
  if (url) {
    mime->setUrls({QUrl(QStringLiteral("file:///tmp/a.jpg"))});
  }
  if (html) {
    mime->setHtml(text);
  }
  return mime;
}

// Sends a drag event of `type` to the rows; gives whether it was accepted.
bool drag(TimelineListView& view, QEvent::Type type, QPoint at, const QMimeData& mime) {
  if (type == QEvent::Drop) {
    QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view.rows(), &event);
    return event.isAccepted();
  }
  if (type == QEvent::DragEnter) {
    QDragEnterEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view.rows(), &event);
    return event.isAccepted();
  }
  QDragMoveEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(view.rows(), &event);
  return event.isAccepted();
}

TEST_F(TimelineListViewTest, OnlyPrivatePersonalMemoriesTakeTheDragToken) {
  auto view = list({true, club}, {600, 2400});
  settle(*view);
  const auto centre = [&](const std::string& id) {
    const int at = row(*view, id);
    EXPECT_GE(at, 0) << id;
    return view->cardRect(at).center();
  };
  const auto tokenData = dragData(token);
  // An organization memory, a shared and a public one: refused at once, no outline.
  for (const char* id : {"O00", "P02", "P03"}) {
    EXPECT_FALSE(drag(*view, QEvent::DragEnter, centre(id), *tokenData)) << id;
    EXPECT_EQ(view->targeted(), std::nullopt) << id;
    EXPECT_FALSE(drag(*view, QEvent::Drop, centre(id), *tokenData)) << id;
  }
  // Anything but exactly the token on a private memory: refused.
  for (const auto& other : {dragData(QStringLiteral("pelorin-drag")), dragData(token, true),
                            dragData(token, false, true)}) {
    EXPECT_FALSE(drag(*view, QEvent::DragEnter, centre("P00"), *other))
        << other->formats().join(u',').toStdString();
    EXPECT_EQ(view->targeted(), std::nullopt);
    EXPECT_FALSE(drag(*view, QEvent::Drop, centre("P00"), *other));
  }
  QMimeData image;
  QImage picture(4, 4, QImage::Format_RGB32);
  image.setImageData(picture);
  EXPECT_FALSE(drag(*view, QEvent::DragEnter, centre("P00"), image));
  EXPECT_TRUE(dropped_.empty());

  // The token on a private personal memory: marked while hovering, dropped once.
  EXPECT_TRUE(drag(*view, QEvent::DragEnter, centre("P00"), *tokenData));
  EXPECT_EQ(view->targeted(), "P00");
  EXPECT_FALSE(drag(*view, QEvent::DragMove, centre("O00"), *tokenData));
  EXPECT_EQ(view->targeted(), std::nullopt);
  EXPECT_TRUE(drag(*view, QEvent::DragMove, centre("P01"), *tokenData));
  EXPECT_EQ(view->targeted(), "P01");
  EXPECT_TRUE(drag(*view, QEvent::Drop, centre("P01"), *tokenData));
  EXPECT_EQ(dropped_, (std::vector<std::string>{"P01"}));
  EXPECT_EQ(view->targeted(), std::nullopt);
}

TEST_F(TimelineListViewTest, TheOutlineMovesStraightFromOneCardToTheNext) {
  auto view = list(personal);
  settle(*view);
  const auto mime = dragData(token);
  const QRect first = view->cardRect(0);
  const QRect second = view->cardRect(1);
  const auto ringed = [&](const QRect& card) {
    const QImage frame = view->rows()->grab().toImage();
    const QColor edge = frame.pixelColor(card.left() + 1, card.center().y());
    const QColor accent = pelorin::Palette::accent();
    return std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green()) +
               std::abs(edge.blue() - accent.blue()) <
           60;
  };
  EXPECT_FALSE(ringed(first));
  EXPECT_TRUE(drag(*view, QEvent::DragEnter, first.center(), *mime));
  EXPECT_TRUE(ringed(first));
  EXPECT_FALSE(ringed(second));
  EXPECT_TRUE(drag(*view, QEvent::DragMove, second.center(), *mime));
  EXPECT_EQ(view->targeted(), "P01");
  EXPECT_FALSE(ringed(first));
  EXPECT_TRUE(ringed(second));
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(view->rows(), &leave);
  EXPECT_EQ(view->targeted(), std::nullopt);
  EXPECT_FALSE(ringed(second));
}

TEST_F(TimelineListViewTest, RowsAreButtonsToClickAndToAssistiveTechnology) {
  auto view = list(personal);
  settle(*view);
  support::click(view->rows(), view->cardRect(1).center());
  EXPECT_EQ(opened_, (std::vector<std::string>{"P01"}));
  // Between the cards, on the connector: nothing.
  support::click(view->rows(), {view->cardRect(1).center().x(), view->cardRect(1).bottom() + 10});
  EXPECT_EQ(opened_.size(), 1u);

  QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(view->rows());
  ASSERT_NE(rows, nullptr);
  const auto [first, end] = view->shownRows();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 4);
  ASSERT_GE(rows->childCount(), end - first + 1);
  QAccessibleInterface* card = rows->child(2);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->role(), QAccessible::Button);
  EXPECT_EQ(card->text(QAccessible::Name),
            pelorin::TimelineCardCanvas::accessibleName(view->canvas().items()[2], utc));
  EXPECT_EQ(rows->indexOfChild(card), 2);
  card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened_, (std::vector<std::string>{"P01", "P02"}));
  // The footer's button is an ordinary one among them.
  bool footer = false;
  for (int k = 0; k < rows->childCount(); ++k) {
    QAccessibleInterface* child = rows->child(k);
    footer = footer || (child && child->object() == view->loadMoreButton());
  }
  EXPECT_TRUE(footer);
}

} // namespace
