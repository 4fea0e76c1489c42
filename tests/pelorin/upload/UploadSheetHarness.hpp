#pragma once

// The upload sheet on screen against the stand-in: a real queue folder, originals generated as
// JPEG files, questions answered by the test, and what the sheet shows summed up as text.

#include "QueueHarness.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/cloud/FeedCardAssembly.hpp"
#include "pelorin/kit/Prompt.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "pelorin/upload/UploadSheet.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Library.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace uploadtest {

// Questions recorded and left open until the test answers.
class AnsweringAlerts final : public pelorin::Alerts {
public:
  std::vector<pelorin::ConfirmationRequest> questions;
  std::shared_ptr<pelorin::AlertPrompt> alert;

  std::shared_ptr<pelorin::AlertPrompt> ask(const pelorin::ConfirmationRequest& request,
                                            QObject*) override {
    questions.push_back(request);
    alert = std::make_shared<pelorin::AlertPrompt>();
    return alert;
  }

  // "title | details | buttons" of the last question.
  std::string last() const {
    if (questions.empty()) {
      return "(none)";
    }
    const auto& request = questions.back();
    QStringList buttons;
    for (const auto& button : request.buttons) {
      buttons.append(button.title);
    }
    return (request.message + " | " + request.details + " | " + buttons.join(u',')).toStdString();
  }
};

class UploadSheetTest : public accounttest::AccountServiceTest {
public:
  void SetUp() override {
    AccountServiceTest::SetUp();
    pelorin::Alerts::setStandard(alerts_);
  }

  void TearDown() override {
    sheet_.reset();
    EXPECT_TRUE(queueDeleted());
    pelorin::Alerts::setStandard(nullptr);
    AccountServiceTest::TearDown();
  }

  // Original `n`: a photo-like JPEG of its own.
  ostrel::Photo original(int n, int width = 96, int height = 64) {
    const std::filesystem::path path =
        (originals_.path() / accounttest::numbered("DSC_", 100 + n)).string() + ".JPG";
    fixtures::writeJpeg(path,
                        fixtures::photoLike(width, height, static_cast<std::uint32_t>(n + 1)));
    ostrel::Photo photo(path);
    photo.recipe.exposure = 0.1 * n;
    return photo;
  }
  std::vector<ostrel::Photo> originals(int count) {
    std::vector<ostrel::Photo> list;
    for (int n = 0; n < count; ++n) {
      list.push_back(original(n));
    }
    return list;
  }

  // A private memory of Anna's on the service, as the timeline hands it over.
  pelorin::FeedCard memory(const std::string& id, const std::string& title) {
    standin::MemoryRecord record;
    record.id = id;
    record.userId = anna_.id;
    record.title = title;
    record.visibility = standin::Visibility::Private;
    standin::seedMemory(standin().store(), record);
    pelorin::FeedCardAssembly card;
    card.id = id;
    card.count = 0;
    card.visibility = "PRIVATE";
    card.title = title;
    return card.make();
  }

  // Anna's queue file holding `state` (its owner set).
  void save(pelorin::UploadState state) {
    state.owner = anna_.id;
    writeFile(pelorin::queueFile(folder_.path(), anna_.id), state.encode());
  }
  std::string onDisk() const { return readFile(pelorin::queueFile(folder_.path(), anna_.id)); }

  // The sheet shown and restored (or failed to restore).
  pelorin::UploadSheet& open(std::vector<ostrel::Photo> photos,
                             std::optional<pelorin::FeedCard> destination = std::nullopt) {
    sheet_ = std::make_unique<pelorin::UploadSheet>(account(), folder_.path(), std::move(photos),
                                                    std::move(destination),
                                                    [this] { ++completed_; });
    watch(*sheet_);
    sheet_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet_.get()));
    sheet_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet_.get()));
    settle();
    return *sheet_;
  }

  // The queue of the last sheet went once nothing used it any more (it is deleted on the event
  // loop, which processEvents alone does not do).
  bool queueDeleted() {
    return support::waitUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return queueGone_.isNull();
    });
  }

  // The sheet the helpers read and press.
  void watch(pelorin::UploadSheet& sheet) {
    shown_ = &sheet;
    queueGone_ = &sheet.queue();
  }

  // Until the queue's file work and the sheet's reactions are done.
  void settle() {
    support::waitUntil([&] {
      return !shown_ || shown_->ready() || shown_->error() || !shown_->queue().sameAccount();
    });
    for (int round = 0; round < 3; ++round) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  // The content as text: the note, or the finished phase, or the new batch's lines, or the
  // batch rows ("name | 1 / 3 | status | percent | 跳过此张").
  std::string content() const {
    const pelorin::UploadSheet& s = *shown_;
    if (s.noteLabel()->isVisible()) {
      return s.noteLabel()->text().toStdString();
    }
    if (s.finishedLabel()->isVisible()) {
      return "✓ " + s.finishedLabel()->text().toStdString();
    }
    if (s.countLabel()->isVisible()) {
      QString text = s.countLabel()->text();
      if (s.titleField()->isVisible()) {
        text += " | [" + s.titleField()->placeholderText() + "]";
      }
      if (s.destinationLabel()->isVisible()) {
        text += " | " + s.destinationLabel()->text();
      }
      return text.toStdString();
    }
    if (s.batchNameLabel()->isVisible()) {
      QString text = s.batchNameLabel()->text() + " | " + s.batchCountLabel()->text() + " | " +
                     s.statusLabel()->text();
      if (s.percentLabel()->isVisible()) {
        text += " | " + s.percentLabel()->text();
      }
      if (s.skipButton()->isVisible()) {
        text += " | " + s.skipButton()->text();
      }
      return text.toStdString();
    }
    return "";
  }

  // The visible buttons, left to right, a disabled one in brackets.
  std::string buttons() const {
    const pelorin::UploadSheet& s = *shown_;
    QStringList titles;
    for (QPushButton* button : {s.archiveButton(), s.removeButton(), s.pauseButton(),
                                s.closeButton(), s.signInButton(), s.primaryButton()}) {
      if (button->isVisible()) {
        titles.append(button->isEnabled() ? button->text() : "(" + button->text() + ")");
      }
    }
    return titles.join(u',').toStdString();
  }

  std::string errorLine() const {
    return shown_->errorLabel()->isVisible() ? shown_->errorLabel()->text().toStdString() : "";
  }

  // Requests of `method` to `path` (any path when empty).
  std::size_t count(std::string_view method, std::string_view path) const {
    std::size_t found = 0;
    for (const auto& entry : journal()) {
      const std::string_view target(entry.target);
      if (entry.method == method &&
          (path.empty() || target.substr(0, target.find('?')) == path)) {
        ++found;
      }
    }
    return found;
  }

  void click(QPushButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
    support::click(button, button->rect().center());
  }

  // Answers the open question with button `index`.
  void answer(std::size_t index) {
    ASSERT_TRUE(alerts_->alert && alerts_->alert->isOpen());
    alerts_->alert->settle(index);
    support::waitUntil([&] { return !shown_->asking(); });
  }

  bool idle() const {
    return support::waitUntil([&] { return !shown_->running() && !shown_->queue().running(); });
  }

  std::shared_ptr<AnsweringAlerts> alerts_ = std::make_shared<AnsweringAlerts>();
  fixtures::TempDir folder_;
  fixtures::TempDir originals_;
  std::unique_ptr<pelorin::UploadSheet> sheet_;
  QPointer<pelorin::UploadSheet> shown_;
  QPointer<pelorin::CloudUpload> queueGone_;
  int completed_ = 0;
};

} // namespace uploadtest
