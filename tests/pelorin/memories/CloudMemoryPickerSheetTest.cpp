// The cloud photo picker on screen against the stand-in, with real input: which cards it draws,
// its status element page by page, the 1,000-pick limit, when it may save and what it hands on,
// the cover mark, its keys, a save held in flight, failures in orange and cancellations that
// never show. Pages come as canned answers of the stand-in's hostile engine.
#include "fixtures/Gate.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/CloudMemoryPickerSheet.hpp"
#include "pelorin/memories/CloudPickerGridView.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::CloudMemoryPickerSheet;
using pelorin::CloudPicker;
using support::waitUntil;
using ::testing::ElementsAre;
using accounttest::numbered;

const std::string firstPage = "/api/photos?limit=36&page=1&visibility=PRIVATE&personalOnly=true";

// An empty visibility leaves the field out altogether, so record("n1", "") gives a photo with no
// "visibility" key rather than one with an empty value. The id is pasted in without escaping, so
// it must not contain quotes or backslashes.
std::string record(const std::string& id, const std::string& visibility = "PRIVATE") {
  return R"({"id":")" + id + R"(","title":"照片 )" + id + R"(","url":"/api/files/)" + id +
         R"(.jpg")" + (visibility.empty() ? "" : R"(,"visibility":")" + visibility + "\"") + "}";
}

// A page of the photos listing: the records and the number of pages.
std::string page(const std::vector<std::string>& records, int totalPages) {
  // The comma goes in front of every record but the first, so two records give "a,b" and none
  // gives "[]".
  std::string list;
  for (const auto& one : records) {
    list += (list.empty() ? "" : ",") + one;
  }
  return R"({"photos":[)" + list + R"(],"totalPages":)" + std::to_string(totalPages) + "}";
}

// Leans on the default visibility of record(). The order of the ids is the order of the cells,
// which is what lets tests click by position.
std::vector<std::string> privatePhotos(const std::vector<std::string>& ids) {
  std::vector<std::string> records;
  for (const auto& id : ids) {
    records.push_back(record(id));
  }
  return records;
}

// The sheets are locals of the tests, so they are destroyed before the members here, which they
// use: they are built with previews_, and the default save action writes to saved_ through the
// captured this.
class CloudMemoryPickerSheetTest : public accounttest::AccountServiceTest {
public:
  // Answers the `from`-th GET of the photos listing from now on with 200 and `body` (or `status`).
  std::size_t answer(int from, const std::string& body, int status = 200,
                     standin::HostileAction action = standin::HostileAction::Status,
                     int times = 1) {
    standin::HostileRule rule;
    rule.method = "GET";
    rule.path = "/api/photos";
    rule.from = from;
    // How many matching requests the rule covers. With from 1 and times 2 it takes the next two
    // GETs, as needed when two sheets load at once.
    rule.times = times;
    rule.action = action;
    rule.status = status;
    rule.body = body;
    // The returned number names the rule for isHeld(); tests that hold nothing ignore it.
    return standin().hostile().add(rule);
  }

  // A sheet over the signed-in account, shown and active; `saved` collects what it hands on.
  std::unique_ptr<CloudMemoryPickerSheet> open(std::optional<CloudPicker::Excluded> excluded,
                                               std::vector<std::string> selection = {},
                                               CloudPicker::Save save = {}) {
    // An empty Save stands for the recording one, which stores the ids and completes at once. A
    // test that passes its own action therefore leaves saved_ untouched.
    if (!save) {
      save = [this](std::vector<std::string> ids, ostrel::CancelToken) {
        saved_.push_back(std::move(ids));
        return done();
      };
    }
    // An engaged `excluded`, even an empty set, opens the sheet in add mode; nullopt opens it in
    // choosing mode. The two differ in heading, button text and in whether zero picks may be
    // saved.
    auto sheet = std::make_unique<CloudMemoryPickerSheet>(
        account(), previews_, QStringLiteral("春日"), std::move(excluded), std::move(save),
        std::move(selection));
    sheet->show();
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns the
    // sheet. The window has to be exposed and active before tests send keys or grab pixels.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    sheet->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    return sheet;
  }

  // The co_return makes this a coroutine, so the caller gets a task that finishes without ever
  // waiting.
  static QCoro::Task<> done() { co_return; }

  // Turns the event loop (the client sends from it) until the stand-in holds that request.
  bool isHeld(std::size_t rule, int occurrence) {
    // The zero timeout turns waitHeld() into a poll. Waiting inside it would block the very event
    // loop the request has to leave from.
    return waitUntil([&] {
      return standin().hostile().waitHeld(rule, occurrence, std::chrono::milliseconds(0));
    });
  }

