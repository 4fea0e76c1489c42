#pragma once

// The slider of an inspector row: a precise slider bound to one parameter's value. A change the
// user makes is written to the binding only when it differs from the bound value; the slider
// shows the owner's uncommitted proposal while there is one, and the bound value otherwise.

#include "pelorin/develop/PrecisionSlider.hpp"
#include "pelorin/kit/Binding.hpp"

#include <optional>

namespace pelorin {

class AdjustmentSlider : public PrecisionSlider {
  Q_OBJECT

public:
  explicit AdjustmentSlider(Adjustment parameter, QWidget* parent = nullptr);

  void setBinding(Binding<double> value);
  // A value the owner previews without having committed it; shown in place of the bound one.
  void setProposed(std::optional<double> proposed);

  // Shows the proposal or the bound value again (after the owner's value changed).
  void refresh();

private:
  Binding<double> value_;
  std::optional<double> proposed_;
};

} // namespace pelorin
