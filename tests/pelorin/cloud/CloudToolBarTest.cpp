// The cloud toolbar with real widgets against the stand-in, its journal judging what was sent:
// the buttons each card offers, the withdrawal after its alert, publishing and editing through
// the bar's sheets, the download of originals saved whole under the chosen name (or not at all),
// and a change of user closing whatever the bar opened.
#include "pelorin/cloud/CloudToolBar.hpp"

#include "FeedCardAssembly.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Files.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/cloud/FeedbackSheet.hpp"
#include "pelorin/cloud/MemoryEditorSheet.hpp"
#include "pelorin/cloud/PublishSelectionSheet.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/Organizations.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace {

using pelorin::CloudToolBar;
using pelorin::FeedCardAssembly;
namespace fs = std::filesystem;

// Records what the bar asks and lets the test answer as the user.
class AnsweringPanels final : public pelorin::Alerts, public pelorin::SavePanels {
public:
  // Requests pile up in order, so a test can count the questions asked as well as read their
  // wording.
  std::vector<pelorin::ConfirmationRequest> questions;
  std::vector<pelorin::SaveRequest> saves;
  // The latest prompt of each kind, replaced by the next ask. Sharing it with the bar lets a test
  // answer it later, even after the bar is gone.
  std::shared_ptr<pelorin::AlertPrompt> alert;
  std::shared_ptr<pelorin::SavePrompt> save;

  // Returns at once with the prompt unanswered. The test answers through settle() with the index
  // of a button: in the withdrawal alert 0 cancels and 1 withdraws.
  std::shared_ptr<pelorin::AlertPrompt> ask(const pelorin::ConfirmationRequest& request,
                                            QObject*) override {
    questions.push_back(request);
    alert = std::make_shared<pelorin::AlertPrompt>();
    return alert;
  }
  std::shared_ptr<pelorin::SavePrompt> ask(const pelorin::SaveRequest& request,
                                           QObject*) override {
    saves.push_back(request);
    save = std::make_shared<pelorin::SavePrompt>();
    return save;
  }
};

