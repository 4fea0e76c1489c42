// The review sheet against the stand-in's reviews: what each content state shows (the empty
// state, the reviews with their scores, days and adopted marks, the failures with "重试"), the
// retry that cancels and reloads, and the sheet closing when the user signs out.
#include "pelorin/cloud/CloudReviewSheet.hpp"

#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Reviews.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

using pelorin::CloudReviewSheet;
using Content = CloudReviewSheet::Content;

// Both photos belong to anna_, so a review filed under other_ is foreign to the sheet by its photo
// id and not by its owner. Each test signs in, stores reviews or sets hostile rules, and then
// calls shown(); the order matters because the sheet loads when it opens.
class CloudReviewSheetTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 60, 40, 1);
    photo_ = standin::seedPhoto(harness->store(), anna_.id, seed).photoId;
    seed.jpeg = standin::makeDemoPhoto(2, 60, 40, 1);
    other_ = standin::seedPhoto(harness->store(), anna_.id, seed).photoId;
  }

  // A review the sheet accepts as it stands, bound to photo_ and without score or text. Tests set
  // just the fields they check.
  standin::ReviewRow row(const std::string& id) const {
    standin::ReviewRow row;
    row.id = id;
    row.photoId = photo_;
    // Half past four in the afternoon UTC is already May 2 at UTC+8. The expected "2024.05.01"
    // therefore depends on the time zone that shown() passes to the sheet.
    row.createdAt = "2024-05-01T16:30:00.000Z";
    row.assistantName = "助手";
    return row;
  }

  // Called with no rows, this leaves an answer without reviews, which the sheet shows as the empty
  // state and not as a failure.
  void store(std::vector<standin::ReviewRow> rows, std::optional<std::string> replyId = {}) {
    standin::storeReviews(standin().store(), photo_, {replyId.value_or(photo_), std::move(rows)});
  }

  // The sheet for anna's photo, shown, once its load has ended (or `until` holds).
  std::unique_ptr<CloudReviewSheet> shown(const std::function<bool(CloudReviewSheet&)>& until = {}) {
    auto sheet = std::make_unique<CloudReviewSheet>(account(), photo_, nullptr, QTimeZone::utc());
    sheet->show();
    // EXPECT and not ASSERT, since a gtest ASSERT cannot return from a function that yields a
    // value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    // Leaving the spinner is not enough for the default wait: reviewsWritten() must hold too, so
    // that a test can read the view's text at once. A test that holds the answer back passes
    // `until`, as the default condition would not come true.
    EXPECT_TRUE(support::waitUntil([&] {
      return until ? until(*sheet) : sheet->content() != Content::spinner && sheet->reviewsWritten();
    }));
    return sheet;
  }

  // The returned number names the rule for waitHeld() and release().
  std::size_t holdReviews() {
    return standin().hostile().add(
        standin::parseHostileRule("method=GET path=/api/photos/*/ai-review hold"));
  }

  std::string photo_;
  std::string other_;
};

TEST_F(CloudReviewSheetTest, APhotoWithoutReviewsShowsTheEmptyState) {
  signedIn();
  store({});
  auto sheet = shown();
  EXPECT_EQ(sheet->content(), Content::empty);
  EXPECT_EQ(sheet->size(), QSize(490, 420));
  EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
  bool titled = false;
  for (const QLabel* label : sheet->findChildren<QLabel*>()) {
    titled = titled || (label->text() == "暂无评片" && label->isVisible());
  }
  EXPECT_TRUE(titled);
  EXPECT_TRUE(sheet->doneButton()->isEnabled());
}

TEST_F(CloudReviewSheetTest, ReviewsShowTheirScoresDaysAndAdoptedSections) {
  signedIn();
  auto plain = row("r1");
  plain.rating = 8;
  plain.title = "晨雾";
  plain.commentary = "层次丰富";
  plain.appliedFields = std::vector<std::string>{"title"};
  auto scaled = row("r2");
  // The second review takes the other branch of each choice: a ratingMax of 0 leaves a bare "8"
  // where the first shows "8 / 10", an unreadable date leaves the assistant's name alone in the
  // header, and without applied fields its section has no mark.
  scaled.assistantName = "色彩顾问";
  scaled.rating = 8;
  scaled.templateConfig = R"({"display":{"ratingMax":0}})";
  scaled.createdAt = "不是时间";
  scaled.description = "<b>不是标记</b>";
  store({plain, scaled});
  auto sheet = shown();
  ASSERT_EQ(sheet->content(), Content::reviews);
  // The adopted mark is an image inside the document, which plain text renders as the object
  // replacement character. Swapping in a check mark makes it comparable.
  const QStringList lines =
      sheet->reviewsView()->toPlainText().replace(QChar::ObjectReplacementCharacter, "✓").split('\n');
  // Each header is a row of two cells (the score trailing); a rule ends each review.
  EXPECT_EQ(lines, QStringList({"", "助手  2024.05.01", "8 / 10", "建议标题  ✓ 已采用", "晨雾",
                                "点评", "层次丰富", "", "色彩顾问", "8", "建议描述",
                                "<b>不是标记</b>", ""}))
      << sheet->reviewsView()->toPlainText().toStdString();
}

