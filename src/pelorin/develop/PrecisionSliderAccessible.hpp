#pragma once

// What assistive technology sees of a precise slider: a slider named by its parameter's title
// whose value reads as the parameter's display text ("1.25 EV"), with increase and decrease
// actions that move it one plain key step and commit, like the arrow keys.

#include <QAccessibleWidget>

namespace pelorin {

class PrecisionSlider;

class PrecisionSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  explicit PrecisionSliderAccessible(PrecisionSlider* slider);

  // Registers the interface with Qt's accessibility; repeated calls do nothing.
  static void install();

  void* interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text kind) const override;

  QVariant currentValue() const override;
  void setCurrentValue(const QVariant& value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

  QStringList actionNames() const override;
  void doAction(const QString& action) override;
  QStringList keyBindingsForAction(const QString& action) const override;

private:
  PrecisionSlider* slider() const;
};

} // namespace pelorin