// A test signs in, builds a bar with host() and clicks its buttons; panels_ stands in for the
// user's answers, calls_ notes the bar's callbacks, and the journal shows what reached the
// service.
class CloudToolBarTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    // cleo_ shares the organization o1 with the memory "outing", which contains anna's public
    // photo. She is thus connected to the photo without owning it, which the refused withdrawal
    // relies on.
    cleo_ = harness->accounts().createUser("cleo@example.com", "Cleo", "cleo words");
    auto& store = harness->store();
    store.write([&](standin::Database& database) {
      support::addOrganization(database, "o1", "晨光");
      support::addMembership(database, "m1", "o1", cleo_.id, "ADMIN");
    });
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 64, 48, 1);
    // Kept to compare the downloaded file with, byte for byte.
    jpeg_ = seed.jpeg;
    private_ = standin::seedPhoto(store, anna_.id, seed);
    // The same seed goes on to the second photo, so the two share their picture and differ in
    // visibility and publication.
    seed.visibility = standin::Visibility::Public;
    seed.published = true;
    public_ = standin::seedPhoto(store, anna_.id, seed);
    standin::MemoryRecord outing;
    outing.id = "outing";
    outing.userId = anna_.id;
    outing.organizationId = "o1";
    outing.title = "社团外拍";
    outing.photoIds = {public_.photoId};
    standin::seedMemory(store, outing);
  }

  void SetUp() override {
    AccountServiceTest::SetUp();
    // One object is installed for both interfaces, so alerts and save panels end up in the same
    // record. This must precede host(), whose bar asks through them.
    pelorin::Alerts::setStandard(panels_);
    pelorin::SavePanels::setStandard(panels_);
  }
  void TearDown() override {
    // The bar is a child of the window but owned by bar_. Destroying the window first would delete
    // the bar as its child, and bar_ would then delete it again.
    bar_.reset();
    window_.reset();
    pelorin::Alerts::setStandard(nullptr);
    pelorin::SavePanels::setStandard(nullptr);
    AccountServiceTest::TearDown();
  }

  // The bar for `card`, hosted in a small shown window, its callbacks noted in `calls`.
  CloudToolBar& host(pelorin::FeedCard card, std::optional<std::string> photoId,
                     bool canManageMemory = true) {
    // The old bar goes before its window is replaced, for the same reason as in TearDown().
    bar_.reset();
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 60);
    // Both callbacks append to one list, so tests can check their order as well as their number.
    // The list is not emptied when a new bar is hosted.
    bar_ = std::make_unique<CloudToolBar>(
        account(), std::move(card), std::move(photoId), [this] { calls_.push_back("changed"); },
        [this] { calls_.push_back("close"); }, canManageMemory, window_.get());
    bar_->resize(900, 60);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *bar_;
  }

  // Puts credentials with a newly issued token into the store and restores the account from them,
  // which lets a test act as a user other than anna.
  void signedInAs(const standin::User& user) {
    store_->stored = accounttest::credentialsJson(standin().accounts().issueToken(user.id),
                                                  user.id, user.email, user.name);
    fixtures::await(account().restore(false));
  }

  // True at once when no operation has started yet. A test that must see one run has to wait for
  // busy or for a held request first.
  bool idle() { return support::waitUntil([&] { return !bar_->operation().busy(); }); }
  // No message reads as the empty string, so comparing with "" checks that nothing is reported.
  QString status() const {
    return bar_->operation().message().value_or(QString());
  }
  // Adds " hold" to the rule and returns the number that held() and release() need.
  std::size_t hold(const std::string& rule) {
    return standin().hostile().add(standin::parseHostileRule(rule + " hold"));
  }
  bool held(std::size_t rule) {
    // Polls with a zero timeout while the event loop turns; blocking here would keep the bar's
    // request from being sent.
    return support::waitUntil(
        [&] { return standin().hostile().waitHeld(rule, 1, std::chrono::milliseconds(0)); });
  }

  // A "PUBLIC" card names the photo's revision as both current and published, while other
  // visibilities leave the published one out.
  static FeedCardAssembly photoCard(const standin::SeededPhoto& photo, const char* visibility) {
    return {.id = photo.photoId,
            .visibility = visibility,
            .current = photo.revisionId,
            .published = std::string(visibility) == "PUBLIC" ? std::optional(photo.revisionId)
                                                              : std::nullopt,
            .photo = photo.photoId};
  }

  // The download of `photo` up to its save panel.
  bool downloadToPanel(const standin::SeededPhoto& photo) {
    host(photoCard(photo, "PRIVATE").make(), photo.photoId);
    bar_->button("下载原图")->click();
    // isOpen() tells the new panel from an earlier one: after a previous download panels_->save
    // still points at its settled prompt.
    return support::waitUntil([&] { return panels_->save && panels_->save->isOpen(); });
  }

  std::shared_ptr<AnsweringPanels> panels_ = std::make_shared<AnsweringPanels>();
  std::unique_ptr<QWidget> window_;
  // Declared after window_ and therefore destroyed before it, in keeping with the order in
  // TearDown().
  std::unique_ptr<CloudToolBar> bar_;
  std::vector<std::string> calls_;
  standin::User cleo_;
  standin::SeededPhoto private_;
  standin::SeededPhoto public_;
  std::string jpeg_;
};

// Names in `folder` other than `except`.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order; sorting makes the result comparable with a list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string contents(const fs::path& path) {
  // The bound is 16 MiB (1 << 24 = 16777216 bytes), far above the pictures used here.
  return ostrel::Files::readBounded(path, 1 << 24);
}

// MARK: Buttons

