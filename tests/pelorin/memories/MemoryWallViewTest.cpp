// The memory wall page against the stand-in, hosted alone with its callbacks answered by the
// test, the journal judging what went out: the header for each kind of memory and user, the
// append question and its answers, reloads that cancel the one running, what each sheet's going
// does, the lightbox's local develop, sign-outs with sheets open or loads held, failures, and,
// in a window with the library's key filter, which keys reach the wall and its lightbox.
#include "pelorin/library/LibraryKeys.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include "fixtures/Gate.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/MemoryEditorSheet.hpp"
#include "pelorin/cloud/MemoryLinksSheet.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/WebBrowser.hpp"
#include "pelorin/memories/CloudMemoryPickerSheet.hpp"
#include "pelorin/memories/CloudPickerGridView.hpp"
#include "pelorin/memories/MemoryLightboxSheet.hpp"
#include "pelorin/memories/MemoryWallCanvas.hpp"
#include "pelorin/memories/MemoryWallView.hpp"
#include "pelorin/widgets/GalleryIconButton.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::FeedCard;
using pelorin::MemoryWallView;
using accounttest::numbered;
using support::waitUntil;
using ::testing::ElementsAre;

// Rules and journal counts share this path; the append question goes to the same path with
// "/photos" added.
const std::string memoryPath = "/api/memories/m1";

// Builds the smallest photo object the replies carry. The id is used twice, as the record's key
// and as the file name in its url, so p1 points at /api/files/p1.jpg.
std::string photoRecord(const std::string& id) {
  return R"({"id":")" + id + R"(","url":"/api/files/)" + id + R"(.jpg","width":3,"height":2})";
}

// The reply of memory m1: its own keys, `count` photos, and whether the user manages it.
std::string memoryReply(const std::string& keys, int count, bool manages,
                        const std::string& title = "春日") {
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (!list.empty()) {
      list += ',';
    }
    // Ids follow the index, so the photo at position 1 is p1, the one photo the tests' canDevelop
    // accepts. Moving the numbering would break the develop tests.
    list += photoRecord(numbered("p", i));
  }
  std::string reply = R"({"id":"m1","title":")";
  reply += title;
  reply += R"(","photoCount":)";
  reply += std::to_string(count);
  // The keys are spliced in as raw JSON straight after the photo count, so they must be empty or
  // begin with a comma, as in `,"visibility":"SHARED"`.
  reply += keys;
  reply += R"(,"photos":[)";
  reply += list;
  reply += R"(],"canManageShareLinks":)";
  // The closing brace of the whole object comes with the flag, so nothing can be appended after
  // this.
  reply += manages ? "true}" : "false}";
  return reply;
}

// Opens nothing, counting the addresses asked for.
class WatchingBrowser final : public pelorin::WebBrowser {
public:
  void open(const QUrl& address) override { opened.push_back(address); }
  std::vector<QUrl> opened;
};

class MemoryWallViewTest : public accounttest::AccountServiceTest {
public:
  void TearDown() override {
    // The browser is installed process-wide, so a WatchingBrowser left by one test has to be taken
    // out before the next one runs.
    pelorin::WebBrowser::setStandard(nullptr);
    AccountServiceTest::TearDown();
  }

