// The queue file on disk: owner-only permissions whatever the umask, what a process killed in
// the middle of a save leaves behind, and a GUI thread that leaves reading and writing large
// queues to the writer thread.
#include "QueueHarness.hpp"
#include "pelorin/upload/UploadQueueFile.hpp"

#include <QCoreApplication>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using pelorin::CloudUpload;
using pelorin::UploadState;
using uploadtest::modeOf;
using uploadtest::readFile;

class UploadQueueFileTest : public uploadtest::QueueTest {};

TEST_F(UploadQueueFileTest, NewFoldersAreTheOwnersAloneAndExistingOnesKeepTheirMode) {
  signedIn();
  for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
    const mode_t previous = ::umask(mask);
    const std::filesystem::path root = temp_ / ("umask" + std::to_string(mask));
    CloudUpload queue(*account_, root / "Library" / "Uploads");
    const std::string result = uploadtest::outcome(queue.start(uploadtest::photos(1), ""));
    ::umask(previous);
    ASSERT_EQ(result, "");
    EXPECT_EQ(modeOf(root / "Library"), 0700u) << mask;
    EXPECT_EQ(modeOf(root / "Library" / "Uploads"), 0700u) << mask;
    EXPECT_EQ(modeOf(queue.file()), 0600u) << mask;
  }

  const std::filesystem::path shared = temp_ / "shared";
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(shared, std::filesystem::perms(0755));
  CloudUpload queue(*account_, shared / "Uploads");
  EXPECT_EQ(uploadtest::outcome(queue.start(uploadtest::photos(1), "")), "");
  EXPECT_EQ(modeOf(shared), 0755u);
  EXPECT_EQ(modeOf(shared / "Uploads"), 0700u);
}

