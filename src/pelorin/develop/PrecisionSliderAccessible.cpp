/*
 * Answers Qt's accessibility queries for a precise slider by reading the widget afresh at each
 * call, so no copy of the value or range is kept here. The factory that install() registers builds
 * the object, and interface_cast() then exposes its numeric side. Changes travel through the
 * slider's adjust() and step(), which also commit them, and not through setValue().
 */
#include "pelorin/develop/PrecisionSliderAccessible.hpp"

#include "pelorin/develop/PrecisionSlider.hpp"

namespace pelorin {

namespace {

// Qt offers a class name and an object to the installed factories in turn; null means that this
// one does not handle the class and the search goes on. Qt takes ownership of the object returned.
QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
  if (className != QLatin1String(PrecisionSlider::staticMetaObject.className())) {
    return nullptr;
  }
  auto* slider = qobject_cast<PrecisionSlider*>(object);
  return slider ? new PrecisionSliderAccessible(slider) : nullptr;
}

} // namespace

PrecisionSliderAccessible::PrecisionSliderAccessible(PrecisionSlider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider) {}

void PrecisionSliderAccessible::install() {
  static const bool installed = [] {
    QAccessible::installFactory(makeInterface);
    return true;
  }();
  (void)installed;
}

PrecisionSlider* PrecisionSliderAccessible::slider() const {
  return static_cast<PrecisionSlider*>(widget());
}

// The two bases sit at different addresses and void* loses the type, so the cast to
// QAccessibleValueInterface has to come first; a bare this would hand Qt the wrong part of the
// object.
void* PrecisionSliderAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ValueInterface) {
    return static_cast<QAccessibleValueInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

QString PrecisionSliderAccessible::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Value) {
    return QString::fromStdString(format(slider()->parameter(), slider()->value()));
  }
  return QAccessibleWidget::text(kind);
}

QVariant PrecisionSliderAccessible::currentValue() const {
  return slider()->value();
}

void PrecisionSliderAccessible::setCurrentValue(const QVariant& value) {
  bool number = false;
  const double wanted = value.toDouble(&number);
  if (!number || !slider()->isEnabled()) {
    return;
  }
  // Through the parameter's rounding, and committed like any change the user makes.
  slider()->adjust(rounded(slider()->parameter(), wanted));
}

QVariant PrecisionSliderAccessible::maximumValue() const {
  return slider()->maximum();
}

QVariant PrecisionSliderAccessible::minimumValue() const {
  return slider()->minimum();
}

QVariant PrecisionSliderAccessible::minimumStepSize() const {
  // One plain key step, as the parameter defines it.
  return nudged(slider()->parameter(), 0, 1, {});
}

QStringList PrecisionSliderAccessible::actionNames() const {
  return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
}

void PrecisionSliderAccessible::doAction(const QString& action) {
  if (action == increaseAction()) {
    slider()->step(1);
  } else if (action == decreaseAction()) {
    slider()->step(-1);
  } else {
    QAccessibleWidget::doAction(action);
  }
}

QStringList PrecisionSliderAccessible::keyBindingsForAction(const QString& action) const {
  if (action == increaseAction()) {
    return {QStringLiteral("Right")};
  }
  if (action == decreaseAction()) {
    return {QStringLiteral("Left")};
  }
  return QAccessibleWidget::keyBindingsForAction(action);
}

} // namespace pelorin