  // The card of memory m1 as the timeline has it, of `organization` when one is given.
  FeedCard card(const std::string& organization = {}) {
    std::string record = R"({"id":"m1","title":"春日","photoCount":2,"visibility":"PRIVATE")";
    if (!organization.empty()) {
      record += R"(,"organizationId":")";
      record += organization;
      record += '"';
    }
    record += '}';
    const ostrel::JsonDocument document(record);
    auto made = FeedCard::build(pelorin::CardResponse::read(document.root()), true, false,
                                pelorin::ServiceHosts::of(settings()));
    EXPECT_TRUE(made);
    return *made;
  }

  // Answers the `from`-th `method` request of `path` (`times` of them) with `status` and `body`,
  // or holds it.
  std::size_t answer(const std::string& path, const std::string& body, int from = 1,
                     int status = 200, bool hold = false, int times = 1,
                     const std::string& method = "GET") {
    // Several rules on one path make a script: with `from` at 1, 2 and 3 they answer the first,
    // second and third request in turn. The method is part of the match, so a POST rule leaves
    // GETs of the same path alone. The returned number is what isHeld() needs to find the rule
    // again.
    standin::HostileRule rule;
    rule.method = method;
    rule.path = path;
    rule.from = from;
    rule.times = times;
    rule.action = hold ? standin::HostileAction::Hold : standin::HostileAction::Status;
    rule.status = status;
    rule.body = body;
    return standin().hostile().add(rule);
  }

  bool isHeld(std::size_t rule, int occurrence) {
    return waitUntil([&] {
      return standin().hostile().waitHeld(rule, occurrence, std::chrono::milliseconds(0));
    });
  }

  // Memory m1 of Anna in the stand-in with `count` photos, and `spare` more private photos of
  // hers outside it.
  void seedMemory(int count, int spare = 0) {
    standin::MemoryRecord record;
    record.id = "m1";
    record.userId = anna_.id;
    record.title = "春日";
    record.visibility = standin::Visibility::Private;
    for (int i = 0; i < count + spare; ++i) {
      standin::PhotoSeed seed;
      seed.title = numbered("照片 ", i);
      seed.jpeg = standin::makeDemoPhoto(static_cast<std::size_t>(i), 48, 32, 1);
      const auto photo = standin::seedPhoto(standin().store(), anna_.id, seed);
      // Only the first `count` photos enter the memory; the rest belong to Anna alone and are what
      // the picker can offer. seedMemory(1, 1) stores two photos and lists one of them.
      if (i < count) {
        record.photoIds.push_back(photo.photoId);
      }
    }
    standin::seedMemory(standin().store(), record);
  }

  // The wall over the signed-in account in a window of its own, shown, active and focused as
  // a page the user just opened.
  std::unique_ptr<MemoryWallView> open(const std::string& organization = {}) {
    // Every callback that acts writes to the one events_ list, so a test can check the order and
    // number of calls together, and an empty list proves the host was told nothing.
    MemoryWallView::Host host;
    host.back = [this] { events_.push_back("back"); };
    host.changed = [this] { events_.push_back("changed"); };
    // Handed over only once no sheet is open any more.
    host.develop = [this](const std::string& id) {
      // If a sheet is still there when the call arrives, the entry gets a suffix, and a plain
      // "develop p1" expectation then fails. That is how the order of closing and developing is
      // checked.
      events_.push_back("develop " + id + (shown_ && shown_->sheet() ? " (sheet open)" : ""));
    };
    // Only p1 counts as present on this machine, so a test has to bring the lightbox to position 1
    // before it can develop.
    host.canDevelop = [](const std::string& id) { return id == "p1"; };
    host.addLocal = [this] { events_.push_back("addLocal"); };
    auto wall = std::make_unique<MemoryWallView>(account(), card(organization), previews_, std::move(host));
    // A plain observer for the develop callback above; the caller owns the wall through the
    // returned pointer.
    shown_ = wall.get();
    wall->resize(960, 640);
    wall->show();
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(wall.get()));
    EXPECT_TRUE(activated(wall.get()));
    return wall;
  }

  // Makes `window` the active window, as a click on it would (an opened sheet is not activated
  // by the offscreen platform on its own).
  static bool activated(QWidget* window) {
    // Activation is granted asynchronously, so the request is followed by a wait. Tests do this
    // before sending keys whose handling depends on which window is active.
    window->activateWindow();
    return waitUntil([&] { return QApplication::activeWindow() == window; });
  }

  // Returns at once when nothing is loading, so it shows that a load ended only where one had
  // surely begun. Tests that expect no reload check loading() and the journal instead. The header
  // is read right after this, so loading() must cover the append question as well as the read.
  static bool settle(const MemoryWallView& wall) {
    return waitUntil([&] { return !wall.loading(); });
  }

  // The reads of the memory and the append questions so far.
  int reads() const { return count("GET " + memoryPath); }
  // Counts by prefix and for any method, so it also takes in append questions, appends and
  // anything else below /api/memories. The sign-out test uses it to show that no such request
  // followed.
  int memoryCalls() const {
    int found = 0;
    for (const auto& entry : journal()) {
      found += entry.target.starts_with("/api/memories") ? 1 : 0;
    }
    return found;
  }
  int questions() const { return count("GET " + memoryPath + "/photos"); }
  // Compares the whole "METHOD target" text. A read of /api/memories/m1 is therefore not confused
  // with the question at /api/memories/m1/photos, and a target with a query string would not
  // match.
  int count(const std::string& call) const {
    int found = 0;
    for (const auto& entry : journal()) {
      found += entry.method + " " + entry.target == call ? 1 : 0;
    }
    return found;
  }

  // The header's controls on screen, left to right.
  static std::vector<std::string> header(const MemoryWallView& wall) {
    // The order comes from the add() calls below, not from measured positions, so a comparison
    // proves which controls are visible. isVisible() is also false while a parent is hidden, so
    // the wall must have been shown first.
    std::vector<std::string> shown;
    const auto add = [&](const QWidget* control, const std::string& name) {
      if (control->isVisible()) {
        shown.push_back(name);
      }
    };
    add(wall.backButton(), "时间线");
    add(wall.travelogueButton(), "生成游记");
    add(wall.addMenuButton(), "添加照片");
    add(wall.appendIssueMark(), "!");
    add(wall.editButton(), "编辑回忆");
    add(wall.linksButton(), "分享链接");
    add(wall.refreshButton(), "刷新");
    return shown;
  }

  static std::string title(const MemoryWallView& wall) {
    return wall.result() ? wall.result()->card.title() : "(none)";
  }

  // Lent to the walls a test opens; those are locals of the test body and are gone before this
  // member is destroyed.
  pelorin::FeedPreviews previews_;
  std::vector<std::string> events_;
  const MemoryWallView* shown_ = nullptr;
};

