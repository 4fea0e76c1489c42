#pragma once

// The popover of the filter bar's "筛选" button: a popup window under the button holding the
// photo filter panel. It closes on a click outside it or on Escape; a click on its own button
// closes it without opening it again (the press is not replayed to the button).

#include <QFrame>
#include <QPointer>

namespace pelorin {

class FilterPopover : public QFrame {
  Q_OBJECT

public:
  // `content` is the panel shown inside; the popover takes it.
  FilterPopover(QWidget* anchor, QWidget* content);

  // Shows the popover under its anchor, centred on it, kept on the anchor's screen.
  void present();

Q_SIGNALS:
  void closed();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QPointer<QWidget> anchor_;
};

} // namespace pelorin
