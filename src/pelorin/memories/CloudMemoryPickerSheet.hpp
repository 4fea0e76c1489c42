#pragma once

// The sheet in which the signed-in user picks photos of their private cloud library for a
// memory, page by page, and hands the ids, in the order picked, to the opener's save action.
// Opened by the memory wall for an existing memory (add mode: `excluded` names the photos the
// memory holds, "从云端图库添加", "添加 N 张") and by the new-memory sheet for a memory still to
// be made (new-memory mode: no exclusions, the earlier picks as the selection, "选择云端照片",
// "确定 · N 张", the first pick marked "封面").
//
// Window-modal, fixed 680 × 460: the header with the heading and the memory's title, the grid
// of photos with its status element (CloudPickerGridView), and the footer with the last failure
// in orange, a small progress indicator while saving, "取消" (Escape) and the save button
// (Return). While a save runs the whole content is disabled and nothing closes the sheet; a
// successful save closes it (accepted). The picker (CloudPicker) goes with the sheet, which
// cancels its load and a save still running.
//
// GUI thread only.

#include "pelorin/memories/CloudPicker.hpp"

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace pelorin {

class Account;
class CloudPickerGridView;
class ElidedLabel;
class FeedPreviews;

namespace SheetControls {
class Spinner;
}

class CloudMemoryPickerSheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 680;
  static constexpr int sheetHeight = 460;

  CloudMemoryPickerSheet(Account& account, FeedPreviews& previews, const QString& title,
                         std::optional<CloudPicker::Excluded> excluded, CloudPicker::Save save,
                         std::vector<std::string> selection, QWidget* parent = nullptr);
  ~CloudMemoryPickerSheet() override;

  CloudPicker& picker() const { return *picker_; }
  CloudPickerGridView& grid() const { return *grid_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* issueLabel() const { return issue_; }
  SheetControls::Spinner* savingSpinner() const { return saving_; }
  QString heading() const;

  // Refused while a save runs.
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void refresh();

  CloudPicker* picker_ = nullptr;
  QLabel* heading_ = nullptr;
  ElidedLabel* title_ = nullptr;
  CloudPickerGridView* grid_ = nullptr;
  QLabel* issue_ = nullptr;
  SheetControls::Spinner* saving_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  bool shown_ = false;
};

} // namespace pelorin
