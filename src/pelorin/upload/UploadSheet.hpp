#pragma once

// The sheet through which the user sends catalog photos to the cloud: into the private library,
// into a new private memory when a title is typed, or into an existing private memory the
// opener hands over. It owns one upload queue (CloudUpload) made for the user signed in when
// the sheet was made, and only drives it: restore on first showing, start or resume one run at
// a time, pause, skip the current photo, remove the batch, rebuild a damaged queue file.
//
// Window-modal, 420 wide, insets 24, rows 16 apart, as tall as its rows: the header ("私人图库"
// and the signed-in e-mail), the content (first match: "请重新登录原账号" while the queue is not
// the signed-in user's; the final phase with a check mark after a successful run; the note that
// a memory's sheet leaves another batch alone; nothing until restored; "没有待上传的照片"; the
// new batch's count with the title field or the destination; the saved batch's rows), the quota
// line and the error line (both only while the queue is the signed-in user's), and the buttons.
//
// While a run goes on only "暂停" is offered (Escape presses it) and nothing dismisses the
// sheet; an opener that deletes it anyway cancels the run as a pause does, and no coroutine
// touches the sheet afterwards: the queue stays alive until the last of them has ended.
// Questions go through the non-blocking alerts (kit/Prompt), so a change of user can close one.
//
// GUI thread only.

#include "ostrel/model/Models.hpp"
#include "pelorin/cloud/CloudSheet.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/kit/KeyedTask.hpp"
#include "pelorin/kit/Prompt.hpp"
#include "pelorin/upload/UploadTicket.hpp"

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

class Account;
class CloudUpload;
class ElidedLabel;
class TaskHandle;
struct UploadBatch;

class UploadSheet : public CloudSheet {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 420;
  static constexpr int padding = 24;
  static constexpr int spacing = 16;

  // The four questions, by what confirming does.
  enum class Question { skip, archive, removal, retry };

  // The sheet over the queue file of the user signed in now in `folder` (the application's
  // "Uploads" folder), for `photos`, into `destination` when given; `completed` is called once
  // after each successful run.
  UploadSheet(Account& account, std::filesystem::path folder, std::vector<ostrel::Photo> photos,
              std::optional<FeedCard> destination = std::nullopt,
              std::function<void()> completed = {}, QWidget* parent = nullptr);
  ~UploadSheet() override;

  // The primary button's title for the queue's batch, or, without one, for the sheet's inputs.
  static QString actionTitle(const std::optional<UploadBatch>& batch, bool destination,
                             const QString& title);
  QString actionTitle() const;
  // A memory's sheet facing a batch it did not create: it leaves that batch alone.
  bool blocked() const;

  // Starts a new batch or resumes the saved one; does nothing while running or while the queue
  // is not the signed-in user's.
  void begin();
  // Stops the run; it ends as a cancellation and shows nothing.
  void pause();
  // Refused while running.
  void reject() override;

  CloudUpload& queue() const { return *queue_; }
  bool running() const { return task_ != nullptr; }
  bool pausing() const { return pausing_; }
  bool ready() const { return ready_; }
  bool finished() const { return finished_; }
  const std::optional<QString>& error() const { return error_; }
  const std::optional<UploadQuota>& quota() const { return quota_; }
  // The question on screen or whose answer is being taken, if any.
  std::optional<Question> asking() const;
  // The progress bar's value and total.
  std::pair<double, double> progress() const;