// One row of the header table: what the reply says about the memory, what the append question gets
// back, and the controls and warning text that must result.
struct HeaderCase {
  const char* name;
  std::string keys;
  int photos;
  bool manages;
  // The answer to the append question, when it is asked: a body, or a status.
  std::string canAppend;
  // Zero means that the question must not be sent at all: the test then adds no rule for it and
  // expects the journal to show none.
  int status;
  std::vector<std::string> header;
  // Null when no warning text is to be checked.
  const char* issue;
};

// The rows show how the conditions combine. A memory of an organization, a shared one and one the
// user doesn't manage never lead to the append question. Sharing also removes editing, lacking
// management removes everything but back and refresh, and a memory with no photos loses the
// travelogue. A refusal and a failed question both put the mark where the add menu would be, with
// different texts.
TEST_F(MemoryWallViewTest, TheHeaderOffersWhatTheUserMayDoWithTheMemory) {
  const std::vector<HeaderCase> cases = {
      {"organization", R"(,"visibility":"PRIVATE","organizationId":"org_1")", 2, true, {}, 0,
       {"时间线", "生成游记", "编辑回忆", "分享链接", "刷新"}, nullptr},
      {"shared", R"(,"visibility":"SHARED")", 2, true, {}, 0,
       {"时间线", "生成游记", "分享链接", "刷新"}, nullptr},
      {"not managed", R"(,"visibility":"PRIVATE")", 2, false, {}, 0, {"时间线", "刷新"}, nullptr},
      {"refused", R"(,"visibility":"PRIVATE")", 2, true, R"({"canAppend":false})", 200,
       {"时间线", "生成游记", "!", "编辑回忆", "分享链接", "刷新"},
       "分享或协作中的回忆暂不支持添加照片"},
      {"allowed", R"(,"visibility":"PRIVATE")", 2, true, R"({"canAppend":true})", 200,
       {"时间线", "生成游记", "添加照片", "编辑回忆", "分享链接", "刷新"}, nullptr},
      {"owned empty", R"(,"visibility":"PRIVATE")", 0, true, R"({"canAppend":true})", 200,
       {"时间线", "添加照片", "编辑回忆", "分享链接", "刷新"}, nullptr},
      {"question failed", R"(,"visibility":"PRIVATE")", 1, true, "", 405,
       {"时间线", "生成游记", "!", "编辑回忆", "分享链接", "刷新"}, "当前云服务暂不支持追加照片"},
  };
  signedIn();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Rules from the previous row would otherwise still be there to answer this row's requests.
    standin().hostile().clear();
    // The journal keeps growing over the rows, so each row is judged by the difference from this
    // count.
    const int before = questions();
    answer(memoryPath, memoryReply(row.keys, row.photos, row.manages));
    if (row.status != 0) {
      answer(memoryPath + "/photos", row.canAppend, 1, row.status);
    }
    // The card must name the same organization as the reply, because the wall is built from the
    // card before any reply has come.
    auto wall = open(row.keys.find("org_1") != std::string::npos ? "org_1" : "");
    ASSERT_TRUE(settle(*wall));
    EXPECT_EQ(header(*wall), row.header);
    EXPECT_EQ(questions() - before, row.status != 0 ? 1 : 0);
    if (row.issue) {
      EXPECT_EQ(wall->appendIssueMark()->accessibleName(), row.issue);
      EXPECT_TRUE(wall->appendIssueMark()->toolTip().contains(row.issue));
    }
    ASSERT_NE(wall->canvas(), nullptr);
    EXPECT_TRUE(wall->canvas()->isVisible());
  }
}

