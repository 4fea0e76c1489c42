#pragma once

// What the capture, import and relink tests share: a chooser and a confirmation that answer for
// the user, real originals with EXIF fields, and a started workspace that uses them.

#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <deque>
#include <optional>

namespace harness {

// Answers each open panel with the next queued answer (nothing when none is left) and keeps the
// requests it was shown.
class ScriptedChooser final : public pelorin::FileChooser {
public:
  std::deque<std::vector<std::filesystem::path>> answers;
  std::vector<pelorin::ChooserRequest> shown;

  std::vector<std::filesystem::path> choose(const pelorin::ChooserRequest& request) override {
    shown.push_back(request);
    if (answers.empty()) {
      return {};
    }
    std::vector<std::filesystem::path> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

// Answers every question with `answer` and keeps the questions it was asked.
class ScriptedConfirmation final : public pelorin::Confirmation {
public:
  std::optional<std::size_t> answer = 0;
  std::vector<pelorin::ConfirmationRequest> asked;
  // Runs while the question is shown (the user acting meanwhile).
  std::function<void()> meanwhile;

  std::optional<std::size_t> ask(const pelorin::ConfirmationRequest& request) override {
    asked.push_back(request);
    if (meanwhile) {
      meanwhile();
    }
    return answer;
  }
};

// A real JPEG original with a camera, a lens and a capture time in its EXIF fields.
inline ostrel::Photo exifOriginal(const std::filesystem::path& folder, int index,
                                  const std::string& camera = "X100V") {
  const std::filesystem::path path = folder / ("DSC_" + std::to_string(index) + ".jpg");
  fixtures::JpegOptions options;
  options.exif.make = "Fujifilm";
  options.exif.model = camera;
  options.exif.lensModel = "23mm F2";
  options.exif.dateTimeOriginal = "2024:03:03 10:20:30";
  fixtures::writeJpeg(path, fixtures::solid(8, 8, 200, 90, 60), options);
  ostrel::Photo photo(path);
  photo.id = fixtures::samplePhoto(index).id;
  return photo;
}

struct ImportHarness {
  Harness h;
  std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
  std::shared_ptr<ScriptedConfirmation> confirmation = std::make_shared<ScriptedConfirmation>();
  std::shared_ptr<pelorin::OfflinePreviewStore> previews = std::make_shared<CountingPreviews>();
  std::unique_ptr<TestWorkspace> workspace;

  // A new folder `name` in the test folder with `count` EXIF originals "DSC_1.jpg" ….
  std::filesystem::path folder(const std::string& name, int count = 0) const {
    const std::filesystem::path made = h.dir.path() / name;
    std::filesystem::create_directories(made);
    for (int index = 1; index <= count; ++index) {
      exifOriginal(made, index);
    }
    return made;
  }

  // Catalogs `photos` and starts the workspace on them.
  TestWorkspace& start(const std::vector<ostrel::Photo>& photos = {}) {
    h.catalog(photos);
    pelorin::WorkspaceServices services = h.services();
    services.chooser = chooser;
    services.confirmation = confirmation;
    services.offlinePreviews = previews;
    workspace = std::make_unique<TestWorkspace>(h.database, nullptr, true, services);
    fixtures::await(workspace->start());
    return *workspace;
  }
};

// Turns the event loop until the local task has ended and nothing is busy.
inline void settle(const pelorin::Workspace& workspace) {
  while (workspace.busy() || workspace.localTask()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  deliver();
}

} // namespace harness
