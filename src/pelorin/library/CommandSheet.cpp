/*
 * Builds the frame that command sheets fill: the constructor sets up the dialog and its column,
 * and titles and button rows are appended to that column in call order. Cancelling goes through
 * QDialog::reject; the confirming button only runs the callback it was given, so closing after a
 * confirmation is left to that callback, for which finish is the ready-made way.
 */
#include "pelorin/library/CommandSheet.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

using namespace SheetControls;

CommandSheet::CommandSheet(Workspace& model, const QString& title, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(title);
  setWindowModality(Qt::WindowModal);
  setFixedWidth(sheetWidth);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Palette::window());
  setPalette(colours);
  frame_ = column(this, spacing);
  frame_->setContentsMargins(padding, padding, padding, padding);
  frame_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  frame_->setSizeConstraint(QLayout::SetFixedSize);
}

void CommandSheet::addTitle(const QString& text) {
  auto* title = plainLabel(text, this, headlineFont());
  title->setObjectName(QStringLiteral("title"));
  frame_->addWidget(title);
}

QPushButton* CommandSheet::addButtons(const QString& title, bool destructive,
                                      std::function<void()> go) {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("buttons"));
  // 410 - 2 * 22 = 366 px. Because the layout fixes the dialog to its size hint, this row plus the
  // two margins is what holds the sheet at full width.
  box->setFixedWidth(sheetWidth - 2 * padding);
  auto* line = row(box, 8);
  line->addStretch(1);
  auto* cancel = pushButton(QStringLiteral("取消"), box);
  cancel->setObjectName(QStringLiteral("cancel"));
  // Escape rejects the dialog, as "取消" does.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  line->addWidget(cancel);
  auto* confirm = pushButton(title, box);
  confirm->setObjectName(QStringLiteral("confirm"));
  if (destructive) {
    markAsDestructive(confirm);
  } else {
    markAsDefault(confirm);
  }
  connect(confirm, &QPushButton::clicked, this, [go = std::move(go)] { go(); });
  line->addWidget(confirm);
  frame_->addWidget(box);
  return confirm;
}

void CommandSheet::finish(const std::function<void()>& command) {
  // Clearing the action or running the command may delete this sheet, so the guarded pointer is
  // tested before any member is touched again.
  const QPointer<CommandSheet> self(this);
  model_.setAction(std::nullopt);
  command();
  if (self && isVisible()) {
    accept();
  }
}

} // namespace pelorin
