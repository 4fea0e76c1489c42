// The upload sheet on screen against the stand-in, with real queue files, real keys and clicks
// and the stand-in's journal as judge: what it opens with, the primary button's titles, a whole
// run, pause and resume, what Escape and closing do while running, a sheet deleted mid-transfer,
// a memory creation that may have happened, a memory's sheet facing another batch, and the
// sign-in changes around a queue.
#include "UploadSheetHarness.hpp"

#include "pelorin/app/MenuCommands.hpp"
#include "pelorin/app/WindowParts.hpp"
#include "pelorin/library/LibraryHarness.hpp"
#include "pelorin/library/sheets/ActionSheets.hpp"
#include "pelorin/upload/UploadState.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <QAction>
#include <QMenuBar>
#include "standin/http/Hostile.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/store/Uploads.hpp"

namespace {

using pelorin::UploadBatch;
using pelorin::UploadSheet;
using pelorin::UploadState;
using support::waitUntil;
using namespace std::chrono_literals;

// A saved batch of three photos whose current one is "IMG_0412.CR3", one of them finished.
UploadState savedBatch(bool transferred) {
  UploadState state;
  state.batch = uploadtest::batch(3, 1);
  // The list is taken out, changed and wrapped into a new UploadPhotos. The batch already has one
  // cloud id, so index 1 is the first photo still to do, and its path supplies the file name in
  // the status row.
  std::vector<ostrel::Photo> photos = state.batch->photos.list();
  photos[1].path = "/照片/2024/IMG_0412.CR3";
  state.batch->photos = pelorin::UploadPhotos(std::move(photos));
  // A pending upload marked as transferred has its bytes in storage but no confirmation yet. The
  // sheet then says "待确认" instead of "待上传" and its button becomes "继续确认".
  if (transferred) {
    state.batch->session = "session-1";
    state.batch->pending = uploadtest::pending(true);
  }
  return state;
}

using uploadtest::UploadSheetTest;

TEST_F(UploadSheetTest, NoPhotosAndNoBatchOfferOnlyClose) {
  signedIn();
  UploadSheet& sheet = open({});
  EXPECT_EQ(sheet.width(), UploadSheet::sheetWidth);
  EXPECT_EQ(sheet.emailLabel()->text(), "anna@example.com");
  EXPECT_EQ(content(), "没有待上传的照片");
  EXPECT_EQ(buttons(), "关闭");
  support::key(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(UploadSheetTest, NewBatchOffersTheTitleFieldOrTheDestination) {
  signedIn();
  open(uploadtest::photos(3));
  EXPECT_EQ(content(), "3 张 JPEG 成片 | [新建私人回忆（可选）]");
  EXPECT_EQ(buttons(), "关闭,上传成片");
  // The typed keys go to the sheet's window, so the title field needs the focus first. The second
  // text is added to the first: the field holds two spaces, which still count as no title, and
  // then "  海边", which does count.
  sheet_->titleField()->setFocus();
  support::type(sheet_.get(), QStringLiteral("  "));
  EXPECT_EQ(buttons(), "关闭,上传成片");
  support::type(sheet_.get(), QStringLiteral("海边"));
  EXPECT_EQ(buttons(), "关闭,上传并创建");
  // The quota of the signed-in user, read once.
  ASSERT_TRUE(waitUntil([&] { return sheet_->quotaLabel()->isVisible(); }));
  EXPECT_EQ(count("GET", "/api/quota/usage"), 1u);

  // Opening again replaces the previous sheet in sheet_. The title carries markup on purpose: the
  // label has to show the tags as typed, which the plain text format checked below ensures.
  open(uploadtest::photos(2), memory("m-trip", "旅行 <b>京都</b>"));
  EXPECT_EQ(content(), "2 张 JPEG 成片 | 添加到「旅行 <b>京都</b>」");
  EXPECT_EQ(sheet_->destinationLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(buttons(), "关闭,上传并添加");
}

// The queue file is written before the sheet opens, because the sheet reads it while restoring. A
// saved batch takes precedence over the five photos handed in, so the count reads 1 / 3 and no new
// batch is offered.
TEST_F(UploadSheetTest, ASavedBatchShowsItsRowsAndSkipsOnlyWhileAllowed) {
  signedIn();
  save(savedBatch(false));
  open(uploadtest::photos(5));
  EXPECT_EQ(content(), "JPEG 成片 | 1 / 3 | 待上传 · IMG_0412.CR3 | 跳过此张");
  EXPECT_EQ(buttons(), "移除任务,关闭,继续上传");
  EXPECT_EQ(sheet_->progress(), std::pair(1.0, 3.0));

  // Skipping asks first; "取消" keeps the photo, "跳过" drops it.
  click(sheet_->skipButton());
  EXPECT_EQ(alerts_->last(), "跳过这张照片？ | IMG_0412.CR3 | 跳过,取消");
  // Answers go by button position in the question: 1 is "取消" and 0 is "跳过".
  answer(1);
  EXPECT_EQ(content(), "JPEG 成片 | 1 / 3 | 待上传 · IMG_0412.CR3 | 跳过此张");
  click(sheet_->skipButton());
  answer(0);
  ASSERT_TRUE(waitUntil(
      [&] { return content() == "JPEG 成片 | 1 / 2 | 待上传 · IMG_4002.CR3 | 跳过此张"; }))
      << content();
  // The skip has to reach the disk as well as the screen. Dropping the current photo leaves two of
  // three, with the finished one kept, so the row moves from 1 / 3 to 1 / 2 and on to the next
  // file.
  EXPECT_EQ(UploadState::decode(onDisk()).batch->photos.size(), 2u);

  save(savedBatch(true));
  open({});
  EXPECT_EQ(content(), "JPEG 成片 | 1 / 3 | 待确认 · IMG_0412.CR3");
  EXPECT_EQ(buttons(), "移除任务,关闭,继续确认");
  // The bar and the count differ here. One photo has its cloud id, so the text says 1 / 3, while
  // the transferred but unconfirmed one already counts for the bar, making it 2 of 3. Skipping is
  // not offered for such a photo.
  EXPECT_EQ(sheet_->progress(), std::pair(2.0, 3.0));
}

// The file holds JSON cut off after a key, so decoding fails and the restore ends in an error
// instead of a state. No upload can start from there: the primary button is absent until the old
// record has been archived and an empty queue is ready.
TEST_F(UploadSheetTest, ADamagedFileIsRebuiltIntoTheNewBatchLayout) {
  signedIn();
  uploadtest::writeFile(pelorin::queueFile(folder_.path(), anna_.id), "{\"owner\":");
  open(uploadtest::photos(2));
  EXPECT_EQ(content(), "");
  EXPECT_EQ(errorLine(), "无法读取本机上传记录");
  EXPECT_EQ(buttons(), "重建上传记录…,关闭");
  click(sheet_->archiveButton());
  EXPECT_EQ(alerts_->last(), "重建本机上传记录？ | "
                             "将备份旧记录并清空本机任务和照片关联。云端照片不受影响。 | "
                             "备份并重建,取消");
  answer(0);
  ASSERT_TRUE(waitUntil([&] { return sheet_->ready(); }));
  EXPECT_EQ(content(), "2 张 JPEG 成片 | [新建私人回忆（可选）]");
  EXPECT_EQ(errorLine(), "");
  EXPECT_EQ(buttons(), "关闭,上传成片");
}

// The file lies at Anna's path and is well formed, but names another owner inside. Unlike a
// damaged file it offers no rebuild, so the sheet leaves nothing to press but close.
TEST_F(UploadSheetTest, AnotherOwnersFileOffersNoPrimaryButton) {
  signedIn();
  UploadState foreign;
  foreign.owner = "someone-else";
  uploadtest::writeFile(pelorin::queueFile(folder_.path(), anna_.id), foreign.encode());
  open(uploadtest::photos(2));
  EXPECT_EQ(errorLine(), "上传队列与账号不匹配");
  EXPECT_EQ(buttons(), "关闭");
}

// The credentials lie in the store but have not been restored, since signedIn() is not called, so
// the sheet opens signed out. The gate holds the store back, which keeps the account busy long
// enough to see the disabled button.
TEST_F(UploadSheetTest, SignedOutAsksToSignInAndASignInLeavesTheQueueWithoutOwner) {
  fixtures::Gate gate;
  store_->stored = accounttest::credentialsJson(standin().accounts().issueToken(anna_.id),
                                                anna_.id, anna_.email);
  store_->gate = &gate;
  open(uploadtest::photos(2));
  EXPECT_EQ(content(), "请重新登录原账号");
  EXPECT_FALSE(sheet_->quotaLabel()->isVisible());
  EXPECT_FALSE(sheet_->errorLabel()->isVisible());
  EXPECT_EQ(buttons(), "关闭,重新登录");

  // "重新登录" opens the account sheet over this one, which restores the session: the button
  // waits meanwhile.
  click(sheet_->signInButton());
  ASSERT_TRUE(sheet_->accountSheet() && sheet_->accountSheet()->isVisible());
  ASSERT_TRUE(waitUntil([&] { return account().busy(); }));
  EXPECT_TRUE(waitUntil([&] { return buttons() == "关闭,(重新登录)"; })) << buttons();
  gate.open();
  ASSERT_TRUE(waitUntil([&] { return account().credentials() && !account().busy(); }));
  // The gate is a local of this test while the store belongs to the fixture, so the pointer is
  // cleared before the gate goes out of scope.
  store_->gate = nullptr;
  settle();
  // The queue has no owner: it stays unusable.
  EXPECT_EQ(content(), "请重新登录原账号");
  // With credentials present again there is nothing left to sign in to, so that button goes too.
  // The queue was made while nobody was signed in and does not adopt the new account; a usable one
  // takes a new sheet.
  EXPECT_EQ(buttons(), "关闭");
}

TEST(UploadSheetTitles, FollowTheBatchOrTheSheetsInputs) {
  using Pending = UploadBatch::Pending;
  // Builds a batch of `count` photos with the first `done` finished, then sets what the title
  // depends on: destination, memory title and pending upload.
  const auto with = [](std::size_t count, std::size_t done, bool destination, std::string title,
                       std::optional<Pending> pending) {
    UploadBatch batch = uploadtest::batch(count, done);
    if (destination) {
      batch.destination = UploadBatch::Destination{"m1", "旅行"};
    }
    batch.title = std::move(title);
    batch.pending = std::move(pending);
    return std::optional(batch);
  };
  // A transferred pending upload comes first: it must be confirmed. Otherwise unfinished photos
  // give "继续上传", even with a destination or a title, as in the rows with 1 of 2 done. With 2 of 2
  // done the last step names the button: add, create or just finish. Without a batch the sheet's
  // own inputs decide, a destination outranking a title, and a title of blanks, the ideographic
  // space U+3000 included, counts as none.
  const struct {
    std::optional<UploadBatch> batch;
    bool destination;
    QString title;
    const char* expected;
  } rows[] = {
      {with(2, 0, false, "", uploadtest::pending(true)), false, "", "继续确认"},
      {with(2, 2, true, "", std::nullopt), false, "", "继续添加"},
      {with(2, 1, true, "", std::nullopt), false, "", "继续上传"},
      {with(2, 2, false, "", std::nullopt), false, "", "完成上传"},
      {with(2, 2, false, "海边", std::nullopt), false, "", "创建回忆"},
      {with(2, 1, false, "海边", uploadtest::pending(false)), false, "", "继续上传"},
      {std::nullopt, true, "海边", "上传并添加"},
      {std::nullopt, false, " \n\t\u3000", "上传成片"},
      {std::nullopt, false, " 海边 ", "上传并创建"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(UploadSheet::actionTitle(row.batch, row.destination, row.title).toStdString(),
              row.expected);
  }
}

// Slowed transfers make the intermediate states last long enough to be seen. This run reads the
// originals, so they are generated files, and at 1200 by 900 they give the throttle more bytes to
// work on than the default 96 by 64.
TEST_F(UploadSheetTest, AWholeRunShowsItsProgressAndEndsWithTheCheckMark) {
  signedIn();
  hostile("method=PUT throttle=1 times=0");
  open({original(0, 1200, 900), original(1, 1200, 900)});
  ASSERT_TRUE(waitUntil([&] { return sheet_->quotaLabel()->isVisible(); }));
  const std::string before = sheet_->quotaLabel()->text().toStdString();
  std::vector<std::string> seen;
  QObject::connect(sheet_.get(), &UploadSheet::refreshed, sheet_.get(), [&] {
    // Records each change of the content during the run and drops immediate repeats. The emptiness
    // test comes first because back() needs an element.
    if (sheet_->running() && (seen.empty() || seen.back() != content())) {
      seen.push_back(content());
    }
  });
  support::key(sheet_.get(), Qt::Key_Return);
  EXPECT_TRUE(sheet_->running());
  EXPECT_EQ(buttons(), "暂停");
  ASSERT_TRUE(idle());
  EXPECT_EQ(content(), "✓ 已存入私人图库 · 2 张");
  EXPECT_EQ(buttons(), "完成");
  EXPECT_EQ(completed_, 1);
  EXPECT_EQ(errorLine(), "");
  // Percents were shown while the bytes went; the phase stood beside them.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& text) {
    return text.starts_with("JPEG 成片 | 0 / 2 | ") && text.ends_with("%");
  }));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& text) {
    return text.starts_with("JPEG 成片 | 1 / 2 | ");
  }));
  // The quota is read again after the run, and shows the new photos.
  ASSERT_TRUE(waitUntil([&] { return count("GET", "/api/quota/limits") == 2; }));
  // The request shows up in the journal before its answer has reached the label, so the new text
  // is waited for separately.
  ASSERT_TRUE(waitUntil([&] { return sheet_->quotaLabel()->text().toStdString() != before; }));
  EXPECT_EQ(count("GET", "/api/quota/usage"), 2u);
  support::key(sheet_.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet_->isVisible());
  // The completion callback belongs to the end of the run; closing the finished sheet must not
  // call it a second time.
  EXPECT_EQ(completed_, 1);
}

