// Whose queue it is: every operation of a queue refuses to act unless its owner is signed in (a
// real sign-in of another user against the stand-in), and the links the timeline reads belong to
// the user signed in before and after the read.
#include "QueueHarness.hpp"
#include "fixtures/JobGate.hpp"

#include <QThreadPool>

namespace {

using pelorin::CloudUpload;
using pelorin::UploadBatch;
using pelorin::UploadState;
using uploadtest::outcome;
using uploadtest::writeFile;

// The refusal expected from an operation whose queue does not belong to the user signed in.
constexpr const char* notOwner = "请重新登录原账号";

class CloudUploadOwnerTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    harness->accounts().createUser("bob@example.com", "Bob", "bob password");
  }

  // Every operation's outcome, one "name: outcome" per line.
  static std::string operations(CloudUpload& queue, const std::optional<UploadBatch>& batch) {
    std::string out;
    // Each task is awaited through outcome() before the next operation is called, so the lines
    // come in a fixed order. An operation that succeeds leaves nothing after its colon.
    const auto add = [&out](const char* name, QCoro::Task<> task) {
      out += std::string(name) + ": " + outcome(std::move(task)) + "\n";
    };
    add("restore", queue.restore());
    add("save", queue.save(batch));
    add("archive", queue.archiveDamagedQueue());
    add("start", queue.start(uploadtest::photos(2), ""));
    // No processing is given, because the refusal must come before run() would need it.
    add("run", queue.run({}));
    add("discard", queue.discard());
    add("skip", queue.skipCurrent());
    return out;
  }

  // The names must stand in the order operations() uses, since the two texts are compared whole.
  // Skipping has its own parameter because without a batch it fails with a different message.
  static std::string refusedEverywhere(const std::string& skip = notOwner) {
    std::string out;
    for (const char* name : {"restore", "save", "archive", "start", "run", "discard"}) {
      out += std::string(name) + ": " + notOwner + "\n";
    }
    return out + "skip: " + skip + "\n";
  }

  fixtures::TempDir temp_;
};

TEST_F(CloudUploadOwnerTest, OnlyTheOwnerSignedInMayAct) {
  enum class Change { signOut, otherUser, signingOut };
  for (const Change change : {Change::signOut, Change::otherUser, Change::signingOut}) {
    // The gate of the previous turn was a local that no longer exists, so the store must let go of
    // it before the next sign-in uses the store.
    account_.reset();
    store_->gate = nullptr;
    signedIn();
    // A folder for each change keeps the turns apart: a batch saved by an earlier turn would make
    // start() refuse.
    CloudUpload queue(account(), temp_ / std::to_string(static_cast<int>(change)));
    fixtures::await(queue.start(uploadtest::photos(3), ""));
    const UploadState saved = queue.state();
    EXPECT_TRUE(queue.sameAccount());

    fixtures::Gate gate;
    std::optional<QCoro::Task<>> leaving;
    // The store's gate stops the sign-out halfway. The credentials are still there at that point,
    // but the queue must already count its owner as gone.
    if (change == Change::signingOut) {
      store_->gate = &gate;
      leaving.emplace(account().clearSession(false));
      EXPECT_TRUE(account().credentials());
    } else {
      fixtures::await(account().clearSession(false));
    }
    if (change == Change::otherUser) {
      fixtures::await(account().signIn("bob@example.com", "bob password"));
      ASSERT_EQ(account().credentials()->user.email, "bob@example.com");
    }
    EXPECT_FALSE(queue.sameAccount());
    // The batch handed to save() is the valid one just started, so its refusal can only be about
    // the owner. Neither the state in memory nor the file may change.
    EXPECT_EQ(operations(queue, saved.batch), refusedEverywhere()) << static_cast<int>(change);
    EXPECT_EQ(queue.state(), saved);
    EXPECT_EQ(UploadState::decode(uploadtest::readFile(queue.file())), saved);
    // The halted sign-out must finish while its gate is still alive, so it is released and awaited
    // before the turn ends.
    if (leaving) {
      gate.open();
      fixtures::await(std::move(*leaving));
    }
  }
  // The last turn's gate is gone as well, and the fixture's store outlives this body.
  store_->gate = nullptr;
}

