// The revision browser on screen against the stand-in: pages as the service hands them out and
// as hostile answers shape them (failures, repeated ids, a cursor handed back, ids that cannot
// go into a path), the rows' texts, the detail with its picture fetched with the token, the
// selection the sheet makes once and the one the user makes, the paging button, the sheet's
// size, and a close while a page is held.
#include "ostrel/base/IsoDate.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/cloud/RevisionBrowserSheet.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/kit/DateText.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::RevisionBrowserSheet;
using support::waitUntil;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// A revision as the service writes it.
std::string revision(const std::string& id, const std::string& extra = {},
                     const std::string& status = "READY",
                     const std::string& createdAt = "2025-03-07T08:05:09.123Z") {
  // The arguments go into the JSON unescaped, so they must not contain quotes or backslashes. A
  // non-empty `extra` replaces all the fields of the asset, which is how a test leaves the width
  // and height out.
  return R"({"id":")" + id + R"(","operation":"EDIT","processingStatus":")" + status +
         R"(","createdAt":")" + createdAt + R"(","asset":{)" +
         (extra.empty() ? R"("width":4000,"height":3000,"fileSize":3400000)" : extra) + "}}";
}

std::string page(const std::vector<std::string>& revisions,
                 const std::optional<std::string>& next = std::nullopt) {
  // Without `next` the nextCursor field is left out altogether, which marks the last page.
  std::string list;
  for (const auto& one : revisions) {
    list += (list.empty() ? "" : ",") + one;
  }
  return R"({"revisions":[)" + list + "]" + (next ? R"(,"nextCursor":")" + *next + "\"" : "") +
         "}";
}

// A test signs in, then seeds real revisions or scripts the answers, and opens the sheet; the
// journal afterwards tells which pages were asked for.
class RevisionBrowserSheetTest : public accounttest::AccountServiceTest {
public:
  // A photo of Anna's with `count` revisions, the newest last.
  std::vector<std::string> seedRevisions(int count) {
    // The ids come back oldest first, while the sheet lists the newest first, so tests compare
    // against the reversed vector.
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(0, 48, 32, 1);
    const auto seeded = standin::seedPhoto(standin().store(), anna_.id, seed);
    photo_ = seeded.photoId;
    std::vector<std::string> ids{seeded.revisionId};
    for (int i = 1; i < count; ++i) {
      // Moves the service's clock so that each revision has its own creation time and the order of
      // the list is settled.
      harness_->clock().advance(1s);
      // The width tells the revisions apart: number 1 is 41 × 30, while the first one, seeded with
      // the photo, is 48 × 32.
      ids.push_back(standin::seedRevision(standin().store(), photo_,
                                          standin::makeDemoPhoto(i, 40 + i, 30, 1),
                                          standin::RevisionOperation::Edit));
    }
    return ids;
  }

  // Answers the `from`-th GET of the revisions from then on (`times` of them, 0 for all) with
  // `status` and `body`.
  std::size_t answer(int from, const std::string& body, int status = 200, int times = 1) {
    // The body is encoded because the parts of a rule are separated by spaces, which JSON text may
    // contain.
    return standin().hostile().add(standin::parseHostileRule(
        "method=GET path=/api/photos/*/revisions from=" + std::to_string(from) +
        " times=" + std::to_string(times) + " status=" + std::to_string(status) +
        " body=" + accounttest::encoded(body)));
  }

  // Returns once the first page has been answered, or has failed, so tests can look at the rows at
  // once. Tests that script the answers seed no photo, and any id will do for them.
  std::unique_ptr<RevisionBrowserSheet> open() {
    auto sheet =
        std::make_unique<RevisionBrowserSheet>(account(), anna_.id, photo_.empty() ? "p1" : photo_);
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    EXPECT_TRUE(idle(*sheet));
    return sheet;
  }

  static bool idle(const RevisionBrowserSheet& sheet) {
    return waitUntil([&] { return !sheet.operation().busy(); });
  }

  static std::vector<std::string> listed(const RevisionBrowserSheet& sheet) {
    std::vector<std::string> ids;
    for (const auto& entry : sheet.entries()) {
      ids.push_back(entry.id);
    }
    return ids;
  }

  static void clickOn(const QWidget* widget) { support::click(widget, widget->rect().center()); }