TEST_F(CloudReviewSheetTest, FailuresShowTheirTextsWithRetry) {
  signedIn();
  const std::string reviews = "/api/photos/" + photo_ + "/ai-review";
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::string expected;
  } cases[] = {
      {"a review without its assistant",
       [&] {
         // The stored row is complete; the rule strips the assistant from the answer on its way
         // out.
         store({row("r1")});
         hostile("method=GET path=" + reviews + " drop=aiReviews.assistant");
       },
       "暂时无法读取评片"},
      {"another photo's review",
       [&] {
         auto foreign = row("r1");
         foreign.photoId = other_;
         store({foreign});
       },
       "评片与当前照片不符"},
      {"a failing service", [&] { hostile("method=GET path=" + reviews + " times=0 status=500"); }, ""},
  };
  for (const auto& c : cases) {
    // Rules of the case before must not reach this one. Its stored reviews may stay, as each case
    // stores its own or fails whatever is stored.
    standin().hostile().clear();
    c.arrange();
    auto sheet = shown();
    ASSERT_EQ(sheet->content(), Content::failure) << c.what;
    if (!c.expected.empty()) {
      EXPECT_EQ(sheet->failureLabel()->text().toStdString(), c.expected) << c.what;
    } else {
      // The client's own text for the status, as every cloud view shows it.
      EXPECT_FALSE(sheet->failureLabel()->text().isEmpty());
      // This fetches a second time, so the 500 has to outlast the sheet's own load, hence times=0
      // in that rule. The first four characters of failureOf()'s string precede the text the label
      // holds.
      EXPECT_EQ(sheet->failureLabel()->text().toStdString(),
                accounttest::failureOf(pelorin::CloudReviewEntry::fetch(account(), photo_))
                    .substr(4));
    }
    EXPECT_TRUE(sheet->retryButton()->isVisible()) << c.what;
  }
}

TEST_F(CloudReviewSheetTest, RetryShowsTheSpinnerUntilTheAnswerArrives) {
  signedIn();
  store({});
  // Without a times setting the rule is spent on the first load, so the retry gets the stored
  // empty answer.
  hostile("method=GET path=/api/photos/*/ai-review status=500");
  auto sheet = shown();
  ASSERT_EQ(sheet->content(), Content::failure);
  // Added after the first load has failed, so that the retry is the request it catches.
  const std::size_t held = holdReviews();
  sheet->retryButton()->click();
  EXPECT_EQ(sheet->attempt(), 1);
  // Checked before the event loop turns again: the click itself must clear the failure and bring
  // back the spinner.
  EXPECT_EQ(sheet->content(), Content::spinner);
  EXPECT_FALSE(sheet->failure());
  // A zero timeout makes waitHeld() a poll, and waitUntil() keeps the event loop turning so that
  // the request can leave.
  ASSERT_TRUE(support::waitUntil(
      [&] { return standin().hostile().waitHeld(held, 1, std::chrono::milliseconds(0)); }));
  EXPECT_EQ(sheet->content(), Content::spinner);
  standin().hostile().release(held, 1);
  ASSERT_TRUE(support::waitUntil([&] { return sheet->content() != Content::spinner; }));
  EXPECT_EQ(sheet->content(), Content::empty);
}

TEST_F(CloudReviewSheetTest, SigningOutClosesTheSheet) {
  signedIn();
  store({});
  // The answer is held so that signing out meets a load still under way.
  const std::size_t held = holdReviews();
  auto sheet = shown([&](CloudReviewSheet&) {
    return standin().hostile().waitHeld(held, 1, std::chrono::milliseconds(0));
  });
  ASSERT_TRUE(sheet->isVisible());
  fixtures::await(account().clearSession(false));
  EXPECT_TRUE(support::waitUntil([&] { return !sheet->isVisible(); }));
  standin().hostile().clear();
  // The interrupted load leaves neither reviews nor a failure behind.
  EXPECT_FALSE(sheet->rows());
  EXPECT_FALSE(sheet->failure());
}

} // namespace