TEST_F(CloudUploadOwnerTest, AQueueMadeWhileSignedOutStaysUnusableAfterASignIn) {
  // The owner is taken when the queue is made. Here it is the empty text, and the later sign-in
  // does not replace it.
  CloudUpload queue(account(), temp_ / "Uploads");
  EXPECT_EQ(queue.owner(), "");
  fixtures::await(account().signIn("anna@example.com", "correct horse"));
  ASSERT_TRUE(account().credentials());
  EXPECT_FALSE(queue.sameAccount());
  // Without a batch, removing it has nothing to do and skipping fails by its own rule first.
  std::string expected = refusedEverywhere("无法跳过当前照片");
  // "discard: " is nine characters long, so the replacement starts at the message and leaves an
  // empty outcome.
  expected.replace(expected.find("discard: ") + 9, std::string(notOwner).size(), "");
  EXPECT_EQ(operations(queue, uploadtest::batch(2)), expected);
  EXPECT_FALSE(std::filesystem::exists(temp_ / "Uploads"));
}

// MARK: Links for the timeline

class LocalLinksTest : public uploadtest::QueueTest {
protected:
  std::map<std::string, ostrel::Uuid> links() {
    return fixtures::await(CloudUpload::localLinks(*account_, folder()));
  }
  // Reads the user's id from the credentials, so a user must be signed in when this is called.
  std::filesystem::path file() const {
    return pelorin::queueFile(folder(), account_->credentials()->user.id);
  }
};

TEST_F(LocalLinksTest, LinksMapCloudPhotosToLocalPhotosInDocumentOrder) {
  signedIn();
  const std::string a = ostrel::Uuid::random().text();
  const std::string b = ostrel::Uuid::random().text();
  const std::string link = R"({"photoID":"p1","digest":"d"})";
  const auto document = [](const std::string& links) {
    return R"({"owner":"anna","links":{)" + links + "}}";
  };
  using Links = std::map<std::string, ostrel::Uuid>;
  // The last entry for a cloud photo decides, even when its key cannot be parsed. With a then b,
  // p1 maps to b; with a then "not-a-uuid", p1 has no link; the other way round it maps to a. A
  // link without a digest gives nothing.
  const struct {
    std::string links;
    Links expected;
  } cases[] = {
      {"", {}},
      {"\"" + a + "\":" + link, {{"p1", *ostrel::Uuid::parse(a)}}},
      {"\"" + a + "\":" + link + ",\"" + b + "\":" + link, {{"p1", *ostrel::Uuid::parse(b)}}},
      {"\"not-a-uuid\":" + link, {}},
      {"\"" + a + "\":" + link + ",\"not-a-uuid\":" + link, {}},
      {"\"not-a-uuid\":" + link + ",\"" + a + "\":" + link, {{"p1", *ostrel::Uuid::parse(a)}}},
      {"\"" + a + "\":" + R"({"photoID":"p1"})", {}},
  };
  for (const auto& [links, expected] : cases) {
    writeFile(file(), document(links));
    EXPECT_EQ(this->links(), expected) << links;
  }

  // A batch that is not valid does not hide the links.
  UploadState invalid{"anna", uploadtest::batch(2), {{a, uploadtest::link(3)}}};
  // Three ids for two photos make the batch invalid while the link beside it stays readable.
  invalid.batch->ids = {"x", "y", "z"};
  writeState(invalid);
  EXPECT_EQ(this->links(), (Links{{uploadtest::cloudID(3), *ostrel::Uuid::parse(a)}}));
}

TEST_F(LocalLinksTest, EveryFailureGivesNoLinks) {
  signedIn();
  const UploadState mine{
      "anna", std::nullopt, {{ostrel::Uuid::random().text(), uploadtest::link(1)}}};
  EXPECT_TRUE(links().empty());
  writeFile(file(), "not json");
  EXPECT_TRUE(links().empty());
  // The same links as in mine under another owner. The read of mine further down finds one link,
  // so it is the owner that empties this one.
  writeFile(file(), UploadState{"bob", std::nullopt, mine.links}.encode());
  EXPECT_TRUE(links().empty());

  writeState(mine);
  EXPECT_EQ(links().size(), 1u);
  // The user changes while the read waits behind a job that holds the pool's one thread.
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  // With one thread, taken by the job, the read can only queue. Waiting for the job's arrival
  // makes sure it holds the thread before the read is asked for.
  pool.setMaxThreadCount(1);
  fixtures::JobGate hold;
  pool.start([&hold] { hold.arrive("hold"); });
  hold.waitForArrivals(1);
  QCoro::Task<std::map<std::string, ostrel::Uuid>> reading =
      CloudUpload::localLinks(*account_, folder());
  fixtures::await(account_->clearSession(false));
  hold.open();
  EXPECT_TRUE(fixtures::await(std::move(reading)).empty());
  // The job uses hold, a local, so the pool must be idle before the test ends. The pool is shared
  // by the whole process, so its thread count is put back.
  pool.waitForDone();
  pool.setMaxThreadCount(threads);
  EXPECT_TRUE(links().empty());
}

} // namespace