TEST_F(MemoryWallViewTest, TheTravelogueAndTheMenuItemsDoTheirWork) {
  signedIn();
  // Shared so that the test can still read the recorded addresses after handing the browser over.
  auto browser = std::make_shared<WatchingBrowser>();
  pelorin::WebBrowser::setStandard(browser);
  answer(memoryPath, memoryReply(R"(,"visibility":"PRIVATE")", 2, true));
  answer(memoryPath + "/photos", R"({"canAppend":true})");
  auto wall = open();
  ASSERT_TRUE(settle(*wall));
  EXPECT_EQ(wall->travelogueButton()->toolTip(), "在网页中打开游记编辑器");
  support::click(wall->travelogueButton(), wall->travelogueButton()->rect().center());
  ASSERT_EQ(browser->opened.size(), 1u);
  EXPECT_EQ(browser->opened[0].path(), "/memory/m1");
  EXPECT_EQ(browser->opened[0].query(), "openTravelogue=1");
  const auto items = wall->addMenuButton()->menu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "从云端图库选择…");
  EXPECT_EQ(items[1]->text(), "从本机添加…");
  items[1]->trigger();
  EXPECT_THAT(events_, ElementsAre("addLocal"));
  items[0]->trigger();
  EXPECT_EQ(wall->panel(), MemoryWallView::Panel::add);
  // The cast gives null for any other kind of sheet, so the check below also proves which sheet
  // was opened.
  auto* picker = qobject_cast<pelorin::CloudMemoryPickerSheet*>(wall->sheet());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
  EXPECT_EQ(picker->heading(), "从云端图库添加");
  // Rejecting takes the sheet away within the call, so no wait is needed before the next check.
  picker->reject();
  EXPECT_EQ(wall->sheet(), nullptr);
}

