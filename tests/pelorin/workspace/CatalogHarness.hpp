#pragma once

// What the tests of the catalog backup commands and the settings sheet share: the panel, the
// alert and the file manager answered and watched by the test, backup files made with the
// catalog store, and a wait for the end of a command nobody awaits.

#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <QEventLoop>
#include <optional>

namespace harness {

// Answers every open panel with `answer` (nothing: cancelled) and keeps the requests.
class AnsweringChooser final : public pelorin::FileChooser {
public:
  std::vector<std::filesystem::path> answer;
  std::vector<pelorin::ChooserRequest> requests;

  std::vector<std::filesystem::path> choose(const pelorin::ChooserRequest& request) override {
    requests.push_back(request);
    return answer;
  }
};

// Answers every question with `answer` (an index of its buttons) and keeps the requests.
class AnsweringConfirmation final : public pelorin::Confirmation {
public:
  std::optional<std::size_t> answer;
  std::vector<pelorin::ConfirmationRequest> requests;

  std::optional<std::size_t> ask(const pelorin::ConfirmationRequest& request) override {
    requests.push_back(request);
    return answer;
  }
};

// Keeps what the file manager was asked to show.
class RecordingReveal final : public pelorin::FileReveal {
public:
  std::vector<std::filesystem::path> revealed;
  std::vector<std::filesystem::path> opened;

  QCoro::Task<> reveal(std::filesystem::path item) override {
    revealed.push_back(std::move(item));
    co_return;
  }
  QCoro::Task<> open(std::filesystem::path folder) override {
    opened.push_back(std::move(folder));
    co_return;
  }
};

// The workspace's world with the three seams above.
struct CatalogSeams {
  std::shared_ptr<AnsweringChooser> chooser = std::make_shared<AnsweringChooser>();
  std::shared_ptr<AnsweringConfirmation> confirmation = std::make_shared<AnsweringConfirmation>();
  std::shared_ptr<RecordingReveal> reveal = std::make_shared<RecordingReveal>();

  std::unique_ptr<TestWorkspace> workspace(const Harness& h) const {
    pelorin::WorkspaceServices services = h.services();
    services.chooser = chooser;
    services.confirmation = confirmation;
    services.reveal = reveal;
    return std::make_unique<TestWorkspace>(h.database, nullptr, true, std::move(services));
  }

  std::unique_ptr<TestWorkspace> started(const Harness& h) const {
    auto made = workspace(h);
    fixtures::await(made->start());
    return made;
  }
};

// A verified backup at `file` of a catalog holding `photos`, made by the catalog store from a
// catalog of its own beside it.
inline void writeBackup(const std::filesystem::path& file,
                        const std::vector<ostrel::Photo>& photos) {
  const std::filesystem::path source = file.parent_path() / (file.filename().string() + ".source");
  ostrel::Library library(source);
  library.save(photos);
  library.backup(file);
}

// Turns the event loop until the workspace's busy text is gone: the end of a command that
// nobody awaits (started from a button or a panel).
inline void finish(const pelorin::Workspace& workspace) {
  while (workspace.busy()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  deliver();
}

} // namespace harness
