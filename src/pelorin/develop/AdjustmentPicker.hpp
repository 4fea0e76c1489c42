#pragma once

// The sheet of the preset menu: tick the develop panels to paste from the copied recipe
// ("选择性粘贴"), or name a new preset and tick the panels it carries ("存为预设").
//
// A heading, the name field (only when saving), the seven panels as checkboxes in two columns
// (all but "裁切与旋转" and "渐变蒙版" ticked at first), the last failure in red, and "取消"
// (Escape) and the confirming button (Return): "保存" or "应用到选区". The confirming button
// is enabled while a panel is ticked and, when saving, the name is not blank. Pressing it hands
// the name as typed and the ticked panels to `submit`; when that throws, the error's text shows
// in red and the sheet stays open, otherwise the sheet closes (accepted). "取消" closes it
// without calling anything.

#include "pelorin/workspace/Adjustment.hpp"

#include <QDialog>
#include <array>
#include <functional>
#include <set>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

class AdjustmentPicker : public QDialog {
  Q_OBJECT

public:
  // Throws to refuse; the exception's what() is shown.
  using Submit = std::function<void(const QString& name, const std::set<AdjustmentGroup>& groups)>;

  static constexpr int sheetWidth = 328;
  static constexpr int padding = 22;
  static constexpr int spacing = 16;

  AdjustmentPicker(bool creating, Submit submit, QWidget* parent = nullptr);

  bool isCreating() const { return creating_; }
  const std::set<AdjustmentGroup>& groups() const { return groups_; }
  // The shown failure, empty when none.
  QString failure() const;

  QLabel* heading() const { return heading_; }
  // Null unless saving.
  QLineEdit* nameField() const { return name_; }
  QCheckBox* checkBox(AdjustmentGroup group) const;
  QLabel* failureLabel() const { return failure_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* confirmButton() const { return confirm_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void toggle(AdjustmentGroup group, bool on);
  void updateConfirm();
  void confirm();

  bool creating_;
  Submit submit_;
  std::set<AdjustmentGroup> groups_;
  QLabel* heading_ = nullptr;
  QLineEdit* name_ = nullptr;
  std::array<QCheckBox*, allAdjustmentGroups.size()> boxes_{};
  QLabel* failure_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

} // namespace pelorin
