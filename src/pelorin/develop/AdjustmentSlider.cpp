/*
 * Joins a precise slider to a binding: a commit flows out through the handler set in the
 * constructor, and both setters end in refresh, which lets a proposal win over the bound value.
 */
#include "pelorin/develop/AdjustmentSlider.hpp"

#include <utility>

namespace pelorin {

AdjustmentSlider::AdjustmentSlider(Adjustment parameter, QWidget* parent)
    : PrecisionSlider(parent) {
  setParameter(parameter);
  setAccessibleName(QString::fromUtf8(rawValue(parameter)));
  setToolTip(QStringLiteral("Shift/Alt 拖动精调，双击重置"));
  setCommit([this](double value) {
    if (value_ && value_.get() != value) {
      value_.set(value);
    }
  });
}

void AdjustmentSlider::setBinding(Binding<double> value) {
  value_ = std::move(value);
  refresh();
}

void AdjustmentSlider::setProposed(std::optional<double> proposed) {
  proposed_ = proposed;
  refresh();
}

void AdjustmentSlider::refresh() {
  // With neither a proposal nor a binding, the slider keeps its last value.
  if (proposed_) {
    setValue(*proposed_);
  } else if (value_) {
    setValue(value_.get());
  }
}

} // namespace pelorin