  // Clicks the row `row` of the list.
  static void clickRow(const RevisionBrowserSheet& sheet, int row,
                       Qt::KeyboardModifiers modifiers = {}) {
    // visualRect is in the coordinates of the viewport, so the click goes there and not to the
    // list itself. The row has to be scrolled into view.
    QListView* list = sheet.list();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    support::click(list->viewport(), rect.center(), modifiers);
  }

  // The cursors of the pages asked for ("-" for the first).
  std::vector<std::string> pagesAsked() const {
    std::vector<std::string> cursors;
    for (const auto& entry : journal()) {
      // Picks out the list requests only: in "/api/photo-revisions/…" a hyphen stands before the
      // word, so picture fetches do not match.
      if (entry.target.find("/revisions") != std::string::npos) {
        const auto at = entry.target.find("cursor=");
        // Skips the seven characters of "cursor=" and takes the rest of the target, so the cursor
        // has to be the last parameter: "…cursor=c1" gives "c1".
        cursors.push_back(at == std::string::npos ? "-" : entry.target.substr(at + 7));
      }
    }
    return cursors;
  }

  static bool pagingShown(const RevisionBrowserSheet& sheet) {
    // Asks whether the button is hidden within the sheet, whatever the state of the window itself.
    // isVisibleTo wants a non-const widget, hence the cast; the sheet is not changed.
    return sheet.pagingButton()->isVisibleTo(&const_cast<RevisionBrowserSheet&>(sheet));
  }

  std::string photo_;
};

TEST_F(RevisionBrowserSheetTest, TwentyFiveRevisionsComeInThreePages) {
  signedIn();
  const auto ids = seedRevisions(25);
  auto sheet = open();
  EXPECT_EQ(sheet->entries().size(), 10u);
  // The sheet selects the newest revision by itself, which is the last id seeded and the first
  // row.
  EXPECT_EQ(sheet->selected(), ids.back());
  EXPECT_EQ(sheet->list()->selectionModel()->selectedRows().front().row(), 0);
  // The user's choice holds across pages.
  clickRow(*sheet, 3);
  // Newest first, row 3 of 25 is index 24 − 3 = 21.
  EXPECT_EQ(sheet->selected(), ids[21]);
  ASSERT_TRUE(pagingShown(*sheet));
  EXPECT_EQ(sheet->pagingButton()->text(), QStringLiteral("加载更多"));
  clickOn(sheet->pagingButton());
  ASSERT_TRUE(idle(*sheet));
  EXPECT_EQ(sheet->entries().size(), 20u);
  clickOn(sheet->pagingButton());
  ASSERT_TRUE(idle(*sheet));
  EXPECT_EQ(sheet->entries().size(), 25u);
  EXPECT_EQ(listed(*sheet), std::vector<std::string>(ids.rbegin(), ids.rend()));
  EXPECT_FALSE(pagingShown(*sheet));
  // The pages added rows below the chosen one, and neither of them may move the selection back to
  // the newest.
  EXPECT_EQ(sheet->selected(), ids[21]);
  EXPECT_EQ(pagesAsked().size(), 3u);

  // Ctrl+click on the selected row clears the choice: the placeholder beside the rows.
  clickRow(*sheet, 3, Qt::ControlModifier);
  EXPECT_EQ(sheet->selected(), std::nullopt);
  EXPECT_TRUE(sheet->placeholder()->isVisible());
  EXPECT_EQ(sheet->placeholder()->text(), QStringLiteral("暂无版本"));
  EXPECT_EQ(sheet->imageView(), nullptr);
  // Only the choice is gone; the rows stay.
  EXPECT_EQ(sheet->list()->model()->rowCount(), 25);
}

TEST_F(RevisionBrowserSheetTest, TheDetailShowsTheChosenRevisionFetchedWithTheToken) {
  signedIn();
  const auto ids = seedRevisions(2);
  auto sheet = open();
  ASSERT_NE(sheet->imageView(), nullptr);
  const std::string wanted = "/api/photo-revisions/" + ids[1] + "/file?variant=detail";
  // The view is asked for anew on each turn, since the sheet has none while nothing is selected.
  ASSERT_TRUE(waitUntil([&] { return sheet->imageView()->image().bitmap().has_value(); }));
  EXPECT_EQ(sheet->dimensionsLabel()->text(), QStringLiteral("41 \u00D7 30"));
  // Compares the whole target, query included, and notes a request without a token as "(none)", so
  // that it shows up in the list instead of being passed over.
  const auto fetches = [&](const std::string& target) {
    std::vector<std::string> authorizations;
    for (const auto& entry : journal()) {
      if (entry.target == target) {
        authorizations.emplace_back(entry.header("Authorization").value_or("(none)"));
      }
    }
    return authorizations;
  };
  // The journal names the bearer of the token sent.
  EXPECT_THAT(fetches(wanted), ElementsAre("bearer of user " + anna_.id));
  // With two revisions, row 1 is the older one, the 48 × 32 picture seeded with the photo.
  clickRow(*sheet, 1);
  EXPECT_EQ(sheet->selected(), ids[0]);
  ASSERT_TRUE(waitUntil([&] { return sheet->imageView()->image().bitmap().has_value(); }));
  EXPECT_EQ(sheet->dimensionsLabel()->text(), QStringLiteral("48 \u00D7 32"));
  EXPECT_EQ(fetches("/api/photo-revisions/" + ids[0] + "/file?variant=detail").size(), 1u);
}