  // False means the wait gave up, so callers assert on it. True says only that the load ended,
  // with a page or with a failure.
  static bool settle(const CloudMemoryPickerSheet& sheet) {
    return waitUntil([&] { return !sheet.picker().loading(); });
  }

  // The ids of the cards drawn.
  static std::vector<std::string> drawn(const CloudMemoryPickerSheet& sheet) {
    // Positions count the visible cards, after the filter, and so differ from positions in
    // feed().cards.
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < sheet.picker().visible().size(); ++i) {
      ids.push_back(sheet.picker().shownCard(i).id());
    }
    return ids;
  }

  // Clicks the cell of the shown card `position`.
  static void click(const CloudMemoryPickerSheet& sheet, std::size_t position) {
    // The click is sent whether or not the cell is enabled, which lets a test show that a disabled
    // cell ignores it.
    auto& grid = sheet.grid();
    support::click(grid.viewport(), grid.cellRect(position).center());
  }

  // Whole targets with their queries, in journal order, so a page asked for twice appears twice.
  // Image requests under /api/files do not match the prefix.
  std::vector<std::string> pagesAsked() const {
    std::vector<std::string> found;
    for (const auto& entry : journal()) {
      if (entry.target.starts_with("/api/photos")) {
        found.push_back(entry.target);
      }
    }
    return found;
  }

  pelorin::FeedPreviews previews_;
  // One entry for each run of the default save action: a save of nothing adds an empty list, while
  // no save adds no entry.
  std::vector<std::vector<std::string>> saved_;
};

TEST_F(CloudMemoryPickerSheetTest, OnlyPrivatePhotosWithValidIdsAreDrawn) {
  signedIn();
  // Only p1 passes: s1 and u1 are not private, "bad.id" has a dot in its id, n1 carries no
  // visibility, and p2 is excluded below. The feed still keeps all six cards, so the filter acts
  // on what is shown and not on what is loaded.
  answer(1, page({record("p1"), record("s1", "SHARED"), record("u1", "PUBLIC"),
                  record("bad.id"), record("n1", ""), record("p2")},
                 1));
  auto sheet = open(CloudPicker::Excluded{"p2"});
  ASSERT_TRUE(settle(*sheet));
  EXPECT_THAT(drawn(*sheet), ElementsAre("p1"));
  EXPECT_EQ(sheet->picker().feed().cards.size(), 6u);
  EXPECT_EQ(sheet->grid().cells().count(), 1);
  EXPECT_EQ(sheet->heading(), "从云端图库添加");
  EXPECT_THAT(pagesAsked(), ElementsAre(firstPage));
  // The grid's one cell lies in its first column; the status element is gone.
  EXPECT_EQ(sheet->grid().cellRect(0).topLeft(), QPoint(0, 0));
  EXPECT_EQ(sheet->grid().cellRect(0).height(), 115);
  EXPECT_FALSE(sheet->grid().loadMoreButton()->isVisible());
  EXPECT_FALSE(sheet->grid().emptyState()->isVisible());
}

TEST_F(CloudMemoryPickerSheetTest, AnEmptyAddModeOffersMorePagesThenSaysNothingIsLeft) {
  signedIn();
  answer(1, page(privatePhotos({"p1", "p2"}), 2));
  answer(2, page(privatePhotos({"p3"}), 2));
  // All three photos are excluded, so no page ever yields a cell. After page 1 of 2 the grid must
  // still offer the next page; only after page 2 may it say that nothing is left.
  auto sheet = open(CloudPicker::Excluded{"p1", "p2", "p3"});
  ASSERT_TRUE(settle(*sheet));
  auto& grid = sheet->grid();
  EXPECT_TRUE(drawn(*sheet).empty());
  EXPECT_TRUE(grid.loadMoreButton()->isVisible());
  EXPECT_FALSE(grid.emptyState()->isVisible());
  support::click(grid.loadMoreButton(), grid.loadMoreButton()->rect().center());
  // Looked at before settle() turns the loop, while the answer for page 2 is still awaited.
  EXPECT_TRUE(sheet->picker().loading());
  EXPECT_TRUE(grid.spinner()->isVisible());
  ASSERT_TRUE(settle(*sheet));
  EXPECT_FALSE(grid.loadMoreButton()->isVisible());
  EXPECT_TRUE(grid.emptyState()->isVisible());
  EXPECT_THAT(pagesAsked(),
              ElementsAre(firstPage, "/api/photos?limit=36&page=2&visibility=PRIVATE&"
                                     "personalOnly=true"));
}

