/*
 * Builds the sheet once and keeps groups_ in step with its checkboxes. Each toggle or name edit
 * ends in updateConfirm(), which alone decides whether the confirming button is enabled, and
 * confirm() relies on that state before calling the submit callback. The name field exists only
 * when creating, so name_ being null is how the other methods recognise the paste mode.
 */
#include "pelorin/develop/AdjustmentPicker.hpp"

#include "ostrel/base/Error.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace pelorin {

using namespace SheetControls;

namespace {

// 328 - 2 * 22 = 284 pixels, given to the name field and the failure text so that both span the
// sheet between its paddings.
constexpr int contentWidth = AdjustmentPicker::sheetWidth - 2 * AdjustmentPicker::padding;

// The crop and the graduated mask belong to one picture more than to a look: left out at first.
bool tickedAtFirst(AdjustmentGroup group) {
  return group != AdjustmentGroup::crop && group != AdjustmentGroup::mask;
}

QString title(AdjustmentGroup group) {
  const std::string_view text = rawValue(group);
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

AdjustmentPicker::AdjustmentPicker(bool creating, Submit submit, QWidget* parent)
    : QDialog(parent), creating_(creating), submit_(std::move(submit)) {
  const QString heading = creating_ ? QStringLiteral("存为预设") : QStringLiteral("选择性粘贴");
  setObjectName(QStringLiteral("adjustmentPicker"));
  setWindowTitle(heading);
  QVBoxLayout* stack = sheetStack(this, sheetWidth, padding, spacing);

  heading_ = plainLabel(heading, this, headlineFont());
  heading_->setAccessibleName(heading);
  stack->addWidget(heading_);

  if (creating_) {
    name_ = textField(QStringLiteral("预设名称"), this);
    name_->setPlaceholderText(QStringLiteral("预设名称"));
    name_->setFixedWidth(contentWidth);
    connect(name_, &QLineEdit::textChanged, this, [this] { updateConfirm(); });
    stack->addWidget(name_);
  }

  auto* grid = new QGridLayout();
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  grid->setColumnMinimumWidth(0, 10);
  grid->setColumnMinimumWidth(1, 10);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  for (std::size_t index = 0; index < allAdjustmentGroups.size(); ++index) {
    const AdjustmentGroup group = allAdjustmentGroups[index];
    QCheckBox* box = SheetControls::checkBox(title(group), this);
    // Ticked before toggled is connected: toggle() calls updateConfirm(), which uses confirm_,
    // still null at this point. That is why groups_ is filled by hand below.
    box->setChecked(tickedAtFirst(group));
    if (box->isChecked()) {
      groups_.insert(group);
    }
    connect(box, &QCheckBox::toggled, this, [this, group](bool on) { toggle(group, on); });
    boxes_[index] = box;
    // Fills row by row: index 3 lands in row 1, column 1, and the seventh panel, index 6, stands
    // alone in row 3, column 0.
    grid->addWidget(box, static_cast<int>(index / 2), static_cast<int>(index % 2),
                    Qt::AlignLeft | Qt::AlignVCenter);
  }
  stack->addLayout(grid);

  failure_ = plainLabel(QString(), this, calloutFont(), Palette::red());
  failure_->setWordWrap(true);
  failure_->setFixedWidth(contentWidth);
  failure_->hide();
  stack->addWidget(failure_);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_ = pushButton(QStringLiteral("取消"), this);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel_);
  confirm_ = pushButton(creating_ ? QStringLiteral("保存") : QStringLiteral("应用到选区"), this);
  markAsDefault(confirm_);
  connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
  buttons->addWidget(confirm_);
  stack->addLayout(buttons);

  // Sets the button's first state, now that confirm_ exists; when creating, the empty name leaves
  // it disabled.
  updateConfirm();
}

void AdjustmentPicker::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The name is what a new preset needs first.
  if (name_ != nullptr) {
    name_->setFocus(Qt::OtherFocusReason);
  }
}

QString AdjustmentPicker::failure() const {
  // isHidden() tells whether the label itself was hidden, so a failure is reported even while the
  // sheet is not on screen.
  return failure_->isHidden() ? QString() : failure_->text();
}

QCheckBox* AdjustmentPicker::checkBox(AdjustmentGroup group) const {
  for (std::size_t index = 0; index < allAdjustmentGroups.size(); ++index) {
    if (allAdjustmentGroups[index] == group) {
      return boxes_[index];
    }
  }
  // Reached only for a group that allAdjustmentGroups does not list.
  return nullptr;
}

void AdjustmentPicker::toggle(AdjustmentGroup group, bool on) {
  if (on) {
    groups_.insert(group);
  } else {
    groups_.erase(group);
  }
  updateConfirm();
}

void AdjustmentPicker::updateConfirm() {
  // Trimming serves this test only: a name of three spaces counts as blank, while " A " is
  // accepted and handed over with its spaces.
  const bool named = name_ == nullptr || !name_->text().trimmed().isEmpty();
  confirm_->setEnabled(!groups_.empty() && named);
}

void AdjustmentPicker::confirm() {
  // Return reaches the default button even while it is disabled on some styles.
  if (!confirm_->isEnabled()) {
    return;
  }
  // The sheet is accepted only after submit_ returns. A std::exception leaves the name and ticks
  // as they are for another try, and a later failure replaces the text; anything else thrown
  // passes through to the caller.
  try {
    submit_(name_ != nullptr ? name_->text() : QString(), groups_);
  } catch (const std::exception& error) {
    failure_->setText(QString::fromUtf8(error.what()));
    failure_->show();
    return;
  }
  accept();
}

} // namespace pelorin
