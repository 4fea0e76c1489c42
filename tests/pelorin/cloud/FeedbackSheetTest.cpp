// The rating and comments sheet on screen against the stand-in, with real keys and clicks: the
// stars as the service's rating sets them and as taps change it (read back from the service),
// what a failed rating read leaves, comments sent exactly as typed, refused, held and abandoned,
// authors, and copying across comments. The stand-in's journal says what went over the wire.
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/cloud/FeedbackSheet.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/images/DemoPictures.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

using pelorin::FeedbackSheet;
using support::waitUntil;
using namespace std::chrono_literals;

// Tests sign in first, then seed the photo, then open the sheet: the photo is stored under Anna's
// id, and the sheet is built from the signed-in account and `photo_`. Whatever the service should
// hold or answer must be arranged before open(), because the sheet loads as it is shown.
class FeedbackSheetTest : public accounttest::AccountServiceTest {
public:
  std::string seedPhoto() {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 48, 32, 1);
    photo_ = standin::seedPhoto(standin().store(), anna_.id, seed).photoId;
    return photo_;
  }

  pelorin::CloudActions actions() { return pelorin::CloudActions::forSignedIn(account()); }

  // The sheet over the signed-in account, shown; waits for its load unless `settle` is false.
  std::unique_ptr<FeedbackSheet> open(bool settle = true) {
    auto sheet = std::make_unique<FeedbackSheet>(actions(), photo_);
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    if (settle) {
      EXPECT_TRUE(idle(*sheet));
    }
    return sheet;
  }

  // Waits for the sheet's operation to end, whether it succeeded, failed or was abandoned; the
  // tests then look at the message or the contents to tell which.
  static bool idle(const FeedbackSheet& sheet) {
    return waitUntil([&] { return !sheet.operation().busy(); });
  }

  // How many stars are filled, and which star offers clearing (0 for none).
  static std::pair<int, int> stars(const FeedbackSheet& sheet) {
    int filled = 0;
    int clearing = 0;
    // A rating of 4 gives {4, 4}: stars 1 to 4 are filled and star 4 offers to clear. A star that
    // does not offer clearing must name its own value, which is checked on the way.
    for (int value = 1; value <= 5; ++value) {
      filled += sheet.starFilled(value) ? 1 : 0;
      const QString tip = sheet.starButton(value)->toolTip();
      if (tip == QStringLiteral("清除评分")) {
        clearing = value;
      } else {
        EXPECT_EQ(tip, QString::number(value) + QStringLiteral(" 星"));
      }
    }
    return {filled, clearing};
  }

  // One line for each journal entry whose target starts with `prefix`, in journal order. The space
  // before the body is left out when there is no body, so a bare GET reads "GET /api/...".
  std::vector<std::string> sent(std::string_view prefix) const {
    std::vector<std::string> lines;
    for (const auto& entry : journal()) {
      if (entry.target.starts_with(prefix)) {
        lines.push_back(entry.method + " " + entry.target + (entry.body.empty() ? "" : " ") +
                        entry.body);
      }
    }
    return lines;
  }

  std::optional<std::int64_t> serviceRating() { return fixtures::await(actions().rating(photo_)); }

  void answer(const std::string& method, const std::string& path, int status,
              const std::string& body, int times = 0) {
    hostile("method=" + method + " path=" + path + " times=" + std::to_string(times) +
            " status=" + std::to_string(status) + " body=" + accounttest::encoded(body));
  }

  // Types `text` into `widget`, one key per character (Chinese ones too).
  static void typeInto(QWidget* widget, const QString& text) {
    // The key code is the upper-case code point, so 'a' goes out as Qt::Key_A, while the text sent
    // along keeps the character as written. The loop goes by UTF-16 unit, so a character outside
    // the basic plane would arrive as two key events.
    for (const QChar character : text) {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(character.toUpper().unicode()),
                          QString(character), {});
    }
  }

  static void clickOn(const QWidget* widget) {
    support::click(widget, widget->rect().center());
  }

  std::string photo_;
};