// Three replies are scripted: 甲 for the first load, a held one for the first refresh and 丙 for the
// second. Going straight from 甲 to 丙 shows that the second refresh doesn't wait for the first.
TEST_F(MemoryWallViewTest, ASecondRefreshCancelsTheFirstAndOnlyItsAnswerShows) {
  signedIn();
  answer(memoryPath, memoryReply(R"(,"visibility":"SHARED")", 1, false, "甲"), 1);
  const std::size_t held = answer(memoryPath, "", 2, 200, true);
  answer(memoryPath, memoryReply(R"(,"visibility":"SHARED")", 2, false, "丙"), 3);
  auto wall = open();
  ASSERT_TRUE(settle(*wall));
  EXPECT_EQ(title(*wall), "甲");
  support::key(wall.get(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(wall->revision(), 1);
  // The rule counts from its first match: the held request is its second.
  ASSERT_TRUE(isHeld(held, 2));
  // The earlier photos stay while the reload runs.
  EXPECT_TRUE(wall->canvas()->isVisible());
  // Pressed while the first reload is still held, so this one has to cancel it for the wall to
  // settle at all.
  support::key(wall.get(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(settle(*wall));
  EXPECT_EQ(title(*wall), "丙");
  EXPECT_EQ(wall->revision(), 2);
  // Clearing the rules lets the held request go. Its late end must neither change the title nor
  // show up as a failure, which the checks after the event pass confirm.
  standin().hostile().clear();
  QCoreApplication::processEvents();
  EXPECT_EQ(title(*wall), "丙");
  EXPECT_FALSE(wall->failure());
  // The held request reaches the journal once released.
  EXPECT_TRUE(waitUntil([&] { return reads() == 3; }));
}

TEST_F(MemoryWallViewTest, TheLinksSheetReloadsWhenItGoesAndACancelledEditorDoesNot) {
  signedIn();
  seedMemory(2);
  auto wall = open();
  ASSERT_TRUE(settle(*wall));
  ASSERT_EQ(reads(), 1);
  support::click(wall->editButton(), wall->editButton()->rect().center());
  auto* editor = qobject_cast<pelorin::MemoryEditorSheet*>(wall->sheet());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->coverSwitch(), nullptr);
  support::key(editor, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return wall->sheet() == nullptr; }));
  EXPECT_FALSE(wall->loading());
  EXPECT_EQ(reads(), 1);

  support::click(wall->linksButton(), wall->linksButton()->rect().center());
  auto* links = qobject_cast<pelorin::MemoryLinksSheet*>(wall->sheet());
  ASSERT_NE(links, nullptr);
  // The button is disabled while the sheet is still busy, and a click before then would do
  // nothing.
  ASSERT_TRUE(waitUntil([&] { return links->doneButton()->isEnabled(); }));
  support::click(links->doneButton(), links->doneButton()->rect().center());
  ASSERT_TRUE(waitUntil([&] { return wall->sheet() == nullptr; }));
  ASSERT_TRUE(settle(*wall));
  // One read from opening and one from the links sheet's going; the cancelled editor added none.
  // The host is not told of a change either, as nothing reported one.
  EXPECT_EQ(reads(), 2);
  EXPECT_TRUE(events_.empty());
}

TEST_F(MemoryWallViewTest, PhotosAddedThroughThePickerAreToldOnceAndReloadedAfterIt) {
  signedIn();
  // One photo inside the memory and one outside it: the picker then has exactly one to offer, in
  // cell 0.
  seedMemory(1, 1);
  auto wall = open();
  ASSERT_TRUE(settle(*wall));
  ASSERT_EQ(wall->result()->photos.size(), 1u);
  ASSERT_TRUE(wall->addMenuButton()->isVisible());
  wall->openPicker();
  auto* picker = qobject_cast<pelorin::CloudMemoryPickerSheet*>(wall->sheet());
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !picker->picker().loading(); }));
  // The memory's own photo is left out.
  ASSERT_EQ(picker->picker().visible().size(), 1u);
  auto& grid = picker->grid();
  support::click(grid.viewport(), grid.cellRect(0).center());
  support::key(picker, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return wall->sheet() == nullptr; }));
  // The exact match also rules out a second "changed", which could come if both the append and the
  // sheet's going reported it.
  EXPECT_THAT(events_, ElementsAre("changed"));
  // The change mark is already used up once the sheet has gone, so closing a later sheet won't
  // reload again for the same append.
  EXPECT_FALSE(wall->modified());
  ASSERT_TRUE(settle(*wall));
  EXPECT_EQ(wall->result()->photos.size(), 2u);
  EXPECT_EQ(reads(), 2);
  EXPECT_EQ(count("POST " + memoryPath + "/photos"), 1);
}