TEST_F(RevisionBrowserSheetTest, NoRevisionsShowThePlaceholderAndNoPagingButton) {
  signedIn();
  // from=1 and times=0 answer every list request with an empty page.
  answer(1, page({}), 200, 0);
  auto sheet = open();
  EXPECT_TRUE(sheet->entries().empty());
  EXPECT_EQ(sheet->placeholder()->text(), QStringLiteral("暂无版本"));
  EXPECT_TRUE(sheet->placeholder()->isVisible());
  EXPECT_FALSE(pagingShown(*sheet));
}

TEST_F(RevisionBrowserSheetTest, AFailedFirstPageIsRetried) {
  signedIn();
  const auto ids = seedRevisions(3);
  // Only the first request gets the 503; the retry goes through to the seeded revisions.
  answer(1, R"({"error":"服务暂时不可用"})", 503);
  auto sheet = open();
  EXPECT_TRUE(sheet->entries().empty());
  ASSERT_TRUE(sheet->operation().message());
  EXPECT_FALSE(sheet->statusBar()->shownText().isEmpty());
  ASSERT_TRUE(pagingShown(*sheet));
  // The paging button doubles as the retry button, so it has to show even though there is no
  // cursor yet.
  EXPECT_EQ(sheet->pagingButton()->text(), QStringLiteral("重试"));
  clickOn(sheet->pagingButton());
  ASSERT_TRUE(idle(*sheet));
  EXPECT_EQ(listed(*sheet), std::vector<std::string>(ids.rbegin(), ids.rend()));
  EXPECT_FALSE(sheet->operation().message());
  EXPECT_FALSE(pagingShown(*sheet));
  // Neither request has a cursor: the retry asks for the first page again.
  EXPECT_THAT(pagesAsked(), ElementsAre("-", "-"));
}

