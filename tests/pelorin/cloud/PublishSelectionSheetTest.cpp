// The publish sheet against the stand-in: its loop, its stop request, its failures and what it
// refuses while a publication runs. The stand-in's journal judges what was sent.
#include "pelorin/cloud/PublishSelectionSheet.hpp"

#include "fixtures/Await.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImage.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using pelorin::FeedCard;
using pelorin::PublishSelectionSheet;
using namespace std::chrono_literals;

namespace {

class PublishSelectionSheetTest : public accounttest::AccountServiceTest {
public:
  void SetUp() override {
    AccountServiceTest::SetUp();
    signedIn();
  }

  // `count` private photos of Anna, as her private listing gives them (newest first).
  std::vector<FeedCard> privateCards(int count) {
    // Each photo is a minute younger than the one before, which fixes the order of the listing.
    // With `count` 5, "照片 5" is stamped 240'000 ms after "照片 1" and comes back as cards[0].
    for (int i = 0; i < count; ++i) {
      standin::PhotoSeed seed;
      seed.title = accounttest::numbered("照片 ", i + 1);
      seed.jpeg = standin::makeDemoPhoto(static_cast<std::size_t>(i), 64, 48, 1);
      seed.createdAt = standin::Millis{1'700'000'000'000} + i * 60'000;
      standin::seedPhoto(standin().store(), anna_.id, seed);
    }
    pelorin::Feed feed;
    feed.mode = pelorin::Feed::Mode::photos;
    feed.visibility = "PRIVATE";
    feed.personalOnly = true;
    // Each load gives a new feed that replaces the old one, with the cards gathered so far. The
    // loop also ends when the listing has no more, and the check below then reports the shortfall
    // instead of hanging.
    while (feed.more && static_cast<int>(feed.cards.size()) < count) {
      feed = fixtures::await(feed.load(account()));
    }
    EXPECT_EQ(static_cast<int>(feed.cards.size()), count);
    // The requests made while listing must not count in what a test later reads from the journal.
    standin().journal().clear();
    return feed.cards;
  }

  // Opening again destroys the sheet opened before, so a reference from an earlier call must not
  // be used afterwards. `changes_` is not reset and goes on counting across sheets.
  PublishSelectionSheet& open(std::vector<FeedCard> cards, QWidget* parent = nullptr) {
    sheet_ =
        std::make_unique<PublishSelectionSheet>(account(), std::move(cards), previews_, parent);
    QObject::connect(sheet_.get(), &PublishSelectionSheet::changed, [this] { ++changes_; });
    sheet_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet_.get()));
    return *sheet_;
  }

  // The `occurrence`th publication from now on, held until released.
  struct Held {
    std::size_t rule;
    int occurrence;
  };
  // Occurrences are counted from the moment the rule is added, not from the start of the test:
  // after two finished publications, holdPublication(2) holds the fourth one overall. Add the rule
  // before the click, or the publication may pass before it can be held.
  Held holdPublication(int occurrence) {
    return {standin().hostile().add(standin::parseHostileRule(
                "method=POST path=/api/photos/*/publish from=" + std::to_string(occurrence) +
                " times=1 hold")),
            occurrence};
  }

  // The zero timeout leaves the waiting to waitUntil. A failed ASSERT returns from this helper
  // only, so the calling test still runs on.
  void waitHeld(Held held) {
    ASSERT_TRUE(support::waitUntil(
        [&] { return standin().hostile().waitHeld(held.rule, held.occurrence, 0ms); }));
  }
  void release(Held held) { standin().hostile().release(held.rule, held.occurrence); }

  // True at once if nothing is running, so call it only after the click that starts the run.
  bool idle() {
    return support::waitUntil([&] { return !sheet_->operation().busy(); });
  }

  // Asks the service afresh, so the answer does not depend on what the sheet or the card believes.
  // It is no publish request and leaves publications() unchanged.
  std::string visibilityOf(const FeedCard& card) {
    const QByteArray body = fixtures::await(account().request(
        pelorin::ServiceCall(QString::fromStdString("/api/photos/" + card.id()))));
    return ostrel::JsonDocument(std::string_view(body.constData(), body.size()))
        .root()
        .asObject()
        .requireString("visibility");
  }

  // Counts requests, not successes: a publication answered with 409 or 500 is included.
  int publications() const {
    int count = 0;
    for (const auto& entry : journal()) {
      count += entry.method == "POST" && entry.target.ends_with("/publish");
    }
    return count;
  }

  // Declared before the sheet that is given it: members are destroyed in reverse order, so the
  // previews outlive the sheet.
  pelorin::FeedPreviews previews_;
  std::unique_ptr<PublishSelectionSheet> sheet_;
  int changes_ = 0;
};