TEST_F(CloudMemoryPickerSheetTest, AThousandPicksDisableTheOtherCells) {
  signedIn();
  answer(1, page(privatePhotos({"p1", "p2"}), 1));
  std::vector<std::string> picks = {"p1"};
  // The loop adds 999 ids, which with p1 makes exactly 1000. The x ids are on no loaded page and
  // still count towards the limit.
  for (int i = 1; i < 1000; ++i) {
    picks.push_back(numbered("x", i));
  }
  auto sheet = open(std::nullopt, picks);
  ASSERT_TRUE(settle(*sheet));
  auto& grid = sheet->grid();
  EXPECT_EQ(sheet->saveButton()->text(), "确定 · 1000 张");
  // A picked cell stays enabled at the limit; otherwise no pick could be taken back to make room.
  EXPECT_TRUE(grid.cellEnabled(0));
  EXPECT_FALSE(grid.cellEnabled(1));
  // Assistive technology sees the same: titles, the pick, the disabled cell.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), 2);
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), "照片 p1");
  EXPECT_TRUE(list->child(0)->state().selected);
  EXPECT_FALSE(list->child(0)->state().disabled);
  EXPECT_FALSE(list->child(1)->state().selected);
  EXPECT_TRUE(list->child(1)->state().disabled);
  click(*sheet, 1);
  EXPECT_FALSE(sheet->picker().isSelected("p2"));
  // Dropping p1 leaves 999 picks, so p2 becomes pickable. Picking it appends it at the end and
  // brings the count back to 1000.
  click(*sheet, 0);
  EXPECT_TRUE(grid.cellEnabled(1));
  click(*sheet, 1);
  EXPECT_EQ(sheet->picker().selection().back(), "p2");
  EXPECT_EQ(sheet->picker().selection().size(), 1000u);
  EXPECT_TRUE(list->child(1)->state().selected);
  EXPECT_FALSE(list->child(0)->state().selected);
  // Its press toggles the cell as a click does.
  list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(sheet->picker().isSelected("p2"));
}

TEST_F(CloudMemoryPickerSheetTest, WhatMaySaveDependsOnTheModeAndTheLoad) {
  signedIn();
  // One rule holds both first pages: occurrence 1 and occurrence 2 are the requests of the two
  // sheets.
  const std::size_t held = answer(1, "", 200, standin::HostileAction::Hold, 2);
  auto adding = open(CloudPicker::Excluded{});
  auto choosing = open(std::nullopt);
  ASSERT_TRUE(isHeld(held, 1));
  ASSERT_TRUE(isHeld(held, 2));
  // Loading: neither may save.
  EXPECT_FALSE(adding->saveButton()->isEnabled());
  EXPECT_FALSE(choosing->saveButton()->isEnabled());
  // Clearing the rules releases the held requests, so both loads can end.
  standin().hostile().clear();
  ASSERT_TRUE(settle(*adding));
  ASSERT_TRUE(settle(*choosing));
  // With no picks, add mode has nothing to add and stays locked, while choosing mode accepts an
  // empty selection as an answer.
  EXPECT_FALSE(adding->saveButton()->isEnabled());
  EXPECT_EQ(adding->saveButton()->text(), "添加 0 张");
  EXPECT_TRUE(choosing->saveButton()->isEnabled());
  EXPECT_EQ(choosing->saveButton()->text(), "确定 · 0 张");
  EXPECT_EQ(choosing->heading(), "选择云端照片");
  support::click(choosing->saveButton(), choosing->saveButton()->rect().center());
  ASSERT_TRUE(waitUntil([&] { return !choosing->isVisible(); }));
  EXPECT_EQ(choosing->result(), QDialog::Accepted);
  // One save that handed on an empty list, which is not the same as no save at all.
  EXPECT_THAT(saved_, ElementsAre(std::vector<std::string>{}));
}