TEST_F(RevisionBrowserSheetTest, PagingEndsWhenAPageAddsNothingOrHandsBackItsCursor) {
  signedIn();
  struct Row {
    const char* what;
    std::string second;
    std::vector<std::string> listed;
    bool more;
  };
  // In the first case the cursor is new, but both ids are known, so asking on could go round for
  // ever. In the second the page does add "c", yet its cursor is the one just sent. In the third
  // "c" is listed once, and the new cursor c2 keeps the paging open.
  const Row rows[] = {
      {"known ids only", page({revision("a"), revision("b")}, "c2"), {"a", "b"}, false},
      {"the cursor sent", page({revision("c")}, "c1"), {"a", "b", "c"}, false},
      {"a repeat within the page", page({revision("c"), revision("c")}, "c2"), {"a", "b", "c"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Rules and journal both carry over from row to row, so both are emptied before the next sheet
    // opens.
    standin().hostile().clear();
    (*harness_)->journal().clear();
    // The id "bad/id" would break the path of a picture's address; the sheet leaves that revision
    // out and keeps its neighbours.
    answer(1, page({revision("a"), revision("bad/id"), revision("b")}, "c1"));
    answer(2, row.second);
    auto sheet = open();
    EXPECT_THAT(listed(*sheet), ElementsAre("a", "b"));
    ASSERT_TRUE(pagingShown(*sheet));
    clickOn(sheet->pagingButton());
    ASSERT_TRUE(idle(*sheet));
    EXPECT_EQ(listed(*sheet), row.listed);
    EXPECT_EQ(sheet->cursor().has_value(), row.more);
    EXPECT_EQ(pagingShown(*sheet), sheet->cursor().has_value());
    EXPECT_THAT(pagesAsked(), ElementsAre("-", "c1"));
  }
}

TEST_F(RevisionBrowserSheetTest, RowsAndDetailSayWhatIsKnown) {
  pelorin::CloudRevision ready;
  ready.operation = "REPLACE";
  ready.processingStatus = "READY";
  ready.createdAt = "2025-03-07T08:05:09.123Z";
  auto failed = ready;
  failed.processingStatus = "FAILED";
  auto processing = ready;
  processing.processingStatus = "PENDING";
  // The same moment without fractions of a second: such a date gives no time text, as the last row
  // below expects.
  auto whole = ready;
  whole.createdAt = "2025-03-07T08:05:09Z";
  const auto date = ostrel::parseIsoDate(ready.createdAt);
  ASSERT_TRUE(date);
  // Built with the sheet's own formatter, so the expectation holds in whatever locale and time
  // zone the test runs.
  const QString time = pelorin::DateText::abbreviatedDateTime(*date);
  struct Row {
    const pelorin::CloudRevision* revision;
    std::optional<QString> time;
    QString state;
  };
  for (const Row& row : {Row{&ready, time, ""}, Row{&failed, time, "处理失败"},
                         Row{&processing, time, "处理中"}, Row{&whole, std::nullopt, ""}}) {
    const auto text = RevisionBrowserSheet::rowText(*row.revision);
    EXPECT_EQ(text.title, QStringLiteral("替换"));
    EXPECT_EQ(text.time, row.time);
    EXPECT_EQ(text.state, row.state);
  }

  struct Size {
    std::optional<QRect> screen;
    QSize sheet;
  };
  // With no screen known the sheet is 860 × 560. A screen of 1000 × 700 brings it down to 800 ×
  // 490, and one of 2000 × 1200 leaves the width at 860 but allows a height of 610.
  for (const Size& size : {Size{std::nullopt, {860, 560}}, Size{QRect(0, 0, 1000, 700), {800, 490}},
                           Size{QRect(0, 25, 2000, 1200), {860, 610}}}) {
    EXPECT_EQ(RevisionBrowserSheet::sheetSize(size.screen), size.sheet);
  }

  signedIn();
  // The asset has a file size but no width or height: the dimensions label is then empty and
  // hidden, while the size still shows.
  answer(1, page({revision("nosize", R"("fileSize":12000)", "FAILED")}));
  auto sheet = open();
  ASSERT_EQ(sheet->entries().size(), 1u);
  EXPECT_TRUE(sheet->dimensionsLabel()->text().isEmpty());
  EXPECT_FALSE(sheet->dimensionsLabel()->isVisible());
  // Counted in thousands: 12,000 bytes are 12 KB.
  EXPECT_EQ(sheet->sizeLabel()->text(), QStringLiteral("12 KB"));
  EXPECT_EQ(sheet->list()->width(), 206);
  EXPECT_EQ(sheet->size(), RevisionBrowserSheet::sheetSize(
                               QGuiApplication::primaryScreen()->availableGeometry()));
}

TEST_F(RevisionBrowserSheetTest, ClosingWhileAPageIsHeldIsQuiet) {
  signedIn();
  seedRevisions(2);
  const std::size_t held = standin().hostile().add(
      standin::parseHostileRule("method=GET path=/api/photos/*/revisions hold"));
  // Not made with open(), which waits for the sheet to be idle and would wait in vain while the
  // page is held.
  auto sheet = std::make_unique<RevisionBrowserSheet>(account(), anna_.id, photo_);
  sheet->show();
  ASSERT_TRUE(waitUntil([&] { return standin().hostile().waitHeld(held, 1, 0ms); }));
  EXPECT_TRUE(sheet->operation().busy());
  EXPECT_TRUE(sheet->doneButton()->isEnabled());
  EXPECT_TRUE(sheet->list()->isEnabled());
  // Until the first page is answered the sheet must not claim that there are no revisions, so the
  // placeholder stays blank.
  EXPECT_EQ(sheet->placeholder()->text(), QString());
  sheet->close();
  // Destroyed before the release, so the answer finds the request's owner gone.
  sheet.reset();
  standin().hostile().release(held, 1);
  // The answer reaches nobody.
  ASSERT_TRUE((*harness_)->journal().waitFor(
      [](const standin::JournalEntry& entry) {
        return entry.target.find("/revisions") != std::string::npos && entry.status != 0;
      },
      5s));
  // Runs what the late answer may have queued while the test is still going, so that a callback
  // into the destroyed sheet would surface here.
  QCoreApplication::processEvents();
}

} // namespace