TEST_F(MemoryWallViewTest, AFailedAppendGoesBackToThePickerAndLeavesTheWallAlone) {
  signedIn();
  seedMemory(1, 1);
  auto wall = open();
  ASSERT_TRUE(settle(*wall));
  // Limited to POST, so only the append fails; the append question is a GET on this path and has
  // already been answered while the wall settled.
  answer(memoryPath + "/photos", "", 1, 405, false, 1, "POST");
  wall->openPicker();
  auto* picker = qobject_cast<pelorin::CloudMemoryPickerSheet*>(wall->sheet());
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !picker->picker().loading(); }));
  support::click(picker->grid().viewport(), picker->grid().cellRect(0).center());
  support::key(picker, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !picker->picker().transferring(); }));
  EXPECT_EQ(picker->issueLabel()->text(), "当前云服务暂不支持追加照片");
  // The same sheet object is still open, so the failure neither closed nor replaced it.
  EXPECT_EQ(wall->sheet(), picker);
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(wall->modified());
}

TEST_F(MemoryWallViewTest, DevelopingFromTheLightboxClosesItFirstAndDoesNotReload) {
  signedIn();
  seedMemory(0);
  // The rule covers five reads although one is expected. An unwanted reload would thus succeed and
  // be seen in the read count, not hidden behind an error.
  answer(memoryPath, memoryReply(R"(,"visibility":"SHARED")", 3, true), 1, 200, false, 5);
  auto wall = open();
  ASSERT_TRUE(settle(*wall));
  wall->openPhoto(1);
  auto* lightbox = qobject_cast<pelorin::MemoryLightboxSheet*>(wall->sheet());
  ASSERT_NE(lightbox, nullptr);
  EXPECT_EQ(wall->panel(), MemoryWallView::Panel::photo);
  ASSERT_TRUE(activated(lightbox));
  // Sets the change mark while the lightbox is open. This makes the later checks strict: even with
  // a change recorded, leaving through develop must not reload.
  wall->recordChange();
  EXPECT_THAT(events_, ElementsAre("changed"));
  // Right goes from p1 to p2 and Left back to p1, so the develop button acts on p1 after the
  // position has really moved.
  support::key(lightbox, Qt::Key_Right);
  support::key(lightbox, Qt::Key_Left);
  support::click(lightbox->developButton(), lightbox->developButton()->rect().center());
  EXPECT_EQ(wall->sheet(), nullptr);
  // The sheet is gone within the click, but the host is called later, so the second event has to
  // be awaited.
  ASSERT_TRUE(waitUntil([&] { return events_.size() == 2; }));
  EXPECT_THAT(events_, ElementsAre("changed", "develop p1"));
  EXPECT_FALSE(wall->loading());
  EXPECT_EQ(reads(), 1);
  // Leaving through develop asks for no scroll to the last photo, unlike closing the lightbox with
  // Escape.
  EXPECT_EQ(wall->canvas()->pendingScroll(), std::nullopt);
}

TEST_F(MemoryWallViewTest, SigningOutClosesTheSheetClearsThePhotosAndStartsNothing) {
  auto& account = signedIn();
  seedMemory(2);
  auto wall = open();
  ASSERT_TRUE(settle(*wall));
  wall->openPhoto(0);
  // A guarded pointer, since signing out may delete the dialog; it then turns null and can still
  // be tested.
  QPointer<QDialog> lightbox = wall->sheet();
  ASSERT_FALSE(lightbox.isNull());
  // A change recorded and a develop asked for are forgotten with the user.
  wall->recordChange();
  const int before = memoryCalls();
  fixtures::await(account.clearSession(false));
  ASSERT_TRUE(waitUntil([&] { return !wall->result(); }));
  EXPECT_TRUE(lightbox.isNull() || !lightbox->isVisible());
  EXPECT_EQ(wall->sheet(), nullptr);
  EXPECT_FALSE(wall->result());
  EXPECT_FALSE(wall->modified());
  // Signed out, the wall shows its spinner although loading() is false, so a visible spinner must
  // not be taken as proof of a running request.
  EXPECT_TRUE(wall->spinner()->isVisible());
  EXPECT_EQ(header(*wall), (std::vector<std::string>{"时间线", "刷新"}));
  // Gives a load that was wrongly queued by the sign-out a chance to start before the checks
  // below.
  QCoreApplication::processEvents();
  EXPECT_FALSE(wall->loading());
  EXPECT_EQ(memoryCalls(), before);
  EXPECT_THAT(events_, ElementsAre("changed"));
}

