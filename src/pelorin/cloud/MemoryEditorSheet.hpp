#pragma once

// The sheet in which the owner of a private memory changes its title and description and, when
// it was opened with a photo, makes that photo the cover. Window-modal, 440 wide and as tall as
// its content: the heading "编辑私密回忆" with a lock, the title field, the description growing
// from 3 to 6 lines before it scrolls, the cover switch (only with a photo id), and the status
// line beside "取消" (Escape) and "保存" (Return, from either field; Shift+Return breaks a line
// in the description).
//
// "保存" is enabled while the title holds more than white space. A save is one run of the
// sheet's CloudOperation: on success the sheet closes and then `saved` runs (queued); a failure
// keeps the sheet and the texts and shows its message. While the save runs everything is
// disabled and nothing closes the sheet. Closing the sheet cancels a save still running.
//
// GUI thread only.

#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudSheet.hpp"
#include "pelorin/cloud/FeedCard.hpp"

#include <QPlainTextEdit>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace pelorin {

class CloudStatusBar;

// A plain text field that grows with its wrapped lines between a least and a most number of
// lines, then scrolls. Return goes to the window (it is not a line break); Shift+Return breaks
// a line.
class GrowingTextField final : public QPlainTextEdit {
public:
  GrowingTextField(const QString& prompt, int leastLines, int mostLines, QWidget* parent);

  // The text with every line break as "\n", nothing else changed.
  QString text() const;
  // The number of lines the field is high now.
  int shownLines() const { return shownLines_; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void fit();

  int leastLines_;
  int mostLines_;
  int shownLines_ = 0;
};

class MemoryEditorSheet final : public CloudSheet {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 440;

  // `photoId`: the photo the presenter shows, which the switch may make the cover; none for no
  // switch. `saved` runs after a successful save has closed the sheet.
  MemoryEditorSheet(CloudActions client, FeedCard card, std::optional<std::string> photoId,
                    std::function<void()> saved, QWidget* parent = nullptr);
  ~MemoryEditorSheet() override;

  QLineEdit* titleField() const { return title_; }
  GrowingTextField* descriptionField() const { return description_; }
  // None without a photo id.
  QCheckBox* coverSwitch() const { return cover_; }
  CloudStatusBar* statusBar() const { return status_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }

  // Saves, when "保存" is enabled.
  void save();

protected:
  void defaultAction() override { save(); }
  void showEvent(QShowEvent* event) override;

private:
  static QCoro::Task<> perform(QPointer<MemoryEditorSheet> sheet, CloudActions client,
                               FeedCard card, std::string title, std::string caption,
                               std::optional<std::string> cover, ostrel::CancelToken token);
  void refresh();

  CloudActions client_;
  FeedCard card_;
  std::optional<std::string> photoId_;
  std::function<void()> saved_;
  QLineEdit* title_ = nullptr;
  GrowingTextField* description_ = nullptr;
  QCheckBox* cover_ = nullptr;
  CloudStatusBar* status_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  bool filled_ = false;
};

} // namespace pelorin
