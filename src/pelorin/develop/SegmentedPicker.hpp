#pragma once

// A small segmented control: a row of text segments, exactly one chosen, painted as one rounded
// capsule with the chosen segment raised. It stands for a picker whose label is hidden: the
// label is its accessible name. A click chooses a segment; with the keyboard focus (by Tab
// only) the left and right arrows move the choice. Choosing reports `picked` with the segment's
// index; setting the choice from outside reports nothing.

#include <QStringList>
#include <QWidget>

namespace pelorin {

class SegmentedPicker : public QWidget {
  Q_OBJECT

public:
  SegmentedPicker(const QString& label, QStringList segments, QWidget* parent = nullptr);

  int current() const { return current_; }
  // Shows `index` as chosen without reporting it.
  void setCurrent(int index);
  const QStringList& segments() const { return segments_; }

  QSize sizeHint() const override;

Q_SIGNALS:
  void picked(int index);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QRectF segmentRect(int index) const;
  void choose(int index);

  QStringList segments_;
  int current_ = 0;
};

} // namespace pelorin