TEST_F(CloudToolBarTest, EachCardOffersExactlyItsActions) {
  signedIn();
  // The full photo group in its order on the bar. A card of the square, or a private memory the
  // user does not manage, keeps just the first of these.
  const QStringList photoGroup{"评分与评论", "AI 评片", "版本历史", "下载原图"};
  const auto memory = [](const char* visibility) {
    return FeedCardAssembly{.id = "m1", .count = 3, .visibility = visibility};
  };
  FeedCardAssembly square{.id = "p1", .visibility = "PUBLIC", .photo = "p1"};
  square.privateFeed = false;
  // The cases vary the card, the photo id and the managing right separately. The id "a/b" is not a
  // usable photo id, so the photo group goes while the card's own action stays. The photo cards
  // pass false for manage and still offer their visibility change, which shows that the right
  // concerns memories.
  const struct {
    const char* what;
    FeedCardAssembly card;
    std::optional<std::string> photo;
    bool manage;
    QStringList expected;
  } cases[] = {
      {"a card of the square", square, "p1", true, {"评分与评论"}},
      {"a private memory I manage", memory("PRIVATE"), "p1", true,
       photoGroup + QStringList{"编辑回忆", "分享链接"}},
      {"a private memory I do not manage", memory("PRIVATE"), "p1", false, {"评分与评论"}},
      {"a shared memory", memory("SHARED"), "p1", true, photoGroup + QStringList{"分享链接"}},
      {"a public memory", memory("PUBLIC"), std::nullopt, true, {"分享链接"}},
      {"a photo id that is none", {.id = "p1", .visibility = "PUBLIC", .photo = "p1"}, "a/b",
       true, {"设为私密…"}},
      {"a public photo", {.id = "p1", .visibility = "PUBLIC", .photo = "p1"}, "p1", false,
       photoGroup + QStringList{"设为私密…"}},
      {"a private photo", {.id = "p1", .visibility = "PRIVATE", .photo = "p1"}, "p1", false,
       photoGroup + QStringList{"发布到广场…"}},
      {"a shared photo", {.id = "p1", .visibility = "SHARED", .photo = "p1"}, "p1", false,
       photoGroup},
      {"a photo without visibility", {.id = "p1", .photo = "p1"}, "p1", false, photoGroup},
  };
  for (const auto& c : cases) {
    CloudToolBar& bar = host(c.card.make(), c.photo, c.manage);
    EXPECT_EQ(bar.buttonTitles(), c.expected) << c.what;
    for (const QString& title : bar.buttonTitles()) {
      // Qt::TabFocus lets the keyboard reach a button while a click on it leaves the focus where
      // it was.
      EXPECT_EQ(bar.button(title)->focusPolicy(), Qt::TabFocus) << c.what;
      EXPECT_TRUE(bar.button(title)->icon().isNull()) << c.what;
    }
  }
  // Setters recompute.
  CloudToolBar& bar = host(square.make(), "p1");
  // One bar goes through the changes in turn: six buttons for the managed private memory, one once
  // it is no longer managed, and none when the photo id goes as well.
  bar.setCard(memory("PRIVATE").make());
  EXPECT_EQ(bar.buttonTitles(), photoGroup + QStringList({"编辑回忆", "分享链接"}));
  bar.setCanManageMemory(false);
  EXPECT_EQ(bar.buttonTitles(), QStringList({"评分与评论"}));
  bar.setPhotoId(std::nullopt);
  EXPECT_EQ(bar.buttonTitles(), QStringList());
  // The row's geometry: the status line after the photo group, the card group at the right end.
  bar.setCanManageMemory(true);
  bar.setPhotoId("p1");
  // The layout places re-created buttons when events are processed, so geometry is read after a
  // turn of the loop.
  QTest::qWait(0);
  const QRect first = bar.button("评分与评论")->geometry();
  EXPECT_EQ(first.left(), CloudToolBar::horizontalPadding);
  // QRect::right() is left + width - 1. A button at 0 with width 10 has right 9, so a neighbour
  // after a gap of s starts at 10 + s, and 10 + s - 9 - 1 gives s.
  EXPECT_EQ(bar.button("AI 评片")->geometry().left() - first.right() - 1, CloudToolBar::spacing);
  // For the same reason the last pixel column of a bar 900 wide is 899, from which the padding is
  // taken.
  EXPECT_EQ(bar.button("分享链接")->geometry().right(),
            bar.width() - 1 - CloudToolBar::horizontalPadding);
}

// MARK: Withdrawal

