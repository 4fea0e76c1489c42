#pragma once

// Questions and save panels that do not block: asking puts the panel on screen and returns at
// once with a Prompt, whose answer a coroutine awaits (Async::take) while the event loop runs
// on. The owner keeps the Prompt while it waits and may close it (the signed-in user changed,
// the owner is going away): the panel leaves the screen and the awaiting coroutine gets
// ostrel::Cancelled instead of an answer. No nested event loop runs, so nothing the owner
// depends on can be destroyed under a waiting call.
//
// The window installs the dialog-based panels (widgets/StandardDialogs) as the standard ones at
// start; tests install panels that record the requests and answer for the user. Without one the
// standard panels answer at once as if the user cancelled (a program without a window cannot
// ask).
//
// GUI thread only.

#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/Confirmation.hpp"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pelorin {

// One panel on screen and its coming answer. Settled once: by the user's answer, or by close().
template <class Answer> class Prompt {
public:
  Prompt() : promise_(Async::startedPromise<Answer>()), future_(promise_.future()) {}
  ~Prompt() { close(); }
  Prompt(const Prompt&) = delete;
  Prompt& operator=(const Prompt&) = delete;

  // The answer; finished without a result (Async::take throws Cancelled) once closed.
  QFuture<Answer> answer() const { return future_; }
  bool isOpen() const { return open_; }

  // What takes the panel off the screen when the owner closes the prompt (set by the panel).
  void onClose(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }

  // The user answered (the panel, or a test acting as the user). Ignored once settled.
  void settle(Answer answer) {
    if (!open_) {
      return;
    }
    open_ = false;
    dismiss_ = {};
    promise_.addResult(std::move(answer));
    promise_.finish();
  }

  // The owner withdraws the question: the panel goes, and no answer comes.
  void close() {
    if (!open_) {
      return;
    }
    open_ = false;
    promise_.finish();
    if (auto dismiss = std::exchange(dismiss_, {})) {
      dismiss();
    }
  }

private:
  QPromise<Answer> promise_;
  QFuture<Answer> future_;
  std::function<void()> dismiss_;
  bool open_ = true;
};

// An alert's answer: the index of the chosen button, none when dismissed without a choice.
using AlertPrompt = Prompt<std::optional<std::size_t>>;

// The chosen file's absolute path, none when the user cancelled.
using SavePrompt = Prompt<std::optional<std::filesystem::path>>;

// What a save panel asks for: one kind of file, under a suggested name.
struct SaveRequest {
  QString title;
  // The file name the panel starts with ("p1.jpg").
  QString suggestedName;
  // The one kind of file offered, as "JPEG 图像 (*.jpg *.jpeg)".
  QString filter;
  // Added to a name typed without an extension ("jpg", no dot).
  QString defaultSuffix;
};

class Alerts {
public:
  virtual ~Alerts() = default;
  // Shows the question window-modal over the window of `near` (none: the application's).
  virtual std::shared_ptr<AlertPrompt> ask(const ConfirmationRequest& request, QObject* near) = 0;

  static std::shared_ptr<Alerts> standard();
  static void setStandard(std::shared_ptr<Alerts> alerts);
};

class SavePanels {
public:
  virtual ~SavePanels() = default;
  virtual std::shared_ptr<SavePrompt> ask(const SaveRequest& request, QObject* near) = 0;

  static std::shared_ptr<SavePanels> standard();
  static void setStandard(std::shared_ptr<SavePanels> panels);
};

} // namespace pelorin
