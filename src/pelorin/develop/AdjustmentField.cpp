/*
 * Ties the inherited entry field to a Binding: commits go out through the callback set in the
 * constructor, and refresh() brings the bound value back in.
 */
#include "pelorin/develop/AdjustmentField.hpp"

#include <utility>

namespace pelorin {

AdjustmentField::AdjustmentField(Adjustment parameter, QWidget* parent)
    : InspectorValueField(parent) {
  setParameter(parameter);
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  QFont digits = font();
  digits.setPixelSize(12);
  digits.setWeight(QFont::Normal);
  setFont(digits);
  setAccessibleName(QString::fromUtf8(rawValue(parameter)) + QStringLiteral("数值"));
  setToolTip(QStringLiteral("输入数值，↑ ↓ 微调，回车确认，Esc 取消"));
  setCommit([this](double value) {
    if (value_ && value_.get() != value) {
      value_.set(value);
    }
  });
}

AdjustmentField::~AdjustmentField() {
  // The callback reads value_, which is destroyed before the base class, so it is removed first.
  setCommit({});
  invalidateEntry();
}

void AdjustmentField::setBinding(Binding<double> value) {
  value_ = std::move(value);
  refresh();
}

void AdjustmentField::refresh() {
  if (!value_) {
    return;
  }
  const double bound = value_.get();
  // Compared before setLastValue() overwrites the old value: typing begun at 10 survives a refresh
  // at 10 but not one at 25.
  if (!isEnabled() || (isEditing() && lastValue() != bound)) {
    invalidateEntry();
  }
  setLastValue(bound);
  showLastValue();
}

} // namespace pelorin