TEST_F(PublishSelectionSheetTest, OneCardIsPublishedAndTheSheetClosesItself) {
  const auto cards = privateCards(1);
  PublishSelectionSheet& sheet = open(cards);
  EXPECT_EQ(sheet.publishButton()->text(), QStringLiteral("公开 1 张照片"));
  EXPECT_EQ(sheet.cancelButton()->text(), QStringLiteral("取消"));
  EXPECT_FALSE(sheet.progressLabel()->isVisible());
  const Held held = holdPublication(1);
  QTest::mouseClick(sheet.publishButton(), Qt::LeftButton);
  waitHeld(held);
  // One card left in flight: the stop request has nothing to stop.
  EXPECT_TRUE(sheet.stopButton()->isVisible());
  EXPECT_FALSE(sheet.stopButton()->isEnabled());
  EXPECT_FALSE(sheet.publishButton()->isVisible());
  release(held);
  ASSERT_TRUE(support::waitUntil([&] { return !sheet.isVisible(); }));
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(visibilityOf(cards[0]), "PUBLIC");
}

TEST_F(PublishSelectionSheetTest, AFailureStopsAtItsCardAndTheNextRunPublishesTheRest) {
  const auto cards = privateCards(5);
  PublishSelectionSheet& sheet = open(cards);
  // The third publication is refused.
  hostile("method=POST path=/api/photos/*/publish from=3 times=1 status=409 body=" +
          accounttest::encoded(R"({"error":"照片版本已更新"})"));
  QTest::mouseClick(sheet.publishButton(), Qt::LeftButton);
  ASSERT_TRUE(idle());
  // The cards go out one at a time in the order given. Two succeed, the third is refused, and the
  // fourth and fifth are not sent, so 5 - 2 = 3 remain on the button.
  EXPECT_EQ(sheet.done().size(), 2u);
  EXPECT_TRUE(sheet.done().contains(cards[0].id()));
  EXPECT_TRUE(sheet.done().contains(cards[1].id()));
  EXPECT_EQ(sheet.progressLabel()->text(), QStringLiteral("已公开 2 / 5"));
  EXPECT_TRUE(sheet.progressLabel()->isVisible());
  EXPECT_EQ(sheet.operation().message(), QStringLiteral("照片版本已更新"));
  EXPECT_EQ(sheet.cancelButton()->text(), QStringLiteral("关闭"));
  EXPECT_EQ(sheet.publishButton()->text(), QStringLiteral("公开 3 张照片"));
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(changes_, 2);
  // Two accepted and one refused, while `changes_` counts only the two accepted.
  EXPECT_EQ(publications(), 3);

  // The rule was good for one request, so the third card goes through this time. This run adds
  // three publications: changes go from 2 to 5 and requests from 3 to 6.
  QTest::mouseClick(sheet.publishButton(), Qt::LeftButton);
  ASSERT_TRUE(support::waitUntil([&] { return !sheet.isVisible(); }));
  EXPECT_EQ(changes_, 5);
  // The run went on at the third card: two publications already done were not repeated.
  EXPECT_EQ(publications(), 6);
  for (const FeedCard& card : cards) {
    EXPECT_EQ(visibilityOf(card), "PUBLIC") << card.id();
  }
}

TEST_F(PublishSelectionSheetTest, AStopTakesEffectOnceThePhotoInFlightIsDone) {
  const auto cards = privateCards(4);
  PublishSelectionSheet& sheet = open(cards);
  const Held held = holdPublication(2);
  QTest::mouseClick(sheet.publishButton(), Qt::LeftButton);
  waitHeld(held);
  // The second of four is in flight, so two more could still be held back and the stop has
  // something to do.
  ASSERT_TRUE(sheet.stopButton()->isEnabled());
  QTest::mouseClick(sheet.stopButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet.stopButton()->isEnabled());
  release(held);
  ASSERT_TRUE(idle());
  // The photo in flight when the stop was asked for still counts as done; only the third and
  // fourth are left out.
  EXPECT_EQ(sheet.done().size(), 2u);
  EXPECT_TRUE(sheet.done().contains(cards[1].id()));
  EXPECT_EQ(sheet.publishButton()->text(), QStringLiteral("公开 2 张照片"));
  // A stop is not a failure, so it leaves no message.
  EXPECT_FALSE(sheet.operation().message());
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(publications(), 2);

  // With the last card in flight there is nothing left to stop after it.
  const Held last = holdPublication(2);
  // Two cards are left and the second of them is held. Reaching it also shows that the earlier
  // stop does not carry over, since that would end this run after one card.
  QTest::mouseClick(sheet.publishButton(), Qt::LeftButton);
  waitHeld(last);
  EXPECT_FALSE(sheet.stopButton()->isEnabled());
  release(last);
  ASSERT_TRUE(support::waitUntil([&] { return !sheet.isVisible(); }));
}

