// The upload queue of one account over real files in a temporary folder: restoring, saving,
// setting a damaged file aside, starting, skipping and removing a batch, running it, and the
// links the timeline reads.
#include "QueueHarness.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"

#include <cmath>
#include <limits>
#include <stop_token>

namespace {

using pelorin::CloudUpload;
using pelorin::DestinationCard;
using pelorin::UploadBatch;
using pelorin::UploadState;
using uploadtest::outcome;
using uploadtest::readFile;
using uploadtest::writeFile;

// The message for a file that cannot be read as a queue; saving and running repeat it until the
// file is set aside.
constexpr const char* damaged = "无法读取本机上传记录";

// A destination that start() accepts. The tests below change one property at a time, so a refusal
// points to that property.
DestinationCard privateMemory(std::string id = "memory_1") {
  return {std::move(id), "夏天", true, "PRIVATE", std::nullopt, 12};
}

class CloudUploadTest : public uploadtest::QueueTest {};

// MARK: Restoring and setting aside

TEST_F(CloudUploadTest, WithoutAFileTheQueueIsEmptyAndNoFolderIsMade) {
  signedIn();
  const auto queue = this->queue();
  EXPECT_EQ(outcome(queue->restore()), "");
  EXPECT_EQ(queue->state(), (UploadState{"anna", std::nullopt, {}}));
  // Checks the parent, so that restoring has created neither the queue's folder nor the one above
  // it.
  EXPECT_FALSE(std::filesystem::exists(folder().parent_path()));
  EXPECT_FALSE(queue->canArchive());
}

TEST_F(CloudUploadTest, AValidFileIsRestoredWithItsBatchAndLinks) {
  signedIn();
  // Three photos of which one is finished, hence the transferred count of 1 after restoring.
  UploadState saved{"anna", uploadtest::batch(3, 1), {{"K", uploadtest::link(0)}}};
  writeState(saved);
  const auto queue = this->queue();
  // Making the queue reads nothing; the saved batch appears only with restore().
  EXPECT_EQ(queue->state().batch, std::nullopt);
  EXPECT_EQ(outcome(queue->restore()), "");
  EXPECT_EQ(queue->state(), saved);
  EXPECT_EQ(queue->transferredCount(), 1);
}

TEST_F(CloudUploadTest, ADamagedFileIsSetAsideOnlyWhileUnchanged) {
  signedIn();
  UploadState invalid{"anna", uploadtest::batch(2), {{"K", uploadtest::link(0)}}};
  // Two kinds of damage are tried: text cut off in the middle, which does not parse, and a
  // complete document whose batch breaks the rules.
  invalid.batch->ids = {"not a uuid"};
  for (const std::string& bytes :
       {std::string("{\"owner\":\"anna\",\"links\":"), invalid.encode()}) {
    // The queue first restores a good file, so the later checks can show that a damaged one does
    // not replace the state in memory.
    writeState({"anna", std::nullopt, {}});
    const auto queue = this->queue();
    fixtures::await(queue->restore());
    const std::filesystem::path file = queue->file();
    writeFile(file, bytes);

    EXPECT_EQ(outcome(queue->restore()), damaged) << bytes;
    // The digest of the damaged bytes is kept, so that archiving can tell whether the file on disk
    // is still the one that was found damaged.
    EXPECT_EQ(queue->damagedDigest(), pelorin::digest(bytes));
    EXPECT_TRUE(queue->canArchive());
    // Saving or running now would overwrite a file that nobody has been able to read, so both
    // repeat the error.
    EXPECT_EQ(outcome(queue->save(std::nullopt)), damaged);
    EXPECT_EQ(outcome(queue->run({})), damaged);
    EXPECT_EQ(queue->state(), (UploadState{"anna", std::nullopt, {}}));

    // One added space leaves the damage as it was but changes the digest, which is enough for
    // archiving to refuse and leave the file in place.
    writeFile(file, bytes + " ");
    EXPECT_EQ(outcome(queue->archiveDamagedQueue()), "上传记录已变化，请重新打开窗口");
    EXPECT_EQ(readFile(file), bytes + " ");

    // Restoring again takes the digest of the present bytes, after which archiving may go on.
    EXPECT_EQ(outcome(queue->restore()), damaged);
    const ostrel::Uuid name = ostrel::Uuid::random();
    // A fixed name makes the copy's path predictable: the queue's file name, a dot, the UUID and
    // ".bak".
    queue->setNameSource([name] { return name; });
    EXPECT_EQ(outcome(queue->archiveDamagedQueue()), "");
    EXPECT_FALSE(std::filesystem::exists(file));
    std::filesystem::path aside = file;
    aside += "." + name.text() + ".bak";
    EXPECT_EQ(readFile(aside), bytes + " ");
    EXPECT_EQ(queue->state(), (UploadState{"anna", std::nullopt, {}}));
    EXPECT_FALSE(queue->canArchive());
    std::filesystem::remove(aside);
  }
}

TEST_F(CloudUploadTest, SettingAsideNeverReplacesAnEarlierCopy) {
  signedIn();
  const auto queue = this->queue();
  // An array is valid JSON but no queue, so it counts as damaged too.
  writeFile(queue->file(), "[]");
  EXPECT_EQ(outcome(queue->restore()), damaged);
  const ostrel::Uuid name = ostrel::Uuid::random();
  queue->setNameSource([name] { return name; });
  std::filesystem::path aside = queue->file();
  aside += "." + name.text() + ".bak";
  // Takes the name the copy is about to get, so the move meets an existing file.
  writeFile(aside, "earlier");

  EXPECT_EQ(outcome(queue->archiveDamagedQueue()),
            "无法将“" + queue->file().string() + "”移动到“" + aside.string() + "”：已存在同名项目");
  // The failed move loses neither file, and the queue can still be archived on another attempt.
  EXPECT_EQ(readFile(aside), "earlier");
  EXPECT_EQ(readFile(queue->file()), "[]");
  EXPECT_TRUE(queue->canArchive());
}

TEST_F(CloudUploadTest, AnotherOwnersFileIsRefusedAndNeverArchived) {
  signedIn();
  const auto queue = this->queue();
  fixtures::await(queue->start(uploadtest::photos(2), ""));
  const UploadState mine = queue->state();
  // A well-formed file of another owner. It is a mismatch and not damage, so no digest is kept and
  // archiving has nothing to match.
  writeFile(queue->file(), UploadState{"bob", std::nullopt, {}}.encode());

  EXPECT_EQ(outcome(queue->restore()), "上传队列与账号不匹配");
  // start() looks at the file again and does not rely on the state in memory, which still belongs
  // to anna.
  EXPECT_EQ(outcome(queue->start(uploadtest::photos(1), "")), "上传队列与账号不匹配");
  EXPECT_EQ(queue->state(), mine);
  EXPECT_FALSE(queue->canArchive());
  EXPECT_EQ(outcome(queue->archiveDamagedQueue()), "上传记录已变化，请重新打开窗口");
}

TEST_F(CloudUploadTest, ARestoreWhileRunningChangesNothing) {
  signedIn();
  const auto queue = this->queue();
  fixtures::await(queue->start(uploadtest::photos(2), ""));
  const UploadState before = queue->state();
  fixtures::Gate gate;
  QCoro::Task<> running = uploadtest::runGated(*queue, gate);
  // The task runs as soon as it is called, up to its first wait, so the queue is already running
  // here without a turn of the event loop.
  ASSERT_TRUE(queue->running());
  // A restore that read this would report damage. During a run it returns without an error and
  // leaves both the state and the digest alone.
  writeFile(queue->file(), "broken");

  EXPECT_EQ(outcome(queue->restore()), "");
  EXPECT_EQ(queue->state(), before);
  EXPECT_FALSE(queue->damagedDigest());
  gate.open();
  EXPECT_EQ(outcome(std::move(running)), "");
  EXPECT_FALSE(queue->running());
}

// MARK: Starting a batch

TEST_F(CloudUploadTest, StartSavesTheBatchWithoutCaptureMetadata) {
  signedIn();
  const auto queue = this->queue();
  std::vector<ostrel::Photo> photos = uploadtest::photos(3);
  EXPECT_EQ(outcome(queue->start(photos, "  海边\n")), "");

  const UploadBatch& batch = *queue->state().batch;
  // The queue stores the photos without their capture data, so it is taken off the local copies
  // before the two lists are compared.
  for (ostrel::Photo& photo : photos) {
    photo.capture.reset();
  }
  EXPECT_EQ(batch.photos.list(), photos);
  // The spaces in front and the line break at the end are trimmed from the title.
  EXPECT_EQ(batch.title, "海边");
  EXPECT_TRUE(batch.ids.empty() && !batch.session && !batch.pending && !batch.destination);
  EXPECT_FALSE(batch.memoryAttempted);
  // Parsing the id and writing it out again gives the same text, so it is a UUID in the form
  // ostrel::Uuid writes.
  EXPECT_EQ(ostrel::Uuid::parse(batch.clientID)->text(), batch.clientID);
  EXPECT_EQ(UploadState::decode(readFile(queue->file())), queue->state());
  // The file may be read and written by its user alone.
  EXPECT_EQ(uploadtest::modeOf(queue->file()), 0600u);
}

TEST_F(CloudUploadTest, StartRefusesRepeatedPhotosAndKeepsASavedBatch) {
  signedIn();
  const auto queue = this->queue();
  std::vector<ostrel::Photo> twice = uploadtest::photos(2);
  // Three entries but two distinct photos: one repetition refuses the whole selection, and nothing
  // is written.
  twice.push_back(twice[0]);
  EXPECT_EQ(outcome(queue->start(twice, "")), "请选择要上传的照片");
  EXPECT_EQ(outcome(queue->start({}, "")), "请选择要上传的照片");
  EXPECT_FALSE(std::filesystem::exists(queue->file()));

  fixtures::await(queue->start(uploadtest::photos(2), "一"));
  const std::string saved = readFile(queue->file());
  // A batch already saved is not replaced. The title and the bytes on disk stay those of the first
  // start.
  EXPECT_EQ(outcome(queue->start(uploadtest::photos(3), "二")), "请选择要上传的照片");
  EXPECT_EQ(queue->state().batch->title, "一");
  EXPECT_EQ(readFile(queue->file()), saved);
}

TEST_F(CloudUploadTest, ADestinationMustBeAPrivateMemoryOfAtMostAThousandPhotos) {
  signedIn();
  DestinationCard shared = privateMemory();
  shared.visibility = "SHARED";
  DestinationCard organization = privateMemory();
  organization.organizationID = "org_1";
  DestinationCard single = privateMemory();
  single.count.reset();
  DestinationCard publicFeed = privateMemory();
  publicFeed.privateFeed = false;
  // The limit of 1,000 holds only with a destination: 1,001 photos pass without one and fail with
  // one. A title and a destination exclude each other, but a title of blanks, the ideographic
  // space included, counts as none.
  const struct {
    const char* name;
    std::size_t photos;
    std::string title;
    std::optional<DestinationCard> destination;
    std::string expected;
  } cases[] = {
      {"1,001 without a destination", 1001, "", std::nullopt, ""},
      {"1,000 with one", 1000, "", privateMemory(), ""},
      {"blank title with one", 2, " \n\t\u3000", privateMemory(), ""},
      {"1,001 with one", 1001, "", privateMemory(), "一次最多添加 1,000 张照片"},
      {"a title with one", 2, "新回忆", privateMemory(), "请选择私人回忆"},
      {"shared", 2, "", shared, "请选择私人回忆"},
      {"organization", 2, "", organization, "请选择私人回忆"},
      {"single photo", 2, "", single, "请选择私人回忆"},
      {"not from a private feed", 2, "", publicFeed, "请选择私人回忆"},
      {"id a/b", 2, "", privateMemory("a/b"), "请选择私人回忆"},
  };
  for (const auto& [name, count, title, destination, expected] : cases) {
    const auto queue = this->queue();
    // The cases share one folder, and a batch saved by the case before would make start() refuse
    // for the wrong reason.
    std::filesystem::remove(queue->file());
    EXPECT_EQ(outcome(queue->start(uploadtest::photos(count), title, destination)), expected)
        << name;
    // A refused start must leave no file behind.
    EXPECT_EQ(std::filesystem::exists(queue->file()), expected.empty()) << name;
    if (expected.empty() && destination) {
      EXPECT_EQ(queue->state().batch->destination,
                (UploadBatch::Destination{destination->id, destination->title}))
          << name;
      EXPECT_EQ(queue->state().batch->title, "") << name;
    }
  }
}

TEST_F(CloudUploadTest, AChosenMemoryCardIsReadForItsOwnerVisibilityAndCount) {
  signedIn();
  const pelorin::ServiceHosts hosts = pelorin::ServiceHosts::of(account_->settings());
  const struct {
    const char* reply;
    std::string expected;
  } cases[] = {
      {R"({"id":"m1","title":" 夏天 ","visibility":"PRIVATE","photoCount":3})", ""},
      {R"({"id":"m1","title":"夏天","visibility":"SHARED","photoCount":3})", "请选择私人回忆"},
      {R"({"id":"m1","title":"夏天","visibility":"PRIVATE","photoCount":3,"organizationId":"o1"})",
       "请选择私人回忆"},
  };
  for (const auto& [reply, expected] : cases) {
    const std::optional<pelorin::FeedCard> card = pelorin::FeedCard::fromMemoryData(reply, hosts);
    // The card is read successfully even in the cases that fail, so the refusal comes from start()
    // and not from reading the reply.
    ASSERT_TRUE(card) << reply;
    const auto queue = this->queue();
    std::filesystem::remove(queue->file());
    EXPECT_EQ(outcome(queue->start(uploadtest::photos(2), "", DestinationCard::of(*card))),
              expected)
        << reply;
    if (expected.empty()) {
      // The title " 夏天 " in the reply arrives without its outer spaces.
      EXPECT_EQ(queue->state().batch->destination, (UploadBatch::Destination{"m1", "夏天"}));
    }
  }
}

// MARK: Saving

TEST_F(CloudUploadTest, ABatchThatIsNotValidOrCannotBeWrittenIsRefused) {
  signedIn();
  const auto queue = this->queue();
  fixtures::await(queue->start(uploadtest::photos(2), ""));
  const UploadState before = queue->state();
  const std::string bytes = readFile(queue->file());

  UploadBatch invalid = *before.batch;
  // More ids than photos: three for two.
  invalid.ids = {uploadtest::cloudID(0), uploadtest::cloudID(1), uploadtest::cloudID(2)};
  std::vector<ostrel::Photo> photos = before.batch->photos.list();
  // JSON has no way to write a value that is not a number, so this batch fails when it is encoded.
  photos[1].recipe.exposure = std::numeric_limits<double>::quiet_NaN();
  UploadBatch unwritable = *before.batch;
  unwritable.photos = pelorin::UploadPhotos(photos);

  // The references let one loop go over both batches without copying them into the list.
  for (UploadBatch& batch : {std::ref(invalid), std::ref(unwritable)}) {
    // A link comes with each refused batch. The unchanged state shows that the link is not stored
    // on its own.
    EXPECT_EQ(outcome(queue->save(batch, std::pair(photos[0].id, uploadtest::link(0)))),
              "上传任务无效");
    EXPECT_EQ(queue->state(), before);
    EXPECT_EQ(readFile(queue->file()), bytes);
  }
}

TEST_F(CloudUploadTest, SavingAddsOrReplacesLinksAndDiscardingKeepsThem) {
  signedIn();
  const auto queue = this->queue();
  fixtures::await(queue->start(uploadtest::photos(3), ""));
  UploadBatch batch = *queue->state().batch;
  const ostrel::Uuid first = batch.photos[0].id;
  batch.ids.push_back(uploadtest::cloudID(0));
  // Both saves name the same local photo, so the second link replaces the first and the map ends
  // with one entry, link 5.
  fixtures::await(queue->save(batch, std::pair(first, uploadtest::link(0))));
  fixtures::await(queue->save(batch, std::pair(first, uploadtest::link(5))));
  EXPECT_EQ(queue->state().links,
            (std::map<std::string, pelorin::UploadLink>{{first.text(), uploadtest::link(5)}}));

  // Discarding removes the batch but not the links, in memory and on disk. A second discard finds
  // no batch and still succeeds.
  EXPECT_EQ(outcome(queue->discard()), "");
  EXPECT_EQ(queue->state(),
            (UploadState{"anna", std::nullopt, {{first.text(), uploadtest::link(5)}}}));
  EXPECT_EQ(UploadState::decode(readFile(queue->file())), queue->state());
  EXPECT_EQ(outcome(queue->discard()), "");
}

// MARK: Skipping

TEST_F(CloudUploadTest, SkippingDropsOnlyTheCurrentPhoto) {
  signedIn();
  const auto queue = this->queue();
  fixtures::await(queue->start(uploadtest::photos(1), ""));
  // The only photo of a batch cannot be skipped, as the batch would be left empty.
  EXPECT_EQ(outcome(queue->skipCurrent()), "无法跳过当前照片");
  fixtures::await(queue->discard());

  fixtures::await(queue->start(uploadtest::photos(4), ""));
  UploadBatch batch = *queue->state().batch;
  // One id means one finished photo, so the current one is at index 1. It is already transferred,
  // which rules out skipping it.
  batch.ids = {uploadtest::cloudID(0)};
  batch.session = "S";
  batch.pending = uploadtest::pending(true);
  fixtures::await(queue->save(batch));
  EXPECT_EQ(outcome(queue->skipCurrent()), "无法跳过当前照片");

  // With the transfer still open, the photo may be dropped.
  batch.pending->transferred = false;
  fixtures::await(queue->save(batch));
  EXPECT_EQ(outcome(queue->skipCurrent()), "");
  const UploadBatch& skipped = *queue->state().batch;
  EXPECT_EQ(skipped.photos.size(), 3u);
  EXPECT_EQ(skipped.photos[0], batch.photos[0]);
  // The old index 2 moves up to 1, while the finished photo at 0 and its id stay.
  EXPECT_EQ(skipped.photos[1], batch.photos[2]);
  EXPECT_EQ(skipped.ids, batch.ids);
  EXPECT_EQ(skipped.session, "S");
  // The ticket belonged to the dropped photo and goes with it; the session stays. The batch has
  // changed, so it also gets a new client id.
  EXPECT_FALSE(skipped.pending);
  EXPECT_NE(skipped.clientID, batch.clientID);
  EXPECT_TRUE(ostrel::Uuid::parse(skipped.clientID));
  EXPECT_EQ(UploadState::decode(readFile(queue->file())), queue->state());

  fixtures::Gate gate;
  QCoro::Task<> running = uploadtest::runGated(*queue, gate);
  EXPECT_EQ(outcome(queue->skipCurrent()), "无法跳过当前照片");
  // During a run, discarding reports no error but does nothing: the batch is still there.
  EXPECT_EQ(outcome(queue->discard()), "");
  EXPECT_TRUE(queue->state().batch);
  gate.open();
  fixtures::await(std::move(running));
}

// MARK: Running

QCoro::Task<> nothing() {
  // Makes the function a coroutine that is finished as soon as it is called.
  co_return;
}

// The batch and the token are taken by value, because a coroutine may go on after its caller's
// arguments are gone. The queue, the gate and the list are only referred to, so the test must keep
// them alive until the run ends.
QCoro::Task<> finishing(CloudUpload& queue, UploadBatch batch, ostrel::CancelToken token,
                        fixtures::Gate* gate, std::vector<std::string>* files) {
  // A ticket and a transfer: each on disk before the processing goes on.
  batch.session = "S";
  batch.pending = uploadtest::pending();
  co_await queue.save(batch, std::nullopt, token);
  // Reads the file as soon as the save returns; a write still under way would show here as old
  // content.
  files->push_back(uploadtest::readFile(queue.file()));
  batch.pending->transferred = true;
  co_await queue.save(batch, std::nullopt, token);
  files->push_back(uploadtest::readFile(queue.file()));
  // The finished photo is on disk before the next one starts.
  const ostrel::Uuid local = batch.photos[0].id;
  // The new id, the cleared ticket and the link go into one save, so the file never shows a
  // finished photo without its link.
  batch.ids.push_back(uploadtest::cloudID(0));
  batch.pending.reset();
  co_await queue.save(batch, std::pair(local, uploadtest::link(0)), token);
  files->push_back(uploadtest::readFile(queue.file()));
  // The next ticket, then a pause.
  batch.pending = uploadtest::pending();
  co_await queue.save(batch, std::nullopt, token);
  co_await gate->wait();
  // Throws when the run was cancelled while it waited, which is how the pause ends the run.
  token.check();
}

TEST_F(CloudUploadTest, ARunWritesEverySaveBeforeItGoesOn) {
  signedIn();
  const auto queue = this->queue();
  fixtures::await(queue->start(uploadtest::photos(3), ""));
  const std::string started = readFile(queue->file());
  fixtures::Gate gate;
  std::vector<std::string> files;
  std::stop_source pause;
  // The lambda refers to gate and files in this test, so the run has to be awaited before they go
  // out of scope.
  QCoro::Task<> running = queue->run(
      [&](CloudUpload& q, UploadBatch b, ostrel::CancelToken t) {
        return finishing(q, std::move(b), t, &gate, &files);
      },
      ostrel::CancelToken(pause.get_token()));
  // Waits for the finished photo's write.
  while (files.size() < 3) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  const UploadState ticket = UploadState::decode(files[0]);
  ASSERT_TRUE(ticket.batch && ticket.batch->pending);
  EXPECT_FALSE(ticket.batch->pending->transferred);
  EXPECT_EQ(ticket.batch->session, "S");
  const UploadState transferred = UploadState::decode(files[1]);
  ASSERT_TRUE(transferred.batch && transferred.batch->pending);
  EXPECT_TRUE(transferred.batch->pending->transferred);
  EXPECT_NE(files[0], started);
  const UploadState finished = UploadState::decode(files[2]);
  EXPECT_EQ(finished.batch->ids, std::vector{uploadtest::cloudID(0)});
  EXPECT_FALSE(finished.batch->pending);
  EXPECT_EQ(finished.links.size(), 1u);
  EXPECT_TRUE(queue->running());
  // One id is in the batch, and a ticket whose transfer has not begun adds nothing to it.
  EXPECT_EQ(queue->transferredCount(), 1);

  // The stop must come before the gate opens. The other way round, the processing could pass its
  // check and end normally.
  pause.request_stop();
  gate.open();
  EXPECT_EQ(outcome(std::move(running)), "(cancelled)");
  EXPECT_FALSE(queue->running());
  const UploadState last = UploadState::decode(readFile(queue->file()));
  // Cancelling takes nothing back: the last save, one finished photo and the next ticket, is both
  // in memory and on disk.
  EXPECT_EQ(last, queue->state());
  EXPECT_TRUE(last.batch->pending);
  EXPECT_EQ(last.batch->ids.size(), 1u);
}

TEST_F(CloudUploadTest, ARunWithoutABatchOrASecondRunReturnsAtOnce) {
  signedIn();
  const auto queue = this->queue();
  fixtures::await(queue->restore());
  int calls = 0;
  // Counts its calls, to show that run() returned without starting the processing and not merely
  // without an error.
  const auto counting = [&calls](CloudUpload&, UploadBatch, ostrel::CancelToken) {
    ++calls;
    return nothing();
  };
  EXPECT_EQ(outcome(queue->run(counting)), "");
  EXPECT_EQ(calls, 0);

  fixtures::await(queue->start(uploadtest::photos(2), ""));
  fixtures::Gate gate;
  QCoro::Task<> running = uploadtest::runGated(*queue, gate);
  // The second run neither waits for the first nor fails, and the first is still running
  // afterwards.
  EXPECT_EQ(outcome(queue->run(counting)), "");
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(queue->running());
  gate.open();
  EXPECT_EQ(outcome(std::move(running)), "");
  EXPECT_FALSE(queue->running());
}

TEST_F(CloudUploadTest, ASignOutDuringARunCancelsIt) {
  signedIn();
  const auto queue = this->queue();
  fixtures::await(queue->start(uploadtest::photos(2), ""));
  const UploadState saved = queue->state();
  fixtures::Gate gate;
  QCoro::Task<> running = uploadtest::runGated(*queue, gate);
  // The user leaves while the processing waits at the gate, so the run finds out when it goes on.
  // The outcome is a cancellation rather than an error, and the saved batch stays.
  signOut();
  gate.open();
  EXPECT_EQ(outcome(std::move(running)), "(cancelled)");
  EXPECT_FALSE(queue->running());
  EXPECT_EQ(queue->state(), saved);
}

// Saves first, so that the error is thrown after the coroutine has been through a real wait and
// not directly from the call.
QCoro::Task<> failing(CloudUpload& queue, UploadBatch batch, ostrel::CancelToken token) {
  co_await queue.save(batch, std::nullopt, token);
  throw ostrel::OstrelError("成片上传失败（500）");
}

TEST_F(CloudUploadTest, TheProcessingsErrorIsPassedOnUnchanged) {
  signedIn();
  const auto queue = this->queue();
  fixtures::await(queue->start(uploadtest::photos(2), ""));
  EXPECT_EQ(outcome(queue->run(&failing)), "成片上传失败（500）");
  EXPECT_FALSE(queue->running());
}

// The count is the number of finished photos plus the share of the one in flight: 3 ids and 40
// percent give 3.4. Once that photo is marked as transferred it counts as a whole, giving 4, and
// the percentage no longer matters.
TEST_F(CloudUploadTest, TheTransferredCountAddsThePhotoInFlight) {
  signedIn();
  const auto queue = this->queue();
  EXPECT_EQ(queue->transferredCount(), 0);
  fixtures::await(queue->start(uploadtest::photos(6), ""));
  UploadBatch batch = *queue->state().batch;
  batch.ids = {uploadtest::cloudID(0), uploadtest::cloudID(1), uploadtest::cloudID(2)};
  batch.session = "S";
  batch.pending = uploadtest::pending();
  fixtures::await(queue->save(batch));
  queue->setPercent(40);
  EXPECT_DOUBLE_EQ(queue->transferredCount(), 3.4);
  batch.pending->transferred = true;
  fixtures::await(queue->save(batch));
  EXPECT_DOUBLE_EQ(queue->transferredCount(), 4);
}

} // namespace
