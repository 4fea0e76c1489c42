#pragma once

// A segmented control: a row of mutually exclusive segments, one of them chosen, drawn as one
// rounded bezel with the chosen segment raised. Clicking a segment chooses it; the arrow keys
// move the choice while the control has the focus (which it takes by Tab only).

#include <QButtonGroup>
#include <QStringList>
#include <QWidget>

namespace pelorin {

class SegmentedControl : public QWidget {
  Q_OBJECT

public:
  // `label` is the control's accessible name; it is not shown.
  SegmentedControl(const QStringList& titles, const QString& label, QWidget* parent = nullptr);

  int current() const { return current_; }
  // Chooses a segment without sending currentChanged.
  void setCurrent(int index);
  QString title(int index) const;
  int count() const;

Q_SIGNALS:
  // The user chose another segment.
  void currentChanged(int index);
  // The user clicked the segment that was already chosen.
  void reselected(int index);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void choose(int index);

  QButtonGroup group_;
  int current_ = 0;
};

} // namespace pelorin