TEST_F(PublishSelectionSheetTest, WhilePublishingNeitherEscapeNorTheCloseButtonDismissIt) {
  const auto cards = privateCards(2);
  PublishSelectionSheet& sheet = open(cards);
  const Held held = holdPublication(1);
  QTest::mouseClick(sheet.publishButton(), Qt::LeftButton);
  waitHeld(held);
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_TRUE(sheet.isVisible());
  // close() gives false when the widget refuses the close event.
  EXPECT_FALSE(sheet.close());
  EXPECT_TRUE(sheet.isVisible());
  // A direct call to reject() skips both the key and the close event, so the sheet has to refuse
  // here as well.
  sheet.reject();
  EXPECT_TRUE(sheet.isVisible());
  release(held);
  ASSERT_TRUE(support::waitUntil([&] { return !sheet.isVisible(); }));
}

TEST_F(PublishSelectionSheetTest, IdleEscapeClosesWithoutPublishing) {
  PublishSelectionSheet& sheet = open(privateCards(2));
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
  EXPECT_EQ(publications(), 0);
}

TEST_F(PublishSelectionSheetTest, TheParentGoingDuringAPublicationEndsItSilently) {
  const auto cards = privateCards(2);
  auto parent = std::make_unique<QWidget>();
  parent->show();
  // The parent owns this sheet, so it is not put in `sheet_`, which would delete it a second time.
  // The pointer dangles once the parent is reset.
  auto* sheet = new PublishSelectionSheet(account(), cards, previews_, parent.get());
  QObject::connect(sheet, &PublishSelectionSheet::changed, [this] { ++changes_; });
  sheet->show();
  // The first answer comes one byte every 50 ms.
  hostile("method=POST path=/api/photos/*/publish times=1 trickle=50");
  QTest::mouseClick(sheet->publishButton(), Qt::LeftButton);
  // Gives a copy of the first publish entry, or nothing while none has arrived. The later wait may
  // dereference it unchecked because this one has already seen an entry.
  const auto publication = [&] {
    for (const auto& entry : journal()) {
      if (entry.target.ends_with("/publish")) {
        return std::optional(entry);
      }
    }
    return std::optional<standin::JournalEntry>();
  };
  // Some of the answer must be on its way before the parent goes. At 50 ms a byte, 40 bytes take
  // about two seconds, which leaves time to cut it off midway.
  ASSERT_TRUE(support::waitUntil([&] {
    const auto entry = publication();
    return entry && entry->bodyBytesSent > 0;
  }));
  parent.reset();
  // The client hung up before the end of the answer, and nothing of it reached anyone.
  ASSERT_TRUE(
      support::waitUntil([&] { return publication()->delivery == standin::BodyDelivery::Closed; }));
  // Lets events still queued run, so that a late signal would show up in the count. The second
  // card must not have been sent either.
  QCoreApplication::processEvents();
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(publications(), 1);
}

TEST_F(PublishSelectionSheetTest, ACardPassedTwiceIsPublishedOnce) {
  const auto cards = privateCards(2);
  PublishSelectionSheet& sheet = open({cards[0], cards[1], cards[0]});
  ASSERT_EQ(sheet.cards().size(), 2u);
  // Failing the second publication keeps the sheet open so its counts can be read; a full success
  // would close it. Were the repeated card kept, the label would end in 3 instead of 2.
  hostile("method=POST path=/api/photos/*/publish from=2 times=1 status=500");
  QTest::mouseClick(sheet.publishButton(), Qt::LeftButton);
  ASSERT_TRUE(idle());
  EXPECT_EQ(sheet.done().size(), 1u);
  EXPECT_EQ(sheet.publishButton()->text(), QStringLiteral("公开 1 张照片"));
  EXPECT_EQ(sheet.progressLabel()->text(), QStringLiteral("已公开 1 / 2"));
}