TEST_F(FeedbackSheetTest, StarsShowTheServicesRatingAndTapsChangeIt) {
  signedIn();
  seedPhoto();
  struct Row {
    const char* what;
    // Set on the service before the sheet opens, or answered instead of the service's.
    std::optional<std::int64_t> rated;
    std::optional<std::string> answered;
    std::pair<int, int> shown;
    // A star tapped, and the rating then shown and kept by the service.
    int tap;
    std::optional<std::int64_t> after;
  };
  // A rating above the range fills all five stars but leaves none offering to clear, as no star
  // stands for 9. A tap of 0 marks a row that checks the opening state and taps nothing.
  const Row rows[] = {
      {"not rated, star 4", std::nullopt, std::nullopt, {0, 0}, 4, 4},
      {"rated 4, star 4 clears", 4, std::nullopt, {4, 4}, 4, std::nullopt},
      {"rated 4, star 2", 4, std::nullopt, {4, 4}, 2, 2},
      {"rated 9 by the answer", std::nullopt, R"({"myRating":9})", {5, 0}, 0, std::nullopt},
      {"rated 0 by the answer", std::nullopt, R"({"myRating":0})", {0, 0}, 0, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    standin().hostile().clear();
    // Sets the rating afresh, none included, because the row before may have left another one
    // behind.
    fixtures::await(actions().rate(photo_, row.rated));
    if (row.answered) {
      answer("GET", "/api/photos/*/my-rating", 200, *row.answered);
    }
    auto sheet = open();
    EXPECT_EQ(stars(*sheet), row.shown);
    if (row.tap == 0) {
      continue;
    }
    clickOn(sheet->starButton(row.tap));
    ASSERT_TRUE(idle(*sheet));
    EXPECT_EQ(sheet->rating(), row.after);
    const int filled = static_cast<int>(row.after.value_or(0));
    // The star just chosen is both the last one filled and the one that clears: a tap on 2 gives
    // {2, 2}, and a cleared rating gives {0, 0}.
    EXPECT_EQ(stars(*sheet), std::make_pair(filled, filled));
    // Asked of the service anew, so that a star changed on screen alone would not pass.
    EXPECT_EQ(serviceRating(), row.after);
  }
}

TEST_F(FeedbackSheetTest, AFailedRatingReadAsksForNoComments) {
  signedIn();
  seedPhoto();
  // With a comment in store, an empty list below means that the comments were not fetched, not
  // that there were none.
  fixtures::await(actions().comment(photo_, "好"));
  answer("GET", "/api/photos/*/my-rating", 500, R"({"error":"服务暂时不可用"})");
  // The same request made directly gives the expected text as status, space, message. The sheet
  // shows the message alone, so the first four characters, "500 ", are dropped when the status bar
  // is compared.
  const std::string expected = accounttest::failureOf(actions().rating(photo_));
  (*harness_)->journal().clear();
  auto sheet = open();
  ASSERT_TRUE(sheet->operation().message());
  EXPECT_EQ("500 " + sheet->operation().message()->toStdString(), expected);
  EXPECT_EQ(sheet->statusBar()->shownText().toStdString(), expected.substr(4));
  // The journal was cleared just before opening; otherwise the comment posted during the set-up
  // would be found under this prefix.
  EXPECT_TRUE(sent("/api/photos/" + photo_ + "/comments").empty());
  EXPECT_EQ(stars(*sheet), std::make_pair(0, 0));
  EXPECT_TRUE(sheet->comments().empty());
  EXPECT_TRUE(sheet->commentsView()->toPlainText().isEmpty());
}

TEST_F(FeedbackSheetTest, ACommentGoesOutExactlyAsTypedAndComesFirst) {
  signedIn();
  seedPhoto();
  fixtures::await(actions().comment(photo_, "早先的评论"));
  auto sheet = open();
  ASSERT_EQ(sheet->comments().size(), 1u);
  (*harness_)->journal().clear();
  // Spaces alone do not count as a comment, though spaces around other text are kept and sent.
  typeInto(sheet->field(), QStringLiteral("   "));
  EXPECT_FALSE(sheet->sendButton()->isEnabled());
  sheet->field()->clear();
  typeInto(sheet->field(), QStringLiteral("  好看"));
  // Return breaks the line and sends nothing.
  QTest::keyClick(sheet->field(), Qt::Key_Return);
  typeInto(sheet->field(), QStringLiteral("  "));
  EXPECT_TRUE(sheet->sendButton()->isEnabled());
  // Lets anything that Return might have queued run before the journal is found empty.
  QCoreApplication::processEvents();
  const std::string comments = "/api/photos/" + photo_ + "/comments";
  EXPECT_TRUE(sent(comments).empty());
  QTest::keyClick(sheet->field(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(idle(*sheet));
  // The POST is the last entry under this path, so the new comment came into the list without the
  // list being read again.
  EXPECT_EQ(sent(comments).back(), "POST " + comments + R"( {"content":"  好看\n  "})");
  ASSERT_EQ(sheet->comments().size(), 2u);
  EXPECT_EQ(sheet->comments()[0].content, "  好看\n  ");
  EXPECT_TRUE(sheet->field()->toPlainText().isEmpty());
  EXPECT_FALSE(sheet->sendButton()->isEnabled());
  // The author stands on a line of their own, followed by the content with its leading spaces and
  // its line break untouched.
  EXPECT_TRUE(sheet->commentsView()->toPlainText().startsWith(QStringLiteral("Anna\n  好看\n  \n")));

  // One character too many: the service refuses and the text stays.
  const QString longText(1001, u'长');
  sheet->field()->setPlainText(longText);
  clickOn(sheet->sendButton());
  ASSERT_TRUE(idle(*sheet));
  EXPECT_EQ(sheet->operation().message(), QStringLiteral("评论不能超过 1000 字"));
  EXPECT_EQ(sheet->field()->toPlainText(), longText);
  EXPECT_EQ(sheet->comments().size(), 2u);
}

TEST_F(FeedbackSheetTest, AuthorsFallBackAndSelectionCopiesAcrossComments) {
  using Author = pelorin::PhotoComment::Author;
  // The name comes first, then the username, then a general word for a user. An empty string
  // counts as missing, just like an absent one.
  const std::pair<Author, const char*> authors[] = {
      {{"Ann", "ann"}, "Ann"},  {{std::nullopt, "ann"}, "ann"}, {{"", "ann"}, "ann"},
      {{"", ""}, "用户"},       {{std::nullopt, std::nullopt}, "用户"},
  };
  for (const auto& [author, shown] : authors) {
    EXPECT_EQ(FeedbackSheet::authorOf(author), QString::fromUtf8(shown));
  }

  signedIn();
  seedPhoto();
  answer("GET", "/api/photos/*/comments", 200,
         R"({"comments":[{"id":"c1","content":"第一行\n第二行","user":{"name":"","username":null}},)"
         R"({"id":"c2","content":"好","user":{"name":"Ann","username":"ann"}}]})");
  auto sheet = open();
  QTextEdit* view = sheet->commentsView();
  view->selectAll();
  view->copy();
  // The selection runs through both comments as one text: author and content lines follow one
  // another with no blank line between, and the nameless author is copied as shown.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("用户\n第一行\n第二行\nAnn\n好"));
}

TEST_F(FeedbackSheetTest, WhileACallIsHeldOnlyTheWindowsCloseButtonCloses) {
  signedIn();
  seedPhoto();
  auto sheet = open();
  // The rule must be in place before the click, so that the POST is caught and its answer held
  // back.
  const std::size_t held = standin().hostile().add(
      standin::parseHostileRule("method=POST path=/api/photos/*/comments hold"));
  typeInto(sheet->field(), QStringLiteral("好看"));
  clickOn(sheet->sendButton());
  // waitHeld gets no time of its own; waitUntil does the waiting, so the sheet can go on working
  // in this thread meanwhile.
  ASSERT_TRUE(waitUntil([&] { return standin().hostile().waitHeld(held, 1, 0ms); }));
  for (QWidget* control : std::initializer_list<QWidget*>{
           sheet->doneButton(), sheet->sendButton(), sheet->field(), sheet->starButton(3)}) {
    EXPECT_FALSE(control->isEnabled());
  }
  QTest::keyClick(sheet.get(), Qt::Key_Escape);
  EXPECT_TRUE(sheet->isVisible());
  // The window's close button.
  sheet->close();
  EXPECT_FALSE(sheet->isVisible());
  // The answer is still held here, so it is the closing that ended the operation.
  ASSERT_TRUE(idle(*sheet));
  // Now the late answer may come. It must bring no message and no comment, and the typed text
  // stays as it was.
  standin().hostile().release(held, 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(sheet->operation().message());
  EXPECT_TRUE(sheet->comments().empty());
  EXPECT_EQ(sheet->field()->toPlainText(), QStringLiteral("好看"));
}

} // namespace
