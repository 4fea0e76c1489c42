#pragma once

// The sheet in which the signed-in user rates a cloud photo (one to five stars, or none), reads
// its comments and writes one. Window-modal, 460 wide and as tall as its content: the rating row
// ("我的评分", five flat stars, "完成"), the comments (240 high, one read-only text view, the
// author in the secondary colour over the text, selectable and copyable across comments), the
// writing row (a field growing from one to four lines, "发送") and the status line of its runner.
//
// Every call goes through the sheet's own CloudOperation: on show it reads the rating and then
// the comments (a failed rating read asks for no comments); a star sets the rating it names, or
// clears it when it names the rating already set; "发送" (or Ctrl+Return; Return alone breaks the
// line) posts the text exactly as typed, puts the new comment first and empties the field. While
// a call runs everything is disabled, "完成" (Escape) included, but the window's close button
// still closes the sheet, which cancels the call. Each sheet starts empty and loads once.
//
// GUI thread only.

#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudRecords.hpp"

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QTextEdit;

namespace pelorin {

class CloudOperation;
class CloudStatusBar;

class FeedbackSheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 460;
  static constexpr int commentsHeight = 240;
  static constexpr int maxFieldLines = 4;

  // `client` made for the signed-in user; `photoId` the cloud photo.
  FeedbackSheet(CloudActions client, std::string photoId, QWidget* parent = nullptr);
  ~FeedbackSheet() override;

  // What the author line of a comment reads: the name, else the user name, else "用户" (an
  // empty text counts as none).
  static QString authorOf(const PhotoComment::Author& author);

  const std::optional<std::int64_t>& rating() const { return rating_; }
  const std::vector<PhotoComment>& comments() const { return comments_; }
  CloudOperation& operation() const { return *operation_; }

  // The star of `value` (1 to 5).
  QPushButton* starButton(int value) const;
  // The star shows "star.fill".
  bool starFilled(int value) const;
  QPushButton* doneButton() const { return done_; }
  QPushButton* sendButton() const { return send_; }
  QTextEdit* field() const { return field_; }
  QTextEdit* commentsView() const { return commentsView_; }
  CloudStatusBar* statusBar() const { return status_; }

  // Shows `comments` as a read of the service's would (the sheet's own load ends here).
  void showComments(std::vector<PhotoComment> comments);
  // Every comment is in the view (a long list is written over a few turns of the event loop).
  bool commentsWritten() const;

  // Taps the star of `value`; sends the field's text. Both ignored while a call runs.
  void tapStar(int value);
  void send();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void load();
  void refresh();
  void showComments();
  void writeComments(std::size_t count);
  void fitField();
  bool canSend() const;

  CloudActions client_;
  std::string photoId_;
  CloudOperation* operation_ = nullptr;
  std::optional<std::int64_t> rating_;
  std::vector<PhotoComment> comments_;
  std::array<QPushButton*, 5> stars_{};
  std::array<bool, 5> filled_{};
  QPushButton* done_ = nullptr;
  QTextEdit* commentsView_ = nullptr;
  QTextEdit* field_ = nullptr;
  QPushButton* send_ = nullptr;
  CloudStatusBar* status_ = nullptr;
  bool loaded_ = false;
  bool fitting_ = false;
  // The comments were read: an empty list then says so.
  bool commentsRead_ = false;
  // Comments written into the view, of the list written under `generation_`.
  std::size_t written_ = 0;
  std::uint64_t generation_ = 0;
};

} // namespace pelorin
