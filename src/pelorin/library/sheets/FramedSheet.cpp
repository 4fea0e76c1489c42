/*
 * Lays out a one-column sheet and closes it around a command. The constructor makes the column,
 * and addTitle() and addButtons() append to it in call order, so the button row has to be added
 * after the content to stand at the foot.
 */
#include "pelorin/library/sheets/FramedSheet.hpp"

#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

using namespace SheetControls;

FramedSheet::FramedSheet(Workspace& model, LibraryAction action, const QString& title,
                         QWidget* parent)
    : CommandSheet(model, action, parent) {
  setWindowTitle(title);
  frame_ = sheetStack(this, sheetWidth, padding, spacing);
  frame_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}

void FramedSheet::addTitle(const QString& text) {
  auto* title = plainLabel(text, this, headlineFont());
  title->setObjectName(QStringLiteral("title"));
  frame_->addWidget(title);
}

QPushButton* FramedSheet::addButtons(const QString& title, bool destructive,
                                     std::function<void()> go) {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("buttons"));
  box->setFixedWidth(contentWidth);
  auto* line = row(box, 8);
  // The stretch takes the spare width and pushes both buttons to the trailing edge.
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

void FramedSheet::finish(const std::function<void()>& command) {
  // Clearing the action or running the command may already close or destroy the sheet. It is
  // accepted only if it still exists and is visible, which avoids closing it twice.
  const QPointer<FramedSheet> self(this);
  clearAction();
  command();
  if (self && isVisible()) {
    accept();
  }
}

} // namespace pelorin