// The pause is pressed once at least 10 percent has gone, so it lands inside a transfer and not
// before or after it. The sheet first shows that it is pausing, and shows the saved batch again
// when the run has really stopped.
TEST_F(UploadSheetTest, APauseShowsItselfThenOffersTheSavedBatchWhichReturnResumes) {
  signedIn();
  hostile("method=PUT throttle=5 times=0");
  open({original(0, 1600, 1200)});
  click(sheet_->primaryButton());
  ASSERT_TRUE(waitUntil([&] { return sheet_->queue().percent().value_or(0) >= 10; }));
  click(sheet_->pauseButton());
  EXPECT_EQ(content(), "JPEG 成片 | 0 / 1 | 正在暂停");
  EXPECT_EQ(buttons(), "(暂停)");
  // Neither a second press nor Escape does anything more.
  support::click(sheet_->pauseButton(), sheet_->pauseButton()->rect().center());
  // Escape pauses a running sheet and closes an idle one. While a pause is under way it must do
  // neither, which is why the sheet is still visible after the run has ended.
  support::key(sheet_.get(), Qt::Key_Escape);
  ASSERT_TRUE(idle());
  EXPECT_TRUE(sheet_->isVisible());
  EXPECT_EQ(content(), "JPEG 成片 | 0 / 1 | 待上传 · DSC_100.JPG");
  EXPECT_EQ(buttons(), "移除任务,关闭,继续上传");
  EXPECT_EQ(errorLine(), "");
  EXPECT_EQ(completed_, 0);

  // The throttle is lifted so that the resumed run can finish quickly.
  standin().hostile().clear();
  support::key(sheet_.get(), Qt::Key_Return);
  ASSERT_TRUE(idle());
  EXPECT_EQ(content(), "✓ 已存入私人图库 · 1 张");
  EXPECT_EQ(completed_, 1);
  // One confirmation for one photo: the interrupted transfer was not confirmed, and resuming did
  // not confirm twice.
  EXPECT_EQ(count("POST", "/api/upload/complete"), 1u);
}