TEST_F(CloudToolBarTest, AWithdrawalRefusedByTheServiceShowsItsTextAndCallsNothing) {
  // The card alone decides on the button, so cleo is offered the withdrawal too; the refusal comes
  // from the service.
  signedInAs(cleo_);
  CloudToolBar& bar = host(photoCard(public_, "PUBLIC").make(), public_.photoId);
  bar.button("设为私密…")->click();
  ASSERT_EQ(panels_->questions.size(), 1u);
  const auto& question = panels_->questions.front();
  EXPECT_EQ(question.message, "将这张照片设为私密？");
  EXPECT_EQ(question.details, "已有的回忆分享链接仍有效。");
  ASSERT_EQ(question.buttons.size(), 2u);
  // The order of the buttons is checked because the answers below are given by index.
  EXPECT_EQ(question.buttons[0].title, "取消");
  EXPECT_EQ(question.buttons[0].role, pelorin::ConfirmationButton::Role::cancel);
  EXPECT_EQ(question.buttons[1].title, "设为私密");
  // Cancelling sends nothing.
  panels_->alert->settle(0);
  QTest::qWait(0);
  EXPECT_FALSE(bar.operation().busy());
  bar.button("设为私密…")->click();
  panels_->alert->settle(1);
  // Waiting for busy first keeps idle() from succeeding before the operation has begun.
  ASSERT_TRUE(support::waitUntil([&] { return bar.operation().busy(); }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(status(), "只有照片的主人可以撤回");
  // One more turn gives a late callback the chance to show up in calls_.
  QTest::qWait(0);
  EXPECT_TRUE(calls_.empty());
  std::size_t patches = 0;
  for (const auto& entry : journal()) {
    patches += entry.method == "PATCH" ? 1 : 0;
  }
  // Two questions were asked and one was confirmed, so a single PATCH proves that the cancelled
  // one sent nothing.
  EXPECT_EQ(patches, 1u);
}

TEST_F(CloudToolBarTest, AWithdrawalHoldsTheRowThenCallsChangedAndClose) {
  signedIn();
  CloudToolBar& bar = host(photoCard(public_, "PUBLIC").make(), public_.photoId);
  // Holding the PATCH at the service keeps the operation busy long enough to look at the disabled
  // row and the status line.
  const std::size_t rule = hold("method=PATCH path=/api/photos/*");
  bar.askToWithdraw();
  panels_->alert->settle(1);
  ASSERT_TRUE(held(rule));
  for (const QString& title : bar.buttonTitles()) {
    EXPECT_FALSE(bar.button(title)->isEnabled()) << title.toStdString();
  }
  EXPECT_TRUE(bar.statusBar()->isVisible());
  standin().hostile().release(rule, 1);
  ASSERT_TRUE(idle());
  // The callbacks may follow the end of the operation, so they are waited for separately.
  EXPECT_TRUE(support::waitUntil([&] { return calls_.size() == 2; }));
  EXPECT_EQ(calls_, (std::vector<std::string>{"changed", "close"}));
  EXPECT_EQ(status(), "");
  for (const QString& title : bar.buttonTitles()) {
    EXPECT_TRUE(bar.button(title)->isEnabled()) << title.toStdString();
  }
}

// MARK: Sheets

TEST_F(CloudToolBarTest, APublicationThroughTheBarClosesTheSheetThenTheViewerAFailureDoesNot) {
  signedIn();
  CloudToolBar& bar = host(photoCard(private_, "PRIVATE").make(), private_.photoId);
  // The rule fails one publication; the second attempt further down goes through.
  hostile("method=POST path=/api/photos/*/publish status=500");
  bar.button("发布到广场…")->click();
  auto* failing = qobject_cast<pelorin::PublishSelectionSheet*>(bar.openSheet());
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->cards().size(), 1u);
  failing->publishButton()->click();
  // The failure stays in the sheet's own operation and leaves the sheet open, so the test closes
  // it by hand.
  ASSERT_TRUE(support::waitUntil([&] { return failing->operation().message().has_value(); }));
  failing->reject();
  // The bar has to let go of the closed sheet before the button can open another.
  ASSERT_TRUE(support::waitUntil([&] { return bar.openSheet() == nullptr; }));
  QTest::qWait(0);
  EXPECT_TRUE(calls_.empty());

  bar.button("发布到广场…")->click();
  // A QPointer, since a successful publication closes the sheet and may delete it. It then reads
  // as null, and the last check accepts either outcome.
  QPointer<pelorin::PublishSelectionSheet> sheet =
      qobject_cast<pelorin::PublishSelectionSheet*>(bar.openSheet());
  ASSERT_TRUE(sheet);
  sheet->publishButton()->click();
  ASSERT_TRUE(support::waitUntil([&] { return calls_.size() == 2; }));
  EXPECT_EQ(calls_, (std::vector<std::string>{"changed", "close"}));
  EXPECT_TRUE(!sheet || !sheet->isVisible());
}

TEST_F(CloudToolBarTest, AMemoryEditThroughTheBarClosesTheSheetThenTheViewer) {
  signedIn();
  standin::MemoryRecord trip;
  trip.id = "trip";
  trip.userId = anna_.id;
  trip.title = "旧标题";
  trip.photoIds = {private_.photoId};
  // Seeded here and not in prepareService(), as no other test needs a memory that anna can edit.
  standin::seedMemory(standin().store(), trip);
  CloudToolBar& bar =
      host(FeedCardAssembly{.id = "trip", .count = 1, .visibility = "PRIVATE"}.make(),
           private_.photoId);
  bar.button("编辑回忆")->click();
  QPointer<pelorin::MemoryEditorSheet> sheet =
      qobject_cast<pelorin::MemoryEditorSheet*>(bar.openSheet());
  ASSERT_TRUE(sheet);
  sheet->titleField()->setText("新标题");
  sheet->save();
  ASSERT_TRUE(support::waitUntil([&] { return calls_.size() == 2; }));
  EXPECT_EQ(calls_, (std::vector<std::string>{"changed", "close"}));
  EXPECT_TRUE(!sheet || !sheet->isVisible());
  // A further turn would expose a callback delivered twice.
  QTest::qWait(0);
  EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(CloudToolBarTest, AnotherUserClosesTheOpenSheetAndTheAlert) {
  signedIn();
  CloudToolBar& bar = host(photoCard(public_, "PUBLIC").make(), public_.photoId);
  bar.button("评分与评论")->click();
  QPointer<QDialog> sheet = bar.openSheet();
  ASSERT_TRUE(qobject_cast<pelorin::FeedbackSheet*>(sheet.data()));
  // The alert is opened on top of the sheet so that one change of user has to close both.
  bar.askToWithdraw();
  ASSERT_TRUE(panels_->alert && panels_->alert->isOpen());
  fixtures::await(account().clearSession(false));
  signedInAs(cleo_);
  EXPECT_TRUE(support::waitUntil([&] { return !sheet || !sheet->isVisible(); }));
  EXPECT_FALSE(panels_->alert->isOpen());
  EXPECT_FALSE(bar.isAsking());
  // The closed alert withdraws nothing, for either user.
  panels_->alert->settle(1);
  // Lets a withdrawal started by the late answer become visible before the checks.
  QTest::qWait(0);
  EXPECT_FALSE(bar.operation().busy());
  // The journal covers the whole test, so this holds for anna's session as well as for cleo's.
  for (const auto& entry : journal()) {
    EXPECT_NE(entry.method, "PATCH");
  }
  EXPECT_TRUE(calls_.empty());
}

// MARK: Download

TEST_F(CloudToolBarTest, OriginalsAreSavedByteForByteUnderTheChosenName) {
  signedIn();
  fixtures::TempDir folder;
  // Each entry holds the photo, the bytes expected on disk, the extension and the panel's filter.
  std::vector<std::tuple<standin::SeededPhoto, std::string, QString, QString>> photos{
      {private_, jpeg_, "jpg", "JPEG 图像 (*.jpg *.jpeg)"}};
  // Where no HEIC file can be written, the test goes on with the JPEG alone.
  if (fixtures::writeHeic(folder.path() / "a.heic", fixtures::photoLike(64, 48, 3))) {
    standin::PhotoSeed seed;
    seed.jpeg = jpeg_;
    // This photo has both a JPEG and a HEIC original. The bytes expected below are those of the
    // HEIC, so saving the JPEG in its place would fail.
    seed.other = standin::OtherOriginal{folder.read("a.heic"), "image/heic", "heic"};
    photos.emplace_back(standin::seedPhoto(standin().store(), anna_.id, seed), seed.other->bytes,
                        "heic", "HEIF 图像 (*.heic *.heif)");
  }
  for (const auto& [photo, bytes, extension, filter] : photos) {
    ASSERT_TRUE(downloadToPanel(photo));
    // The reference stays valid through this round, as the next request is added by the next
    // downloadToPanel().
    const auto& request = panels_->saves.back();
    const QString name = QString::fromStdString(photo.photoId) + "." + extension;
    EXPECT_EQ(request.suggestedName, name);
    EXPECT_EQ(request.filter, filter);
    EXPECT_EQ(request.defaultSuffix, extension);
    const fs::path target = folder.path() / name.toStdString();
    panels_->save->settle(target);
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(), "");
    EXPECT_EQ(contents(target), bytes) << extension.toStdString();
  }
  // With the JPEG alone there is one file. With HEIC there are two saved files and the source
  // a.heic, three in all. A leftover temporary file would raise the count.
  EXPECT_EQ(namesIn(folder.path()).size(), photos.size() + (photos.size() > 1 ? 1 : 0));
}

TEST_F(CloudToolBarTest, AnExistingFileStaysAndTheRefusalNamesIt) {
  signedIn();
  fixtures::TempDir folder;
  // The file takes the very name the panel will answer with, so the save meets it.
  const fs::path target = folder.write(private_.photoId + ".jpg", "mine");
  ASSERT_TRUE(downloadToPanel(private_));
  panels_->save->settle(target);
  ASSERT_TRUE(idle());
  EXPECT_EQ(status().toStdString(), "无法保存“" + target.string() + "”：已存在同名项目");
  EXPECT_EQ(contents(target), "mine");
  // The refused save must leave no partial file beside the existing one either.
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{target.filename().string()});
}

