#pragma once

// The develop screen's bottom bar outside crop mode: the zoom picker "缩放" ("适合" fits the
// photo, "100%" shows it pixel for pixel), "正在显影" while a render is slow and an image is on
// screen, the capture line of the photo (one line, truncated in the middle, with the whole line
// as help tip), and the comparison picker "对照" ("原图" shows the unedited original, "调整后"
// the developed photo). 44 points high.

#include <QWidget>

class QLabel;

namespace pelorin {

class SegmentedControl;

class DevelopBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 44;

  explicit DevelopBar(QWidget* parent = nullptr);

  // Shows the state without reporting it back.
  void show(bool actualPixels, bool original, const QString& info, bool updating);

  SegmentedControl* zoom() const { return zoom_; }
  SegmentedControl* compare() const { return compare_; }
  const QString& info() const { return info_; }
  bool isUpdating() const;

Q_SIGNALS:
  void actualPixelsPicked(bool actualPixels);
  void originalPicked(bool original);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  class Caption;

  SegmentedControl* zoom_;
  SegmentedControl* compare_;
  QLabel* updating_;
  Caption* caption_;
  QString info_;
};

} // namespace pelorin