TEST_F(UploadSheetTest, WhileRunningNothingClosesTheSheetAndEscapePauses) {
  signedIn();
  const std::size_t held = standin().hostile().add(standin::parseHostileRule("method=PUT hold"));
  open({original(0)});
  click(sheet_->primaryButton());
  // The wait for the held request has a timeout of zero and is polled from waitUntil, so the event
  // loop keeps turning. Blocking here would stop the sheet's own thread, which has to send the
  // request being waited for.
  ASSERT_TRUE(waitUntil([&] { return standin().hostile().waitHeld(held, 1, 0ms); }));
  // Both ways a dialog can be dismissed from code are tried, and both must be ignored during a
  // run.
  sheet_->close();
  sheet_->reject();
  EXPECT_TRUE(sheet_->isVisible());
  EXPECT_TRUE(sheet_->running());
  support::key(sheet_.get(), Qt::Key_Escape);
  EXPECT_TRUE(sheet_->pausing());
  ASSERT_TRUE(idle());
  EXPECT_TRUE(sheet_->isVisible());
  standin().hostile().clear();
  // The same key now closes the sheet, because the run has ended.
  support::key(sheet_.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet_->isVisible());
}

TEST_F(UploadSheetTest, DeletingTheSheetMidTransferCancelsIt) {
  signedIn();
  hostile("method=PUT throttle=5 times=0");
  open({original(0, 1600, 1200)});
  click(sheet_->primaryButton());
  ASSERT_TRUE(waitUntil([&] { return sheet_->queue().percent().value_or(0) >= 10; }));
  sheet_.reset();
  // The run ends as a pause, and the queue goes once it has.
  ASSERT_TRUE(queueDeleted());
  // The pending upload stays in the file, still marked as not transferred, so a later sheet can
  // take the photo up again.
  const UploadState saved = UploadState::decode(onDisk());
  ASSERT_TRUE(saved.batch && saved.batch->pending);
  EXPECT_FALSE(saved.batch->pending->transferred);
  EXPECT_EQ(completed_, 0);
  // The storage never took the bytes: the transfer's connection was closed under it.
  const bool transferred = standin().store().read([&](standin::Database& database) {
    // The attempt is found by the object key saved in the queue file, which ties the server's
    // record to this very transfer. An attempt that is missing counts as not transferred.
    const auto attempt = standin::uploadAttemptByKey(database, saved.batch->pending->objectKey);
    return attempt && attempt->transferred;
  });
  EXPECT_FALSE(transferred);
  EXPECT_EQ(count("PUT", ""), 0u);
  standin().hostile().clear();
}

