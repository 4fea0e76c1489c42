#pragma once

// The timeline list's viewport, where its rows are painted. Assistive technology sees it as a
// list whose children are the rows on screen, each its card's button (named as the card is,
// pressed to open the memory), followed by the viewport's own widgets (the footer's buttons).
//
// GUI thread only.

#include <QWidget>

namespace pelorin {

class TimelineListView;

class TimelineRowsView : public QWidget {
  Q_OBJECT

public:
  explicit TimelineRowsView(TimelineListView& list);
  TimelineListView& list() const { return list_; }

private:
  TimelineListView& list_;
};

} // namespace pelorin
