#pragma once

// A signed-in account over a store the test fills (no service needed for restoring a session or
// signing out), a temporary uploads folder, queues over them, and what an operation ended with.

#include "UploadHarness.hpp"
#include "fixtures/Await.hpp"
#include "fixtures/Gate.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Files.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "support/AccountHarness.hpp"

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace uploadtest {

// "" for success, else the message of the failure, "(cancelled)" for a cancellation.
inline std::string outcome(QCoro::Task<> task) {
  try {
    fixtures::await(std::move(task));
    return "";
  } catch (const ostrel::OstrelError& error) {
    return error.message;
  } catch (const ostrel::FileError& error) {
    return error.what();
  } catch (const ostrel::Cancelled&) {
    return "(cancelled)";
  }
}

// The permission bits of a file or folder.
inline unsigned modeOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return 0;
  }
  return status.st_mode & 07777;
}

// A processing that waits at `gate`, checks the token, then saves each of `saves` in turn.
inline QCoro::Task<> gatedProcessing(pelorin::CloudUpload& queue, pelorin::UploadBatch,
                                     ostrel::CancelToken token, fixtures::Gate* gate) {
  co_await gate->wait();
  token.check();
  queue.checkOwner(token);
}

inline std::string writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return bytes;
}

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run of `queue` whose processing waits at `gate`; the run has begun when this returns.
inline QCoro::Task<> runGated(pelorin::CloudUpload& queue, fixtures::Gate& gate) {
  return queue.run([&gate](pelorin::CloudUpload& q, pelorin::UploadBatch b, ostrel::CancelToken t) {
    return gatedProcessing(q, std::move(b), t, &gate);
  });
}

class QueueTest : public ::testing::Test {
protected:
  // `user` signed in from the store.
  pelorin::Account& signedIn(const std::string& user = "anna") {
    store_->stored = accounttest::credentialsJson("token-" + user, user, user + "@example.com");
    account_ = std::make_unique<pelorin::Account>(store_);
    fixtures::await(account_->restore(false));
    EXPECT_TRUE(account_->credentials());
    return *account_;
  }

  pelorin::Account& signedOut() {
    account_ = std::make_unique<pelorin::Account>(store_);
    return *account_;
  }

  void signOut() {
    fixtures::await(account_->clearSession(false));
    // The revision's change notice goes out.
    QCoreApplication::processEvents();
  }

  std::filesystem::path folder() const { return temp_ / "Library" / "Uploads"; }

  std::unique_ptr<pelorin::CloudUpload> queue() {
    return std::make_unique<pelorin::CloudUpload>(*account_, folder());
  }

  // The owner's file with `state` in it.
  std::string writeState(const pelorin::UploadState& state) {
    return writeFile(pelorin::queueFile(folder(), account_->credentials()->user.id),
                     state.encode());
  }

  std::shared_ptr<accounttest::MemoryStore> store_ = std::make_shared<accounttest::MemoryStore>();
  std::unique_ptr<pelorin::Account> account_;
  fixtures::TempDir temp_;
};

} // namespace uploadtest