// All photos are finished and only the memory is left. Its creation was attempted without a known
// outcome, so pressing the button must ask before a request that could produce a second memory.
TEST_F(UploadSheetTest, AnAttemptedMemoryAsksBeforeItIsCreatedAgain) {
  signedIn();
  UploadState state;
  state.batch = uploadtest::batch(2, 0);
  for (int n = 0; n < 2; ++n) {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(static_cast<std::size_t>(n), 48, 32, 1);
    state.batch->ids.push_back(standin::seedPhoto(standin().store(), anna_.id, seed).photoId);
  }
  state.batch->title = "海边";
  state.batch->memoryAttempted = true;
  save(state);
  open({});
  EXPECT_EQ(content(), "海边 | 2 / 2 | 未确认回忆是否创建成功");
  EXPECT_EQ(buttons(), "移除任务,关闭,创建回忆");
  click(sheet_->primaryButton());
  EXPECT_EQ(alerts_->last(), "再次创建回忆？ | 上次请求可能已成功，再次创建可能产生重复回忆。 | "
                             "创建,取消");
  // Cancelling must leave the run unstarted. The Return key then asks the same question again, and
  // this time it is accepted.
  answer(1);
  EXPECT_FALSE(sheet_->running());
  support::key(sheet_.get(), Qt::Key_Return);
  answer(0);
  ASSERT_TRUE(idle());
  EXPECT_EQ(content(), "✓ 已创建私人回忆 · 2 张");
  EXPECT_EQ(count("POST", "/api/memories"), 1u);
  // One question for each press, and none from the run itself once the creation was accepted.
  EXPECT_EQ(alerts_->questions.size(), 2u);
}