  QLabel* emailLabel() const { return email_; }
  // The content's one-line messages ("请重新登录原账号", "没有待上传的照片", …) and the final phase.
  QLabel* noteLabel() const { return note_; }
  QLabel* finishedLabel() const { return finishedText_; }
  QLabel* countLabel() const { return count_; }
  QLineEdit* titleField() const { return title_; }
  QLabel* destinationLabel() const { return destinationText_; }
  ElidedLabel* batchNameLabel() const { return batchName_; }
  QLabel* batchCountLabel() const { return batchCount_; }
  ElidedLabel* statusLabel() const { return status_; }
  QLabel* percentLabel() const { return percent_; }
  QPushButton* skipButton() const { return skip_; }
  QLabel* quotaLabel() const { return quotaText_; }
  QLabel* errorLabel() const { return errorText_; }
  QPushButton* pauseButton() const { return pauseButton_; }
  QPushButton* archiveButton() const { return archive_; }
  QPushButton* removeButton() const { return remove_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* signInButton() const { return signIn_; }
  QPushButton* primaryButton() const { return primary_; }
  // The nested account sheet while it is open.
  QDialog* accountSheet() const { return accountSheet_; }

Q_SIGNALS:
  // The sheet redrew from its state (after every change of the queue, the account or its own).
  void refreshed();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  class Bar;

  void build();
  QWidget* buildContent();
  QWidget* buildButtons();
  void refresh();
  void refreshContent(const std::optional<UploadBatch>& batch, bool same);
  void refreshButtons(const std::optional<UploadBatch>& batch, bool same);
  void setError(std::optional<QString> error);
  // The error line after an operation: its failure's text, or none; true for a success.
  bool showOutcome(const std::exception_ptr& failure);
  void primaryPressed();
  void ask(Question question);
  void openAccount();
  void accountChanged();
  void followQuota();

  static bool gone(const QPointer<UploadSheet>& self) { return self.isNull() || self->dying_; }
  static QCoro::Task<> restoreQueue(QPointer<UploadSheet> self, std::shared_ptr<CloudUpload> queue);
  static QCoro::Task<> perform(QPointer<UploadSheet> self, std::shared_ptr<CloudUpload> queue,
                               std::shared_ptr<TaskHandle> task, std::vector<ostrel::Photo> photos,
                               std::string title, std::optional<FeedCard> destination);
  static QCoro::Task<> answer(QPointer<UploadSheet> self, std::shared_ptr<AlertPrompt> prompt,
                              Question question);
  static QCoro::Task<> apply(QPointer<UploadSheet> self, std::shared_ptr<CloudUpload> queue,
                             Question question);
  static QCoro::Task<UploadQuota> readQuota(std::shared_ptr<CloudUpload> queue,
                                            ostrel::CancelToken token);

  Account& account_;
  std::vector<ostrel::Photo> photos_;
  std::optional<FeedCard> destination_;
  std::function<void()> completed_;
  // Shared with the coroutines that use it; deleted on the event loop after the last of them.
  std::shared_ptr<CloudUpload> queue_;

  std::optional<QString> error_;
  std::shared_ptr<TaskHandle> task_;
  bool ready_ = false;
  bool finished_ = false;
  bool startedHere_ = false;
  bool pausing_ = false;
  bool restored_ = false;
  bool dying_ = false;
  std::optional<UploadQuota> quota_;
  // 0 while the queue is not the signed-in user's, else 1 + `finished_`.
  int quotaKey_ = -1;
  KeyedTask<int, UploadQuota> quotaTask_;
  std::shared_ptr<AlertPrompt> alert_;
  std::optional<Question> question_;
  std::string lastUser_;
  QPointer<QDialog> accountSheet_;

  QLabel* email_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* note_ = nullptr;
  QWidget* finishedRow_ = nullptr;
  QLabel* finishedText_ = nullptr;
  QWidget* newBatch_ = nullptr;
  QLabel* count_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLabel* destinationText_ = nullptr;
  QWidget* batchRows_ = nullptr;
  ElidedLabel* batchName_ = nullptr;
  QLabel* batchCount_ = nullptr;
  Bar* bar_ = nullptr;
  ElidedLabel* status_ = nullptr;
  QLabel* percent_ = nullptr;
  QPushButton* skip_ = nullptr;
  QLabel* quotaText_ = nullptr;
  QWidget* errorRow_ = nullptr;
  QLabel* errorText_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  QPushButton* archive_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* signIn_ = nullptr;
  QPushButton* primary_ = nullptr;
};

} // namespace pelorin
