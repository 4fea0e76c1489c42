/*
 * Offers the two ways out of a crop and hands the decision to the callback given to setFinish,
 * true for apply and false for cancel. The session is only read, to enable the buttons, and its
 * changed signal leads back to refresh.
 */
#include "pelorin/develop/crop/CropActions.hpp"

#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>

namespace pelorin {

CropActions::CropActions(QWidget* parent)
    : QWidget(parent), cancel_(SheetControls::pushButton(QStringLiteral("取消裁切"), this)),
      apply_(SheetControls::pushButton(QStringLiteral("完成裁切"), this)) {
  setFixedHeight(barHeight);
  cancel_->setToolTip(QStringLiteral("取消裁切  Esc"));
  apply_->setToolTip(QStringLiteral("应用裁切  ↩"));
  SheetControls::markAsDefault(apply_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(10);
  row->addWidget(cancel_);
  row->addStretch(1);
  row->addWidget(apply_);

  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (finish_) {
      finish_(false);
    }
  });
  connect(apply_, &QPushButton::clicked, this, [this] {
    // A value being typed in a field is committed before the crop is applied.
    if (QWidget* focused = QApplication::focusWidget()) {
      focused->clearFocus();
    }
    if (finish_) {
      finish_(true);
    }
  });
  refresh();
}

void CropActions::setSession(std::shared_ptr<CropSession> session) {
  if (session == session_) {
    return;
  }
  // The old session may live on elsewhere through its shared pointer, so its signal is cut off
  // before the new one is connected.
  disconnect(changed_);
  session_ = std::move(session);
  if (session_) {
    changed_ = connect(session_.get(), &CropSession::changed, this, &CropActions::refresh);
  }
  refresh();
}

void CropActions::setFinish(std::function<void(bool)> finish) {
  finish_ = std::move(finish);
}

void CropActions::refresh() {
  cancel_->setEnabled(session_ != nullptr);
  // Cancelling needs just a session; applying also needs the input size, so this button can become
  // enabled later through changed.
  apply_->setEnabled(session_ != nullptr && session_->inputSize().has_value());
}

} // namespace pelorin
