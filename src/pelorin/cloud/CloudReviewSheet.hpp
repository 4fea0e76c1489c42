#pragma once

// "AI 评片": the automatic reviews of one cloud photo. Window-modal, 490 × 420: the heading with
// "sparkles" and "完成" (Escape), a divider, then one of: the failure's text with "重试"; the
// empty state "暂无评片"; the reviews; or a spinner while they load. The reviews are one
// read-only text view built from plain text (never markup): per review a header (the assistant,
// the day, the score at the trailing edge), each section's heading (with "已采用" and a check
// mark when the user took it over) over its selectable text, and a rule.
//
// The load is a keyed task on `attempt`: the sheet starts it when first shown, "重试" raises the
// attempt and so cancels a running load and starts a new one. Reviews loaded for one user are
// shown only while that user is signed in, and the sheet closes itself when the signed-in user
// changes. A long review is written a screenful first and the rest over later turns of the
// event loop, so a hostile template of thousands of sections opens as fast as a short one.
//
// GUI thread only.

#include "pelorin/cloud/CloudReviewEntry.hpp"
#include "pelorin/kit/KeyedTask.hpp"

#include <QDialog>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace pelorin {

class Account;

class CloudReviewSheet final : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 490;
  static constexpr int sheetHeight = 420;

  enum class Content { spinner, failure, empty, reviews };

  // Days are labelled in `zone`, the system's time zone when none is given.
  CloudReviewSheet(Account& account, std::string photoId, QWidget* parent = nullptr,
                   std::optional<QTimeZone> zone = std::nullopt);
  ~CloudReviewSheet() override;

  const std::optional<std::vector<CloudReviewEntry>>& rows() const { return rows_; }
  const std::optional<QString>& failure() const { return failure_; }
  int attempt() const { return attempt_; }
  // What the content area shows now.
  Content content() const;

  QPushButton* doneButton() const { return done_; }
  QPushButton* retryButton() const { return retry_; }
  QLabel* failureLabel() const { return failureText_; }
  QTextEdit* reviewsView() const { return reviews_; }
  // Every element of the reviews is in the view.
  bool reviewsWritten() const;

  // Raises the attempt: the running load is cancelled and a new one starts.
  void retry();
  // Shows `entries` as a load for the user signed in now would (the bench starts here).
  void showEntries(std::vector<CloudReviewEntry> entries);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void load();
  void loaded(std::vector<CloudReviewEntry> entries);
  void failed(const std::exception_ptr& failure);
  void followSignedInUser();
  void refresh();
  void startWriting();
  void writeElements(std::size_t count);

  Account& account_;
  std::string photoId_;
  std::optional<QTimeZone> zone_;
  // The user signed in when the sheet opened, and when the shown load started.
  std::optional<std::string> user_;
  std::optional<std::string> owner_;
  std::optional<std::vector<CloudReviewEntry>> rows_;
  std::optional<QString> failure_;
  int attempt_ = 0;
  bool started_ = false;
  KeyedTask<int, std::vector<CloudReviewEntry>> load_;

  QPushButton* done_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget* spinnerPage_ = nullptr;
  QWidget* failurePage_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QLabel* failureText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QTextEdit* reviews_ = nullptr;

  // Writing the reviews: the next review and its next element (0 the header, then the
  // sections, then the rule), the run's generation.
  std::size_t review_ = 0;
  std::size_t element_ = 0;
  // The cursor stands in an empty block the next element takes (the document's first, or the
  // one after a header's table).
  bool reuseBlock_ = true;
  std::uint64_t generation_ = 0;
};

} // namespace pelorin
