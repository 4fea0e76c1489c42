#pragma once

// The typed value field of an inspector row, bound to one parameter's value. A committed value
// is written to the binding only when it differs from the bound value. When the bound value
// changes under the user's typing (an undo, a reset, a drag of the slider), the typing is
// abandoned and the field shows the new value; the same happens when the field is disabled or
// goes away.

#include "pelorin/develop/InspectorValueField.hpp"
#include "pelorin/kit/Binding.hpp"

namespace pelorin {

class AdjustmentField : public InspectorValueField {
  Q_OBJECT

public:
  explicit AdjustmentField(Adjustment parameter, QWidget* parent = nullptr);
  ~AdjustmentField() override;

  void setBinding(Binding<double> value);

  // Takes the bound value again (after the owner's value changed).
  void refresh();

private:
  Binding<double> value_;
};

} // namespace pelorin
