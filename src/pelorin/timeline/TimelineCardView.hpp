#pragma once

// One timeline card as a widget of its own: a button exactly as wide as it is given and as tall
// as its collage, painted by TimelineCardCanvas. A click anywhere on it (or the press of
// assistive technology, which reads the card's accessible name) emits open once. The list paints
// its rows without widgets; this view shows a single card, for tests and pictures.
//
// GUI thread only.

#include "pelorin/cloud/TimelineRecord.hpp"
#include "pelorin/timeline/TimelineCardCanvas.hpp"

#include <QAbstractButton>

namespace pelorin {

class TimelineCardView : public QAbstractButton {
  Q_OBJECT

public:
  TimelineCardView(Account& account, FeedPreviews& previews, TimelineItem item,
                   QWidget* parent = nullptr);

  const TimelineItem& item() const { return canvas_.items().front(); }
  TimelineCardCanvas& canvas() { return canvas_; }

  // Makes the card `width` wide and exactly as tall as its collage.
  void setCardWidth(int width);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

Q_SIGNALS:
  void open();

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  TimelineCardCanvas canvas_;
};

} // namespace pelorin