// The saved batch was not made for this memory. The sheet neither shows its rows nor offers to
// resume or remove it, and Return has nothing to trigger; the file must stay the same byte for
// byte.
TEST_F(UploadSheetTest, AMemorysSheetLeavesAnotherBatchAlone) {
  signedIn();
  save(savedBatch(false));
  const std::string before = onDisk();
  open(uploadtest::photos(2), memory("m-trip", "旅行"));
  EXPECT_EQ(content(), "请先在图库的上传窗口处理未完成的任务");
  EXPECT_EQ(buttons(), "关闭");
  support::key(sheet_.get(), Qt::Key_Return);
  EXPECT_FALSE(sheet_->running());
  EXPECT_EQ(onDisk(), before);
}

// The batch a memory's sheet made itself stays its own: paused, it is offered again there.
TEST_F(UploadSheetTest, AMemorysSheetResumesTheBatchItMadeAndAddsThePhotos) {
  signedIn();
  const std::size_t held = standin().hostile().add(standin::parseHostileRule("method=PUT hold"));
  open({original(0), original(1)}, memory("m-trip", "旅行"));
  click(sheet_->primaryButton());
  ASSERT_TRUE(waitUntil([&] { return standin().hostile().waitHeld(held, 1, 0ms); }));
  // Asked by the sheet before the batch, then by the run before its first photo.
  EXPECT_EQ(count("GET", "/api/memories/m-trip/photos"), 2u);
  click(sheet_->pauseButton());
  ASSERT_TRUE(idle());
  EXPECT_EQ(content(), "旅行 | 0 / 2 | 待上传 · DSC_100.JPG | 跳过此张");
  EXPECT_EQ(buttons(), "移除任务,关闭,继续上传");
  // The hold is removed before resuming, so that the new transfer is not stopped by it.
  standin().hostile().clear();
  support::key(sheet_.get(), Qt::Key_Return);
  ASSERT_TRUE(idle());
  EXPECT_EQ(content(), "✓ 已添加到「旅行」");
  EXPECT_EQ(completed_, 1);
  const auto added = standin().store().read([&](standin::Database& database) {
    return standin::memoryPhotoIds(database, "m-trip");
  });
  EXPECT_EQ(added.size(), 2u);
}

