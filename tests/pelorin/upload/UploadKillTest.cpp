// An upload killed with SIGKILL at every step resumes in a new process to the right end. A
// headless driver (UploadDriver.cpp) runs the saved batch in a process of its own against the
// stand-in of this process; the test kills it at a point the driver announces (after a save,
// inside the atomic write, while a transfer's body is being read) or while the stand-in holds one
// of its requests. A new driver on another number of threads then resumes the batch, so a photo
// whose ticket was saved is found again by the digest of a render in another process.
#include "ProcessingHarness.hpp"
#include "fixtures/TempDir.hpp"
#include "standin/base/Database.hpp"
#include "support/EventLoopWait.hpp"

#include <QFile>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using pelorin::UploadState;
using namespace std::chrono_literals;

// A driver process with its output on a pipe.
class Driver {
public:
  explicit Driver(const std::vector<std::string>& arguments) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
      return;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(UPLOAD_DRIVER));
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipe[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::execv(UPLOAD_DRIVER, argv.data());
      ::_exit(127);
    }
    ::close(pipe[1]);
    output_ = ::fdopen(pipe[0], "r");
  }
  ~Driver() {
    kill();
    if (output_) {
      std::fclose(output_);
    }
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // The driver's next line, without its end; empty once it has closed its output.
  std::string line() {
    char text[512];
    if (!output_ || !std::fgets(text, sizeof text, output_)) {
      return {};
    }
    std::string read(text);
    if (!read.empty() && read.back() == '\n') {
      read.pop_back();
    }
    return read;
  }

  // Kills the driver with SIGKILL and waits until it is gone.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

// A killed run: where it is killed.
//   "saved=N", "written=N", "renamed=N", "sending", "unsent=N": the driver's own stop
//     (UploadDriver.cpp), "sending" and "unsent=N" with the transfer's body read slowly;
//   "hold <method> <path>": the stand-in holds the first such request, the driver is killed,
//     and the request is then answered to nobody.
struct KillCase {
  const char* name;
  bool toDestination;
  std::vector<std::string> kills;
  // Renewed tickets: a photo whose ticket was saved but not its transfer is renewed; one whose
  // transfer was saved is only confirmed.
  std::size_t renewals = 0;
  // Memories the batch's photos end up in (a creation sent twice makes two).
  std::size_t memories = 1;

  friend void PrintTo(const KillCase& row, std::ostream* out) { *out << row.name; }
};

class UploadKillTest : public uploadtest::ProcessingTest,
                       public testing::WithParamInterface<KillCase> {
public:
  void SetUp() override {
    ProcessingTest::SetUp();
    session_ = work_ / "session.json";
    authority_ = work_ / "authority.pem";
    QFile session(QString::fromStdString(session_.string()));
    ASSERT_TRUE(session.open(QIODevice::WriteOnly));
    session.write(accounttest::credentialsJson(standin().accounts().issueToken(anna_.id), anna_.id,
                                               anna_.email, anna_.name));
    session.close();
    QFile authority(QString::fromStdString(authority_.string()));
    ASSERT_TRUE(authority.open(QIODevice::WriteOnly));
    authority.write(harness_->authority().toPem());
  }

  std::vector<std::string> runArguments(std::string stop = {}) {
    // Each driver on another number of threads than the one before.
    static constexpr int threads[] = {1, 8, 2, 3};
    std::vector<std::string> arguments{"run", folder_.path().string(), session_.string(),
                                       authority_.string(),
                                       std::to_string(threads[runs_++ % std::size(threads)])};
    if (!stop.empty()) {
      arguments.push_back(std::move(stop));
    }
    return arguments;
  }

  // Runs a driver until `kill` and kills it there.
  void killAt(const std::string& kill) {
    if (kill.starts_with("hold ")) {
      const std::size_t space = kill.find(' ', 5);
      const std::string method = kill.substr(5, space - 5);
      const std::string path = kill.substr(space + 1);
      const std::size_t before = count(method, path);
      const std::size_t rule = standin().hostile().add(
          standin::parseHostileRule("method=" + method + " path=" + path + " times=1 hold"));
      Driver driver(runArguments());
      ASSERT_TRUE(standin().hostile().waitHeld(rule, 1, 60s)) << kill;
      driver.kill();
      standin().hostile().release(rule, 1);
      // The service acts on it all the same.
      ASSERT_TRUE(support::waitUntil([&] { return count(method, path) > before; })) << kill;
    } else {
      if (kill == "sending") {
        hostile("method=PUT throttle=50 times=1");
      } else if (kill.starts_with("unsent=")) {
        hostile("method=PUT throttle=50");
      }
      Driver driver(runArguments(kill));
      ASSERT_EQ(driver.line(), "stopped " + kill);
      driver.kill();
    }
    standin().hostile().clear();
    // The file a killed process leaves behind is whole and the owner's alone.
    struct stat status {};
    ASSERT_EQ(::stat(queue().file().c_str(), &status), 0) << kill;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << kill;
    EXPECT_NO_THROW(onDisk()) << kill;
  }

  // The cloud photos of Anna's that the service made, and the photo ids of her memories.
  std::size_t cloudPhotos() {
    return standin().store().read([&](standin::Database& database) {
      std::size_t found = 0;
      database.run("SELECT id FROM photos WHERE user_id = ?", {anna_.id},
                   [&](const standin::SqlRow&) { ++found; });
      return found;
    });
  }
  std::vector<std::vector<std::string>> memories() {
    const auto ids = standin().store().read([&](standin::Database& database) {
      std::vector<std::string> found;
      database.run("SELECT id FROM memories WHERE user_id = ?", {anna_.id},
                   [&](const standin::SqlRow& row) { found.push_back(row.text(0)); });
      return found;
    });
    std::vector<std::vector<std::string>> photos;
    for (const std::string& id : ids) {
      photos.push_back(memoryPhotos(id));
    }
    return photos;
  }

  fixtures::TempDir work_;
  std::filesystem::path session_;
  std::filesystem::path authority_;
  int runs_ = 0;
};

TEST_P(UploadKillTest, ResumesInANewProcessToTheEnd) {
  const KillCase& row = GetParam();
  std::vector<ostrel::Photo> photos;
  for (int n = 0; n < 3; ++n) {
    photos.push_back(original(n, 480, 360));
  }
  const auto destination = row.toDestination ? std::optional(memory("m-kill")) : std::nullopt;
  fixtures::await(queue().start(photos, row.toDestination ? "" : "海边", destination));

  for (const std::string& kill : row.kills) {
    killAt(kill);
    // Once the memory's creation may have been sent, the file says so.
    if (kill == "hold POST /api/memories" || (!row.toDestination && kill == "saved=10")) {
      EXPECT_TRUE(onDisk().batch->memoryAttempted) << kill;
    }
  }
  Driver last(runArguments());
  ASSERT_EQ(last.line(), "done");

  const UploadState state = onDisk();
  EXPECT_FALSE(state.batch);
  expectLinked(photos);
  std::vector<std::string> ids;
  for (const ostrel::Photo& photo : photos) {
    ids.push_back(state.links.find(photo.id.text())->photoID);
  }
  // Each local photo became exactly one cloud photo.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
  EXPECT_EQ(cloudPhotos(), 3u);
  EXPECT_EQ(count("POST", "/api/upload/renew"), row.renewals);
  if (row.toDestination) {
    EXPECT_EQ(memoryPhotos("m-kill"), ids);
  } else {
    const auto made = memories();
    EXPECT_EQ(made.size(), row.memories);
    for (const auto& held : made) {
      EXPECT_EQ(held, ids);
    }
  }
}

// The saves of a three-photo batch to a new memory, in order: per photo the ticket, the transfer
// and the confirmation; then the memory's attempt and the end.
INSTANTIATE_TEST_SUITE_P(
    Points, UploadKillTest,
    testing::Values(
        KillCase{"AfterTheTicket", false, {"saved=1"}, 1},
        KillCase{"AfterTheTransfer", false, {"saved=2"}},
        KillCase{"AfterTheConfirmation", false, {"saved=3"}},
        KillCase{"AfterTheSecondTicket", false, {"saved=4"}, 1},
        KillCase{"AfterTheSecondTransfer", false, {"saved=5"}},
        KillCase{"AfterTheSecondConfirmation", false, {"saved=6"}},
        KillCase{"AfterTheThirdTicket", false, {"saved=7"}, 1},
        KillCase{"AfterTheThirdTransfer", false, {"saved=8"}},
        KillCase{"AfterTheLastConfirmation", false, {"saved=9"}},
        KillCase{"AfterTheMemorysAttempt", false, {"saved=10"}},
        KillCase{"AfterTheEnd", false, {"saved=11"}},
        KillCase{"WhileTheTicketIsAsked", false, {"hold POST /api/upload/init"}},
        KillCase{"WhileTheTicketIsRenewed", false, {"saved=1", "hold POST /api/upload/renew"}, 2},
        KillCase{"MidBody", false, {"sending"}, 1},
        // The ticket's save is written while the transfer goes out: killed before it lands, the
        // photo asks for its ticket again with the same client id and is sent again.
        KillCase{"MidBodyBeforeTheTicketLands", false, {"unsent=1"}},
        KillCase{"MidBodyBeforeTheSecondTicketLands", false, {"unsent=4"}},
        KillCase{"WhileConfirming", false, {"hold POST /api/upload/complete"}},
        KillCase{"WhileTheMemoryIsMade", false, {"hold POST /api/memories"}, 0, 2},
        KillCase{"WhileAppending", true, {"hold POST /api/memories/m-kill/photos"}},
        KillCase{"AfterTheAppend", true, {"saved=10"}},
        KillCase{"TicketWrittenNotInPlace", false, {"written=1"}},
        KillCase{"TransferInPlaceFolderNotFlushed", false, {"renamed=2"}},
        KillCase{"TwiceInOnePhoto", false, {"saved=4", "sending", "renamed=3"}, 2}),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// The upload's render gives the same bytes in two processes on 1 and on 8 threads, for originals
// of each decoder path developed with every control: large enough that the render is split.
TEST_F(UploadKillTest, TwoProcessesRenderTheSameBytes) {
  const std::filesystem::path oriented = work_ / "o6.jpg";
  const std::filesystem::path png = work_ / "a16.png";
  const std::filesystem::path dng = work_ / "a.dng";
  fixtures::writeOrientedJpeg(oriented, 6, 1200, 900);
  fixtures::writePng(png, fixtures::photoLike(1200, 900, 5), 16);
  fixtures::writeGreyDng(dng, 1200, 900, 0.3f);
  std::vector<std::string> digests[2];
  for (int n = 0; n < 2; ++n) {
    Driver driver({"encode", n == 0 ? "1" : "8", oriented.string(), png.string(), dng.string()});
    for (std::string line = driver.line(); !line.empty(); line = driver.line()) {
      digests[n].push_back(line);
    }
  }
  EXPECT_EQ(digests[0].size(), 3u);
  EXPECT_EQ(digests[0], digests[1]);
}

} // namespace