TEST_F(CloudToolBarTest, AFolderThatCannotBeWrittenShowsItsCause) {
  signedIn();
  fixtures::TempDir folder;
  const fs::path locked = folder.path() / "locked";
  fs::create_directory(locked);
  // Root writes through permissions: a read-only mount refuses it too.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0);
  } else {
    fs::permissions(locked, fs::perms(0555));
  }
  ASSERT_TRUE(downloadToPanel(private_));
  const fs::path target = locked / "p.jpg";
  panels_->save->settle(target);
  ASSERT_TRUE(idle());
  // The cause depends on how the folder was locked: a read-only mount gives EROFS, missing write
  // permission gives EACCES.
  const int error = root ? EROFS : EACCES;
  EXPECT_EQ(status().toStdString(), ostrel::Files::failure(error, "保存", target).what());
  EXPECT_TRUE(namesIn(locked).empty());
  // A directory cannot be removed while something is mounted on it, so the mount goes before the
  // temporary folder does.
  if (root) {
    ::umount2(locked.c_str(), MNT_DETACH);
  } else {
    fs::permissions(locked, fs::perms(0755));
  }
}

TEST_F(CloudToolBarTest, AWriteCutByAFullDiskLeavesNothingBehind) {
  signedIn();
  fixtures::TempDir folder;
  const fs::path small = folder.path() / "small";
  fs::create_directory(small);
  // Mounting needs privileges that a test run may lack, and without a small file system the disk
  // cannot be filled.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  standin::PhotoSeed seed;
  seed.jpeg = standin::makeDemoPhoto(7, 1600, 1200, 1);
  const auto large = standin::seedPhoto(standin().store(), anna_.id, seed);
  // Guards the premise: a picture of more than 16384 bytes cannot fit into a file system limited
  // to 4 KiB, so the write must run out of space.
  ASSERT_GT(seed.jpeg.size(), 16u * 1024);
  ASSERT_TRUE(downloadToPanel(large));
  const fs::path target = small / (large.photoId + ".jpg");
  panels_->save->settle(target);
  ASSERT_TRUE(idle());
  EXPECT_EQ(status().toStdString(), ostrel::Files::failure(ENOSPC, "保存", target).what());
  // Whatever was written before the disk filled up has to be removed again, under the target's
  // name or a temporary one.
  EXPECT_TRUE(namesIn(small).empty());
  ::umount2(small.c_str(), MNT_DETACH);
}