// The rule answers the memory's photo request with the percent-encoded JSON {"canAppend":false}.
// The sheet asks before it makes a batch, so the refusal leaves its inputs as they were, no queue
// file on disk and no upload begun.
TEST_F(UploadSheetTest, AMemoryThatTakesNoPhotosIsRefusedBeforeAnyBatch) {
  signedIn();
  hostile("method=GET path=/api/memories/m-closed/photos times=0 status=200 "
          "body=%7B%22canAppend%22%3Afalse%7D");
  open(uploadtest::photos(2), memory("m-closed", "旅行"));
  support::key(sheet_.get(), Qt::Key_Return);
  ASSERT_TRUE(idle());
  EXPECT_EQ(errorLine(), "这段回忆暂时不能添加照片");
  EXPECT_EQ(content(), "2 张 JPEG 成片 | 添加到「旅行」");
  EXPECT_FALSE(std::filesystem::exists(pelorin::queueFile(folder_.path(), anna_.id)));
  EXPECT_EQ(count("POST", "/api/upload/init"), 0u);
}

// The 401 on the first upload request ends the session in the middle of a run. The batch was saved
// by then, and it is tied to its owner: it comes back when Anna signs in again and stays hidden
// from Ben.
TEST_F(UploadSheetTest, AnExpiryMidRunWaitsForTheOwnerAndAnotherUserSeesNothing) {
  signedIn();
  hostile("path=/api/upload/init status=401");
  open({original(0), original(1)});
  ASSERT_TRUE(waitUntil([&] { return sheet_->quotaLabel()->isVisible(); }));
  click(sheet_->primaryButton());
  ASSERT_TRUE(idle());
  // idle() waits for the run alone; settle() also lets the sheet react to the lost session before
  // its content is read.
  settle();
  EXPECT_FALSE(account().credentials());
  EXPECT_EQ(content(), "请重新登录原账号");
  EXPECT_FALSE(sheet_->quotaLabel()->isVisible());
  EXPECT_FALSE(sheet_->errorLabel()->isVisible());
  EXPECT_EQ(buttons(), "关闭,重新登录");

  // The owner signs in again: the saved batch is back, without a message.
  fixtures::await(account().signIn(QStringLiteral("anna@example.com"),
                                   QStringLiteral("correct horse")));
  settle();
  EXPECT_EQ(content(), "JPEG 成片 | 0 / 2 | 待上传 · DSC_100.JPG | 跳过此张");
  EXPECT_EQ(sheet_->error(), std::nullopt);
  EXPECT_EQ(buttons(), "移除任务,关闭,继续上传");
  ASSERT_TRUE(waitUntil([&] { return sheet_->quotaLabel()->isVisible(); }));

  // Another user: the open question closes and the quota goes.
  click(sheet_->removeButton());
  ASSERT_TRUE(sheet_->asking());
  standin().accounts().createUser("ben@example.com", "Ben", "battery staple");
  fixtures::await(account().clearSession(false));
  fixtures::await(account().signIn(QStringLiteral("ben@example.com"),
                                   QStringLiteral("battery staple")));
  settle();
  EXPECT_FALSE(sheet_->asking());
  // The prompt is kept by the recording alerts after the sheet has dropped it, so it can still be
  // asked whether it was closed.
  EXPECT_FALSE(alerts_->alert->isOpen());
  EXPECT_FALSE(sheet_->quota());
  EXPECT_EQ(content(), "请重新登录原账号");
  EXPECT_EQ(sheet_->emailLabel()->text(), "ben@example.com");
  EXPECT_EQ(buttons(), "关闭");
  // This reads the file under Anna's id: the change of user hid her batch but did not remove it.
  EXPECT_TRUE(UploadState::decode(onDisk()).batch);
}

