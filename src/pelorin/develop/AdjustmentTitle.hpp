#pragma once

// The title of an inspector row: the parameter's name as a plain button that resets the
// parameter. It reads in the primary text style while the parameter is set and in the secondary
// style while it is at 0. It takes the focus by Tab only, so clicking it leaves the keyboard
// where it was.

#include <QAbstractButton>

namespace pelorin {

class AdjustmentTitle : public QAbstractButton {
  Q_OBJECT

public:
  explicit AdjustmentTitle(const QString& title, QWidget* parent = nullptr);

  // Whether the parameter is at 0 (drawn in the secondary style).
  bool isAtZero() const { return atZero_; }
  void setAtZero(bool atZero);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool atZero_ = true;
};

} // namespace pelorin