TEST_F(MemoryWallViewTest, ASignOutDuringTheReadOrTheQuestionLeavesNoText) {
  // The sign-out is tried at both points where a load can be waiting: in the read itself, and in
  // the append question that follows it.
  for (const bool duringQuestion : {false, true}) {
    SCOPED_TRACE(duringQuestion ? "question" : "read");
    standin().hostile().clear();
    // A fresh session each time: a signed-out account restores nothing in the same run.
    account_.reset();
    auto& account = signedIn();
    std::size_t held = 0;
    if (duringQuestion) {
      // The question is asked only after a read that returns a private memory the user manages, so
      // this reply is needed to get as far as the held request.
      answer(memoryPath, memoryReply(R"(,"visibility":"PRIVATE")", 2, true));
      held = answer(memoryPath + "/photos", "", 1, 200, true);
    } else {
      held = answer(memoryPath, "", 1, 200, true);
    }
    auto wall = open();
    ASSERT_TRUE(isHeld(held, 1));
    fixtures::await(account.clearSession(false));
    // Released only after the sign-out, so whatever comes back arrives when the user is gone and
    // must leave no text behind.
    standin().hostile().clear();
    ASSERT_TRUE(waitUntil([&] { return !account.credentials(); }));
    ASSERT_TRUE(settle(*wall));
    QCoreApplication::processEvents();
    EXPECT_FALSE(wall->failure());
    EXPECT_FALSE(wall->appendIssue());
    EXPECT_FALSE(wall->failureLabel()->isVisible());
    EXPECT_FALSE(wall->appendIssueMark()->isVisible());
    EXPECT_TRUE(wall->spinner()->isVisible());
  }
}

TEST_F(MemoryWallViewTest, AFailedReloadReplacesThePhotosWithItsTextAndARetry) {
  signedIn();
  // The four replies are used in order: two photos, a 500, a record without its photo list, then
  // one photo. Each refresh or retry takes the next, so an extra read anywhere would shift the
  // later checks.
  answer(memoryPath, memoryReply(R"(,"visibility":"SHARED")", 2, false), 1);
  answer(memoryPath, "", 2, 500);
  answer(memoryPath, R"({"id":"m1","title":"春日","photoCount":1})", 3);
  answer(memoryPath, memoryReply(R"(,"visibility":"SHARED")", 1, false), 4);
  auto wall = open();
  ASSERT_TRUE(settle(*wall));
  support::click(wall->refreshButton(), wall->refreshButton()->rect().center());
  ASSERT_TRUE(settle(*wall));
  EXPECT_FALSE(wall->result());
  EXPECT_EQ(wall->failureLabel()->text(), "请求失败（500）");
  EXPECT_TRUE(wall->failureLabel()->isVisible());
  EXPECT_TRUE(wall->retryButton()->isVisible());
  EXPECT_FALSE(wall->canvas()->isVisible());
  // A reply without its photos does not decode.
  support::click(wall->retryButton(), wall->retryButton()->rect().center());
  ASSERT_TRUE(settle(*wall));
  EXPECT_EQ(wall->failureLabel()->text(), "回忆无法载入");
  support::click(wall->retryButton(), wall->retryButton()->rect().center());
  ASSERT_TRUE(settle(*wall));
  EXPECT_EQ(wall->result()->photos.size(), 1u);
  EXPECT_TRUE(wall->canvas()->isVisible());
}

TEST_F(MemoryWallViewTest, EscapeLeavesTheWallUnlessASheetIsOpen) {
  signedIn();
  // Allows for more than the first read, because the links sheet reloads the wall when it goes.
  answer(memoryPath, memoryReply(R"(,"visibility":"SHARED")", 2, true), 1, 200, false, 3);
  auto wall = open();
  ASSERT_TRUE(settle(*wall));
  wall->openLinks();
  auto* links = wall->sheet();
  ASSERT_TRUE(activated(links));
  // Ctrl+R in the sheet is not the wall's.
  support::key(links, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(wall->revision(), 0);
  ASSERT_TRUE(waitUntil([&] {
    return static_cast<pelorin::MemoryLinksSheet*>(links)->doneButton()->isEnabled();
  }));
  // The first Escape is taken by the sheet and must not reach the host; only the later one, sent
  // to the wall with no sheet open, goes back.
  support::key(links, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return wall->sheet() == nullptr; }));
  EXPECT_TRUE(events_.empty());
  ASSERT_TRUE(activated(wall.get()));
  support::key(wall.get(), Qt::Key_Escape);
  EXPECT_THAT(events_, ElementsAre("back"));
}