TEST_F(CloudToolBarTest, NothingIsWrittenOrShownOnceTheBarIsGoneOrTheUserCancels) {
  signedIn();
  fixtures::TempDir folder;
  // Cancelled in the panel: silent.
  ASSERT_TRUE(downloadToPanel(private_));
  // An empty answer is the user cancelling the panel, which ends the operation without a message.
  panels_->save->settle(std::nullopt);
  ASSERT_TRUE(idle());
  EXPECT_EQ(status(), "");
  // Gone while the panel is up: the panel closes and nothing is written.
  ASSERT_TRUE(downloadToPanel(private_));
  // This copy keeps the prompt alive without the bar, so that it can still be answered below.
  const auto panel = panels_->save;
  bar_.reset();
  EXPECT_FALSE(panel->isOpen());
  // An answer after the bar's end must start no write; the empty folder at the end of the test
  // confirms it.
  panel->settle(folder.path() / "late.jpg");
  QTest::qWait(0);
  // Gone while the download is held.
  host(photoCard(private_, "PRIVATE").make(), private_.photoId);
  const std::size_t rule = hold("method=GET path=/api/photos/*/download");
  // Two panels have been asked for by now, one by each download above. The count must not grow
  // when the held answer arrives.
  const std::size_t asked = panels_->saves.size();
  bar_->button("下载原图")->click();
  ASSERT_TRUE(held(rule));
  bar_.reset();
  standin().hostile().release(rule, 1);
  QTest::qWait(0);
  // Several turns, because a released answer may need more than one to travel through the client
  // before it could open a panel.
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(panels_->saves.size(), asked);
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

} // namespace