// The library's menu item in the real window: the selection, or the batch saved before it.
TEST_F(UploadSheetTest, TheLibraryOffersTheSelectionOrTheSavedBatchAndKeepsTheLinks) {
  signedIn();
  libraryharness::Harness library(3, true, &account());
  pelorin::LibraryParts parts;
  pelorin::useActionSheets(parts);
  // The menu's sheet is given the fixture's folder, so save() and onDisk() work on the same queue
  // file as the library's sheet.
  pelorin::useUploadSheet(parts, folder_.path());
  library.show(std::move(parts));
  pelorin::MenuCommands menus(*library.workspace, *library.window->menuBar());
  const auto fromMenu = [&] {
    QAction* item = menus.item(QStringLiteral("上传成片与管理队列…"));
    EXPECT_TRUE(item && item->isEnabled());
    item->trigger();
    UploadSheet* found = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      found = library.window->findChild<UploadSheet*>();
      return found != nullptr && found->isVisible();
    }));
    // The library makes this sheet itself, not open(), so the helpers have to be pointed at it
    // before settle() or content() can be used.
    watch(*found);
    settle();
  };
  const auto closeSheet = [&] {
    support::key(shown_, Qt::Key_Escape);
    libraryharness::deliver();
    // Waits until the sheet is deleted, not merely hidden, so that the next search among the
    // window's children cannot find the old one.
    EXPECT_TRUE(waitUntil([&] { return shown_.isNull(); }));
  };

  harness::click(*library.workspace, 0);
  libraryharness::deliver();
  fromMenu();
  EXPECT_EQ(content(), "1 张 JPEG 成片 | [新建私人回忆（可选）]");
  support::key(shown_, Qt::Key_Return);
  ASSERT_TRUE(idle());
  EXPECT_EQ(content(), "✓ 已存入私人图库 · 1 张");
  closeSheet();

  // A batch saved meanwhile comes first; removed, the selection is offered.
  UploadState state = UploadState::decode(onDisk());
  ASSERT_EQ(state.links.size(), 1u);
  // Only the batch is replaced. The link from the first run stays in the state, and the later
  // reuse of that photo depends on it.
  state.batch = savedBatch(false).batch;
  save(state);
  // This click adds the second photo to the selection instead of replacing it, hence the two
  // photos offered once the saved batch is gone.
  harness::click(*library.workspace, 1, true);
  libraryharness::deliver();
  fromMenu();
  EXPECT_EQ(content(), "JPEG 成片 | 1 / 3 | 待上传 · IMG_0412.CR3 | 跳过此张");
  click(shown_->removeButton());
  EXPECT_EQ(alerts_->last(), "移除上传任务？ | 已上传的照片保留在云端。 | 移除,取消");
  answer(0);
  // The removal has to pass through the queue's file work, so the published state is waited for
  // before the sheet is read.
  ASSERT_TRUE(waitUntil([&] { return !shown_->queue().state().batch; }));
  settle();
  EXPECT_EQ(content(), "2 张 JPEG 成片 | [新建私人回忆（可选）]");
  EXPECT_EQ(UploadState::decode(onDisk()).links.size(), 1u);

  // The photo uploaded before is reused: one more transfer, not two.
  support::key(shown_, Qt::Key_Return);
  ASSERT_TRUE(idle());
  EXPECT_EQ(content(), "✓ 已存入私人图库 · 2 张");
  // The count covers the whole test: one transfer in the first run and one now. The first photo is
  // found through its link, yet it still counts among the two finished.
  EXPECT_EQ(count("PUT", ""), 2u);
  EXPECT_EQ(UploadState::decode(onDisk()).links.size(), 2u);
  closeSheet();
}

} // namespace