// In the window with the library's key filter, on the timeline page: the page beneath binds
// Ctrl+R to its own header, as the timeline does.
TEST_F(MemoryWallViewTest, InTheWindowTheKeysReachTheWallAndItsLightbox) {
  auto& account = signedIn();
  answer(memoryPath, memoryReply(R"(,"visibility":"SHARED")", 3, true), 1, 200, false, 3);
  harness::Harness desk;
  auto workspace = desk.started(&account);
  workspace->setPage(pelorin::DeskPage::timeline);
  QWidget window;
  window.resize(1000, 700);
  auto* page = new QWidget(&window);
  page->setGeometry(0, 0, 1000, 60);
  auto* pageRefresh = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), page);
  // Fires only while focus is in the page or its children. The page stands in for the timeline's
  // header and lets the test see whether Ctrl+R goes to it instead of the wall.
  pageRefresh->setContext(Qt::WidgetWithChildrenShortcut);
  int pageRefreshes = 0;
  QObject::connect(pageRefresh, &QShortcut::activated, [&] { ++pageRefreshes; });
  MemoryWallView::Host host;
  host.back = [this] { events_.push_back("back"); };
  host.canDevelop = [](const std::string& id) { return id == "p1"; };
  host.develop = [this](const std::string& id) { events_.push_back("develop " + id); };
  // Parented to the window, which deletes it, so it is not held in a unique_ptr as in open().
  auto* wall = new MemoryWallView(account, card(), previews_, std::move(host), &window);
  wall->setGeometry(0, 60, 1000, 640);
  // Declared after the workspace and the window, so the filter is destroyed before both.
  pelorin::LibraryKeys keys(*workspace, &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(activated(&window));
  ASSERT_TRUE(keys.installed());
  ASSERT_TRUE(settle(*wall));

  // Sent to the window and not to the wall, so that reaching the wall depends on the routing under
  // test.
  support::key(&window, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(wall->revision(), 1);
  EXPECT_EQ(pageRefreshes, 0);
  ASSERT_TRUE(settle(*wall));

  wall->openPhoto(0);
  auto* lightbox = qobject_cast<pelorin::MemoryLightboxSheet*>(wall->sheet());
  ASSERT_NE(lightbox, nullptr);
  ASSERT_TRUE(activated(lightbox));
  support::key(lightbox, Qt::Key_Right);
  EXPECT_EQ(lightbox->position(), 1);
  // Left and Right return to position 1, which is p1, so D has a photo that can be developed.
  // Ctrl+R in between must leave the revision at 1.
  support::key(lightbox, Qt::Key_Left);
  support::key(lightbox, Qt::Key_Right);
  support::key(lightbox, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(wall->revision(), 1);
  support::key(lightbox, Qt::Key_D);
  ASSERT_TRUE(waitUntil([&] { return events_.size() == 1; }));
  EXPECT_THAT(events_, ElementsAre("develop p1"));

  // Opens the last photo and leaves by Escape, the other way out: the events stay as they were, so
  // this Escape neither develops nor goes back.
  wall->openPhoto(2);
  lightbox = qobject_cast<pelorin::MemoryLightboxSheet*>(wall->sheet());
  ASSERT_TRUE(activated(lightbox));
  support::key(lightbox, Qt::Key_Escape);
  EXPECT_EQ(wall->sheet(), nullptr);
  EXPECT_THAT(events_, ElementsAre("develop p1"));
  // The lightbox scrolled the wall to where it ended; the wall's own Escape goes back.
  ASSERT_TRUE(activated(&window));
  support::key(&window, Qt::Key_Escape);
  EXPECT_THAT(events_, ElementsAre("develop p1", "back"));
}

} // namespace