TEST_F(CloudMemoryPickerSheetTest, TheCoverFollowsTheFirstPickAndEarlierPicksCount) {
  signedIn();
  answer(1, page(privatePhotos({"p1", "p2", "p3"}), 2));
  // p9 is not on the loaded page, which is the first of two, yet it keeps its place among the
  // picks.
  auto sheet = open(std::nullopt, {"p2", "p9", "p1"});
  // Counted before their cards are loaded.
  EXPECT_EQ(sheet->saveButton()->text(), "确定 · 3 张");
  ASSERT_TRUE(settle(*sheet));
  EXPECT_EQ(*sheet->picker().cover(), "p2");
  const QImage before = sheet->grid().viewport()->grab().toImage();
  // Position 1 is p2. Unpicking it leaves p9 and p1, so the cover passes to p9 although that has
  // no card; picking it again puts it last, and the cover stays with p9.
  click(*sheet, 1);
  EXPECT_EQ(*sheet->picker().cover(), "p9");
  click(*sheet, 1);
  EXPECT_THAT(sheet->picker().selection(), ElementsAre("p9", "p1", "p2"));
  // The badge left p2's cell, and p2 keeps its pick border.
  const QImage after = sheet->grid().viewport()->grab().toImage();
  const QRect cell = sheet->grid().cellRect(1);
  // The grabbed image is in device pixels while cellRect() is in logical ones, so each point is
  // scaled before a pixel is read.
  const qreal ratio = before.devicePixelRatio();
  const QPoint badge = (cell.bottomLeft() + QPoint(12, -12)) * ratio;
  EXPECT_NE(before.pixelColor(badge), after.pixelColor(badge));
  // Samples the middle of the top edge, one pixel in. Only the blue channel is compared, with a
  // tolerance of 15.
  const QColor border = after.pixelColor((cell.topLeft() + QPoint(cell.width() / 2, 1)) * ratio);
  EXPECT_LT(std::abs(border.blue() - pelorin::Palette::accent().blue()), 16);
}

TEST_F(CloudMemoryPickerSheetTest, EscapeClosesAndReturnSaves) {
  signedIn();
  answer(1, page(privatePhotos({"p1"}), 1));
  auto closing = open(CloudPicker::Excluded{});
  ASSERT_TRUE(settle(*closing));
  support::key(closing.get(), Qt::Key_Escape);
  EXPECT_FALSE(closing->isVisible());
  EXPECT_EQ(closing->result(), QDialog::Rejected);
  EXPECT_TRUE(saved_.empty());

  // The rule counts from the moment it is added, so 1 means the second sheet's request, although
  // the first sheet has already made one.
  answer(1, page(privatePhotos({"p1", "p2"}), 1));
  auto saving = open(CloudPicker::Excluded{"p1"});
  ASSERT_TRUE(settle(*saving));
  // Nothing picked in add mode: Return does nothing.
  support::key(saving.get(), Qt::Key_Return);
  EXPECT_TRUE(saving->isVisible());
  // p1 is excluded, so position 0 is p2.
  click(*saving, 0);
  support::key(saving.get(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !saving->isVisible(); }));
  EXPECT_THAT(saved_, ElementsAre(std::vector<std::string>{"p2"}));
}

// The parameters are pointers copied into the coroutine, so the gate and the failure must outlive
// the wait. The failure is read only after the gate opens.
QCoro::Task<> heldSave(fixtures::Gate* gate, const std::optional<std::string>* failure) {
  co_await gate->wait();
  if (*failure) {
    throw pelorin::CloudFailure(**failure);
  }
}

