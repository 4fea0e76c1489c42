#pragma once

// The status line of a cloud view, placed in a row of its owner: a small spinner while the
// view's runner is busy, then the last failure's text in orange, at most two lines, cut with "…"
// at the end of the second, the whole text as the tooltip. Idle without a message it is hidden,
// so the row lays its other controls out as if it were not there.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace pelorin {

class CloudOperation;

namespace SheetControls {
class Spinner;
}

class CloudStatusBar final : public QWidget {
public:
  // Observes `operation`, which is not owned.
  explicit CloudStatusBar(CloudOperation& operation, QWidget* parent = nullptr);

  // The two lines shown, as fitted to the present width (empty without a message).
  QString shownText() const;

private:
  class MessageText;

  void refresh();

  QPointer<CloudOperation> operation_;
  SheetControls::Spinner* spinner_;
  MessageText* text_;
};

} // namespace pelorin