TEST_F(PublishSelectionSheetTest, TheGridIsShortUnderFiveCardsAndOnlyCellsInViewAskForPictures) {
  const auto cards = privateCards(60);
  {
    PublishSelectionSheet& four = open({cards.begin(), cards.begin() + 4});
    EXPECT_EQ(four.grid()->height(), PublishSelectionSheet::shortGridHeight);
  }
  standin().journal().clear();
  PublishSelectionSheet& sheet = open(cards);
  EXPECT_EQ(sheet.grid()->height(), PublishSelectionSheet::tallGridHeight);
  // The pictures of the cells kept (those in view and a screen around them) arrive; the others
  // are never asked for.
  const auto settled = [&] {
    // The kept cells are the half-open range from `first` to `end`. A failed picture counts as
    // settled here, since only the asking matters.
    const auto& cells = sheet.cells();
    const auto kept = cells.kept();
    for (int i = kept.first; i < kept.end; ++i) {
      const pelorin::RemoteImage* image = cells.controller(i);
      if (image == nullptr || (!image->bitmap() && !image->failed())) {
        return false;
      }
    }
    // An empty range would pass the loop without a single check, so it does not count as settled.
    return kept.end > kept.first;
  };
  ASSERT_TRUE(support::waitUntil(settled));
  const auto kept = sheet.cells().kept();
  EXPECT_EQ(kept.first, 0);
  EXPECT_LT(kept.end, 40);
  // (The four-card sheet's last requests may land after the journal was cleared.)
  EXPECT_GE(journal().size(), static_cast<std::size_t>(kept.end));
  EXPECT_LT(journal().size(), 40u);
  // Scrolling to the end asks for the last cards' pictures.
  auto* grid = static_cast<QAbstractScrollArea*>(sheet.grid());
  // Only the path is compared, as a part of the request target, so a query after it does not
  // matter.
  const std::string lastCover = cards.back().cover()->url().path().toStdString();
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  ASSERT_TRUE(support::waitUntil([&] {
    const auto entries = journal();
    return std::any_of(entries.begin(), entries.end(), [&](const standin::JournalEntry& entry) {
      return entry.target.find(lastCover) != std::string::npos;
    });
  }));
}

// A scroll step moves the shown cells by a blit and paints only the band it uncovers: after steps
// down and back up, what is on screen is what a whole repaint draws.
TEST_F(PublishSelectionSheetTest, ScrollStepsLeaveTheScreenAsAWholeRepaintDrawsIt) {
  PublishSelectionSheet& sheet = open(privateCards(60));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // Unlike in the test above, a failed picture is not enough: the comparison needs the real
  // pictures drawn before scrolling starts.
  ASSERT_TRUE(support::waitUntil([&] {
    const auto kept = sheet.cells().kept();
    for (int i = kept.first; i < kept.end; ++i) {
      const pelorin::RemoteImage* image = sheet.cells().controller(i);
      if (image == nullptr || !image->bitmap()) {
        return false;
      }
    }
    return kept.end > kept.first;
  }));
  auto* grid = static_cast<QAbstractScrollArea*>(sheet.grid());
  QWidget* viewport = grid->viewport();
  QScrollBar* bar = grid->verticalScrollBar();
  // Reads the pixels the window shows, whereas grab() below has the viewport draw itself anew.
  // Both are brought to one format because images of different formats do not compare equal.
  const auto onScreen = [&] {
    const QPoint at = viewport->mapTo(&sheet, QPoint(0, 0));
    return sheet.screen()
        ->grabWindow(sheet.winId(), at.x(), at.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  // The sign gives the direction: the bar stands 1, 3, 8 and then 5 single steps from the top,
  // unless it meets its end first.
  for (const int steps : {1, 2, 5, -3}) {
    for (int i = 0; i < std::abs(steps); ++i) {
      bar->setValue(bar->value() + (steps > 0 ? bar->singleStep() : -bar->singleStep()));
      // Lets each step be painted by itself; without this, several steps could merge into one
      // larger repaint and the narrow uncovered band would go untested.
      QCoreApplication::processEvents();
    }
    // Pictures arriving for cells that came into range repaint those cells.
    QCoreApplication::processEvents();
    const QImage whole = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen(), whole) << "after " << steps << " steps, at " << bar->value();
  }
}

} // namespace