TEST_F(CloudMemoryPickerSheetTest, AHeldSaveLocksTheSheetAndItsFailureShowsInOrange) {
  signedIn();
  answer(1, page(privatePhotos({"p1"}), 1));
  auto gate = std::make_unique<fixtures::Gate>();
  std::optional<std::string> failure = "当前云服务暂不支持追加照片";
  int calls = 0;
  auto sheet = open(CloudPicker::Excluded{}, {}, [&](std::vector<std::string>, ostrel::CancelToken) {
    ++calls;
    return heldSave(gate.get(), &failure);
  });
  ASSERT_TRUE(settle(*sheet));
  click(*sheet, 0);
  support::key(sheet.get(), Qt::Key_Return);
  // No wait is needed: the action has already been called when the key press returns.
  ASSERT_EQ(calls, 1);
  EXPECT_TRUE(sheet->picker().transferring());
  EXPECT_TRUE(sheet->savingSpinner()->isVisible());
  EXPECT_FALSE(sheet->grid().isEnabled());
  // Four ways to leave or to save again, and none gets through while the save is in flight.
  support::key(sheet.get(), Qt::Key_Escape);
  support::key(sheet.get(), Qt::Key_Return);
  sheet->close();
  sheet->reject();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(calls, 1);
  gate->open();
  ASSERT_TRUE(waitUntil([&] { return !sheet->picker().transferring(); }));
  EXPECT_TRUE(sheet->issueLabel()->isVisible());
  EXPECT_EQ(sheet->issueLabel()->text(), "当前云服务暂不支持追加照片");
  EXPECT_EQ(sheet->issueLabel()->palette().color(QPalette::WindowText), pelorin::Palette::orange());
  // The pick survives the failure, so the save can be repeated without choosing again.
  EXPECT_TRUE(sheet->picker().isSelected("p1"));

  // The next save clears the text before its action runs.
  gate = std::make_unique<fixtures::Gate>();
  // The first save has ended, so nothing waits on the gate just replaced. Without a failure
  // heldSave() returns normally and the sheet is accepted.
  failure.reset();
  support::key(sheet.get(), Qt::Key_Return);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(sheet->issueLabel()->isVisible());
  gate->open();
  ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(CloudMemoryPickerSheetTest, AFailedFirstPageOffersToAskForItAgain) {
  signedIn();
  // Both rules count from here: the first request fails with 500 and the second, made by the
  // button, gets the page.
  answer(1, "", 500);
  answer(2, page(privatePhotos({"p1"}), 1));
  auto sheet = open(CloudPicker::Excluded{});
  ASSERT_TRUE(settle(*sheet));
  EXPECT_EQ(sheet->issueLabel()->text(), "请求失败（500）");
  EXPECT_TRUE(sheet->grid().loadMoreButton()->isVisible());
  auto* more = sheet->grid().loadMoreButton();
  support::click(more, more->rect().center());
  // The text goes as the page is asked for again.
  EXPECT_FALSE(sheet->issueLabel()->isVisible());
  ASSERT_TRUE(settle(*sheet));
  EXPECT_THAT(drawn(*sheet), ElementsAre("p1"));
  // Page 1 is asked for twice: a failed load does not move on to page 2.
  EXPECT_THAT(pagesAsked(), ElementsAre(firstPage, firstPage));
  // An answer that does not decode.
  answer(1, R"({"photos":7})");
  auto unreadable = open(CloudPicker::Excluded{});
  ASSERT_TRUE(settle(*unreadable));
  // This answer came with status 200, so the failure lies in the decoding and gets its own text
  // instead of a status number.
  EXPECT_EQ(unreadable->issueLabel()->text(), "暂时无法读取内容");
}

// Passes the save's token on to a real request of the account, so signing out can end the save
// from underneath.
QCoro::Task<> heldRequest(pelorin::Account* account, ostrel::CancelToken token) {
  co_await account->request(pelorin::ServiceCall(QStringLiteral("/api/auth/me"), token));
}

TEST_F(CloudMemoryPickerSheetTest, ASignOutDuringALoadOrASaveLeavesNoText) {
  auto& account = signedIn();
  answer(1, page(privatePhotos({"p1"}), 1));
  auto saving = open(std::nullopt, {}, [&](std::vector<std::string>, ostrel::CancelToken token) {
    return heldRequest(&account, token);
  });
  ASSERT_TRUE(settle(*saving));
  standin::HostileRule me;
  me.path = "/api/auth/me";
  me.action = standin::HostileAction::Hold;
  const std::size_t heldMe = standin().hostile().add(me);
  // Added after the first sheet has settled, so the held listing request can only be that of the
  // sheet opened next.
  const std::size_t heldPage = answer(1, "", 200, standin::HostileAction::Hold);
  auto loading = open(CloudPicker::Excluded{});
  ASSERT_TRUE(isHeld(heldPage, 1));
  support::key(saving.get(), Qt::Key_Return);
  ASSERT_TRUE(isHeld(heldMe, 1));
  ASSERT_TRUE(saving->picker().transferring());

  // The session goes while a page load and a save are both in flight. The held answers are
  // released only afterwards, too late to count.
  fixtures::await(account.clearSession(false));
  standin().hostile().clear();
  ASSERT_TRUE(settle(*loading));
  ASSERT_TRUE(waitUntil([&] { return !saving->picker().transferring(); }));
  for (const auto* sheet : {loading.get(), saving.get()}) {
    EXPECT_FALSE(sheet->picker().issue());
    EXPECT_FALSE(sheet->issueLabel()->isVisible());
    EXPECT_TRUE(sheet->isVisible());
  }
  // The load that was cut short can still be asked for again.
  EXPECT_TRUE(loading->grid().loadMoreButton()->isVisible());
  EXPECT_TRUE(saved_.empty());
}

} // namespace
