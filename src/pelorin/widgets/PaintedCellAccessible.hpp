#pragma once

// What assistive technology sees of one cell of a grid or wall painted without a widget per
// cell: a button with a name, a place on screen and a press action, child of the grid's own
// accessible interface. Subclasses say whether the cell is still in view, its name and place,
// and what a press does; a cell out of view is invalid and nameless.
//
// GUI thread only.

#include <QAccessible>
#include <QAccessibleInterface>

namespace pelorin {

class PaintedCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  explicit PaintedCellAccessible(const QAccessibleInterface* grid) : grid_(grid) {}

  // The cell's name while it is valid.
  virtual QString name() const = 0;
  // The press action on a valid cell.
  virtual void press() = 0;

  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_->window(); }
  QAccessibleInterface* parent() const override {
    return const_cast<QAccessibleInterface*>(grid_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::Button; }
  void setText(QAccessible::Text, const QString&) override {}
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name && isValid() ? name() : QString();
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invalid = !isValid();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction() && isValid()) {
      press();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  const QAccessibleInterface* grid_;
};

} // namespace pelorin
