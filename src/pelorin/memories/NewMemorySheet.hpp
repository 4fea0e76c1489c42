#pragma once

// The sheet in which the user creates a memory (NewMemory::create behind it): a personal
// private memory, empty or with photos picked from the private cloud library through the cloud
// photo picker, or, opened for an organization, an empty memory of that organization.
//
// Window-modal, 396 wide, padding 22, rows 16 apart, leading aligned: the header ("新建私人回忆"
// with "lock", or "新建回忆 · " and the organization's name with "building.2"), the title field
// "回忆标题", without an organization the photo row ("选择云端照片…" or "已选 N 张", and "清空"
// while photos are picked), the last failure in orange, and "取消" (Escape) and "创建" (Return,
// disabled while the trimmed title is empty).
//
// "创建" runs one creation at a time; while it runs the content is disabled, a small progress
// indicator turns, and neither Escape nor closing the window ends the sheet. Success calls
// `created` with the new memory's card; the opener closes the sheet. A failure shows its text,
// which stays until the next failure replaces it; title and picks stay. A cancellation (a
// sign-out or a change of user while the request runs) shows nothing.
//
// GUI thread only.

#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/TimelineRecord.hpp"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

class Account;
class CloudMemoryPickerSheet;
class CloudOperation;
class FeedPreviews;

namespace SheetControls {
class Spinner;
}

class NewMemorySheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 396;

  using Created = std::function<void(FeedCard)>;

  NewMemorySheet(Account& account, FeedPreviews& previews,
                 std::optional<TimelineOrganization> organization, Created created,
                 QWidget* parent = nullptr);
  ~NewMemorySheet() override;

  QString heading() const;
  QLineEdit* titleField() const { return title_; }
  // Absent for an organization's memory.
  QPushButton* pickButton() const { return pick_; }
  QPushButton* clearButton() const { return clear_; }
  QLabel* errorLabel() const { return error_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* createButton() const { return create_; }
  SheetControls::Spinner* spinner() const { return spinner_; }
  // The cloud photo picker opened last, while it is there (it goes soon after it closes).
  CloudMemoryPickerSheet* picker() const;

  bool busy() const;
  const std::vector<std::string>& photos() const { return photos_; }
  const std::optional<QString>& error() const { return errorText_; }

  // Replaces the picked cloud photo ids (the picker's save).
  void setPhotos(std::vector<std::string> photos);
  // Opens the cloud photo picker for the picks.
  void openPicker();
  // Starts the creation, unless one runs or the title is blank.
  void create();
  // Refused while a creation runs.
  void reject() override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void refresh();
  QString trimmedTitle() const;

  Account& account_;
  FeedPreviews& previews_;
  std::optional<TimelineOrganization> organization_;
  Created created_;
  CloudOperation* operation_ = nullptr;
  std::vector<std::string> photos_;
  std::optional<QString> errorText_;
  QPointer<CloudMemoryPickerSheet> picker_;

  QLabel* heading_ = nullptr;
  QLineEdit* title_ = nullptr;
  QPushButton* pick_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* error_ = nullptr;
  SheetControls::Spinner* spinner_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* create_ = nullptr;
};

} // namespace pelorin