// Runs the driver, which saves `saves` states and kills itself at `stage` of the last one;
// returns the signal that ended it (0 when it exited).
int runDriver(const std::filesystem::path& folder, std::size_t saves, const char* stage) {
  const std::string savesText = std::to_string(saves);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execl(UPLOAD_QUEUE_DRIVER, UPLOAD_QUEUE_DRIVER, folder.c_str(), savesText.c_str(), stage,
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

std::vector<std::filesystem::path> temporaries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".pelorin-")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

TEST_F(UploadQueueFileTest, AKilledSaveLeavesTheOldOrTheNewDocument) {
  signedIn();
  const struct {
    const char* stage;
    std::size_t saves;
    // The finished photos of the document left behind.
    std::size_t finished;
    bool temporaryLeft;
  } cases[] = {
      {"written", 1, 0, true},  {"flushed", 1, 0, true}, {"renamed", 1, 1, false},
      {"folder", 1, 1, false},  {"written", 3, 2, true}, {"flushed", 3, 2, true},
      {"renamed", 3, 3, false}, {"folder", 3, 3, false},
  };
  for (const auto& [stage, saves, finished, temporaryLeft] : cases) {
    const std::filesystem::path folder =
        temp_ / (std::string(stage) + std::to_string(saves)) / "Uploads";
    const std::string where = std::string(stage) + " of save " + std::to_string(saves);
    ASSERT_EQ(runDriver(folder, saves, stage), SIGKILL) << where;

    const std::filesystem::path file = pelorin::queueFile(folder, "anna");
    const UploadState left = UploadState::decode(readFile(file));
    EXPECT_EQ(left.owner, "anna") << where;
    EXPECT_EQ(left.batch->ids.size(), finished) << where;
    EXPECT_EQ(left.links.size(), finished) << where;
    EXPECT_EQ(modeOf(file), 0600u) << where;
    EXPECT_EQ(temporaries(folder).size(), temporaryLeft ? 1u : 0u) << where;
  }

  // A leftover goes at the next restore, once it is an hour old.
  const std::filesystem::path folder = temp_ / "written3" / "Uploads";
  CloudUpload queue(*account_, folder);
  EXPECT_EQ(uploadtest::outcome(queue.restore()), "");
  EXPECT_EQ(queue.state().batch->ids.size(), 2u);
  const std::vector<std::filesystem::path> left = temporaries(folder);
  ASSERT_EQ(left.size(), 1u);
  const timespec old[2] = {{std::time(nullptr) - 3700, 0}, {std::time(nullptr) - 3700, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, left[0].c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_EQ(uploadtest::outcome(queue.restore()), "");
  EXPECT_TRUE(temporaries(folder).empty());
}

// Sets `done` once `task` has ended, whatever its outcome, which stays the task's.
QCoro::Task<> noting(QCoro::Task<> task, bool& done) {
  try {
    co_await std::move(task);
  } catch (...) {
    done = true;
    throw;
  }
  done = true;
}

// Keeps the queue's writer thread busy until `opened` is set, so that the GUI thread can be
// watched while every read, encode and write of the queue waits behind it.
std::promise<void> holdTheWriter() {
  std::promise<void> gate;
  pelorin::UploadQueueFile::executor().post(
      [opened = gate.get_future().share()]() noexcept { opened.wait(); });
  return gate;
}

TEST_F(UploadQueueFileTest, TheGuiThreadLeavesReadingAndWritingTenThousandPhotosToTheWriter) {
  signedIn();
  UploadState large{"anna", uploadtest::batch(10'000, 5'000), {}};
  for (std::size_t i = 0; i < 5'000; ++i) {
    large.links[large.batch->photos[i].id.text()] = uploadtest::link(i);
  }
  writeState(large);
  CloudUpload queue(*account_, folder());

  // With the writer held, the restore is asked and the GUI thread goes back to its events: the
  // file is read and parsed on the writer, and nothing is published before that has run.
  std::promise<void> gate = holdTheWriter();
  bool restored = false;
  QCoro::Task<> restoring = noting(queue.restore(), restored);
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(restored);
  EXPECT_FALSE(queue.state().batch);
  gate.set_value();
  ASSERT_EQ(uploadtest::outcome(std::move(restoring)), "");
  ASSERT_EQ(queue.state(), large);

  // The same for a save: the file and the published state stay as they were until the writer
  // has encoded, written and flushed the new document.
  pelorin::UploadBatch batch = *queue.state().batch;
  batch.ids.push_back(uploadtest::cloudID(5'000));
  const ostrel::Uuid photo = batch.photos[5'000].id;
  const std::string before = readFile(queue.file());
  gate = holdTheWriter();
  bool saved = false;
  QCoro::Task<> saving =
      noting(queue.save(batch, std::pair(photo, uploadtest::link(5'000))), saved);
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(readFile(queue.file()), before);
  EXPECT_EQ(queue.state(), large);
  gate.set_value();
  EXPECT_EQ(uploadtest::outcome(std::move(saving)), "");

  large.batch = batch;
  large.links[photo.text()] = uploadtest::link(5'000);
  EXPECT_EQ(queue.state(), large);
  EXPECT_EQ(queue.state().links.size(), 5'001u);
  EXPECT_EQ(UploadState::decode(readFile(queue.file())), large);
}

// The writer checks and encodes each cloud id once, when a save first brings it; every document
// must still be the one the records' own encoder makes, whatever the next batch shares with the
// last one, and an id that is not UUID text must still refuse the save.
TEST_F(UploadQueueFileTest, EverySavedDocumentIsTheEncodedState) {
  const std::filesystem::path file = pelorin::queueFile(folder(), "anna");
  const auto withIds = [](pelorin::UploadBatch batch, std::vector<std::string> ids) {
    batch.ids = std::move(ids);
    return batch;
  };
  const pelorin::UploadBatch first = uploadtest::batch(6);
  pelorin::UploadBatch other = uploadtest::batch(4);
  other.destination = pelorin::UploadBatch::Destination{"memory_1", "夏天"};
  other.session = "S";
  other.pending = uploadtest::pending();
  const std::string a = uploadtest::cloudID(0);
  const std::string b = uploadtest::cloudID(1);
  const std::string c = uploadtest::cloudID(2);
  const std::string upper = "C0FFEE00-0000-4000-8000-000000000002";
  const struct {
    const char* name;
    std::optional<pelorin::UploadBatch> batch;
    bool written;
  } saves[] = {
      {"no ids", first, true},
      {"one id", withIds(first, {a}), true},
      {"ids grow", withIds(first, {a, b, c}), true},
      {"the same ids", withIds(first, {a, b, c}), true},
      {"the middle id changes", withIds(first, {a, upper, c}), true},
      {"fewer ids", withIds(first, {a}), true},
      {"an id that is not UUID text", withIds(first, {a, "photo-2"}), false},
      {"an id cut short", withIds(first, {a, b.substr(0, 35)}), false},
      {"more ids than photos", withIds(uploadtest::batch(2), {a, b, c}), false},
      {"after a refusal", withIds(first, {a, b}), true},
      {"another batch", withIds(other, {c, a}), true},
      {"no batch", std::nullopt, true},
      {"a batch again", withIds(first, {b}), true},
  };
  auto state = std::make_shared<const UploadState>(UploadState{"anna", std::nullopt, {}});
  for (const auto& [name, batch, written] : saves) {
    const std::string before = std::filesystem::exists(file) ? readFile(file) : "";
    try {
      state = pelorin::UploadQueueFile::write(file, state, batch, {});
      EXPECT_TRUE(written) << name;
    } catch (const ostrel::OstrelError& error) {
      EXPECT_FALSE(written) << name;
      EXPECT_EQ(error.message, "上传任务无效") << name;
      EXPECT_EQ(readFile(file), before) << name;
      continue;
    }
    EXPECT_EQ(state->batch, batch) << name;
    EXPECT_EQ(readFile(file), state->encode()) << name;
  }
}

} // namespace
