#pragma once

// The month scrubber on the leading side of the timeline list: the timeline's months (newest
// first, index 0 at the top) as a column of ticks, short labels at spaced intervals, and one
// month highlighted: the month under the pointer while the user hovers or drags, else the month
// the list shows (`current`). It loads and scrolls nothing itself: a chosen month is reported
// through `select`, which the list turns into a seek.
//
// Layout, in the space the rail is given less 34 points at top and bottom and 12 on the leading
// side (W × H): for n months the rail is R = min((n − 1) × 36, H) high, centred vertically, month
// i at i × s (s = R / (n − 1), or R for one month). Only every t-th month carries a tick, so ticks
// stand at least 5 points apart, and only every L-th (a multiple of t) a label, at least 34
// apart, so a track of 2,400 months draws no more than a short one. A labelled tick that starts a
// year (the label L months earlier lies in another year) is 14 wide and its label adds the year;
// the others are 7. Ticks within 16 points of the highlight are hidden, and so are labels within
// L months of it; the highlight shows the year, the month in headline type and an accent bar.
//
// Input over the drawing area (and half a highlight above and below it): hovering previews the
// month under the pointer; a press starts a drag whose moves preview and whose release selects
// the month there (above the rail the first, below it the last); while dragging, hovering changes
// nothing. The context menu lists the years, newest first, each with its months in track order.
// Assistive technology sees one adjustable element "按月定位" whose value is the current month;
// increasing moves one month up the track, decreasing one down, clamped, and always selects. No
// months: nothing is drawn and nothing answers.
//
// GUI thread only.

#include "pelorin/timeline/TimelineMonth.hpp"

#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>
#include <optional>
#include <vector>

class QMenu;

namespace pelorin {

class MonthRailCanvas : public QWidget {
  Q_OBJECT

public:
  static constexpr double topInset = 34;
  static constexpr double bottomInset = 34;
  static constexpr double leadingInset = 12;
  static constexpr double monthStep = 36;
  static constexpr double tickSpacing = 5;
  static constexpr double labelSpacing = 34;
  // A tick this close to the highlight is hidden.
  static constexpr double highlightClearance = 16;
  static constexpr double highlightRow = 32;
  // The list's rail width.
  static constexpr int preferredWidth = 74;

  // The rail's layout for `count` months in an area `height` high.
  struct Metrics {
    int count = 0;
    // R.
    double railHeight = 0;
    // s: the distance between two months.
    double step = 0;
    // t and L.
    int tickStride = 1;
    int labelStride = 1;
    bool operator==(const Metrics&) const = default;
  };
  static Metrics metrics(int count, double height);

  // The month index at `y` in a drawing area `height` high: y ÷ height held to 0 … 1, times
  // count − 1, rounded (halves away from zero); 0 unless count ≥ 2, height > 0 and y is finite.
  static int index(double y, double height, int count);

  // What the last paint drew: tick rows, the visible marks among them, and labels.
  struct Drawn {
    int ticks = 0;
    int marks = 0;
    int labels = 0;
  };

  explicit MonthRailCanvas(QWidget* parent = nullptr);
  ~MonthRailCanvas() override;

  void setMonths(std::vector<TimelineMonth> months);
  const std::vector<TimelineMonth>& months() const { return months_; }
  void setCurrent(std::optional<TimelineMonth> current);
  const std::optional<TimelineMonth>& current() const { return current_; }

  // The index of `current` among the months; 0 when absent or not there.
  int currentIndex() const;
  // The highlighted index: the preview (held to the last month), else currentIndex().
  int highlighted() const;
  std::optional<int> preview() const { return preview_; }
  bool dragging() const { return dragging_; }

  Metrics metrics() const;
  // The drawing area: W wide, R high, centred vertically in the space left by the insets.
  QRectF area() const;
  // Where the pointer previews, presses and releases: the area and half a highlight row above
  // and below it; empty without months.
  QRectF inputArea() const;
  const Drawn& drawn() const { return drawn_; }

  // The menu of years and months; the caller owns it. None without months.
  QMenu* contextMenu();
  // The accessibility adjustments: one month up (increase) or down (decrease) the track from
  // the current month, selecting it.
  void stepCurrent(int by);

  QSize sizeHint() const override;

Q_SIGNALS:
  void select(const pelorin::TimelineMonth& month);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void setPreview(std::optional<int> preview);
  int indexAt(double y) const;
  // A label line, laid out once.
  const QStaticText& text(const QString& shown, const QFont& font, QHash<QString, QStaticText>& in);
  // The first device-pixel row of a tick at `y`: ticks sit on whole device pixels, so that all
  // are equally sharp.
  static int tickRow(double y, qreal ratio);
  // Every tick of the track, none hidden, in a strip 14 points wide and as tall as the rail,
  // drawn once per track, size and ratio.
  const QPixmap& tickStrip(const Metrics& laid, const QRectF& rail, qreal ratio);
  // A tick's label (the year above the month when it starts a year), drawn once per ratio.
  const QPixmap& label(const TimelineMonth& month, bool startsYear, qreal ratio);
  // Draws lines (top to bottom) trailing-aligned at `right`, centred on `centreY`, 1 apart.
  void paintLines(QPainter& painter, double right, double centreY,
                  std::initializer_list<std::pair<const QStaticText*, const QFont*>> lines);

  std::vector<TimelineMonth> months_;
  std::optional<TimelineMonth> current_;
  std::optional<int> preview_;
  bool dragging_ = false;
  Drawn drawn_;
  QHash<QString, QStaticText> years_;
  QHash<QString, QStaticText> monthTexts_;
  QHash<QString, QStaticText> highlightYears_;
  QHash<QString, QStaticText> highlightMonths_;
  QHash<QString, QPixmap> labels_;
  qreal labelRatio_ = 0;
  // What the strip was drawn for: the track, size and ratio.
  struct StripKey {
    std::uint64_t track = 0;
    QSize size;
    qreal ratio = 0;
    bool operator==(const StripKey&) const = default;
  };
  // Raised with every new track.
  std::uint64_t track_ = 0;
  std::optional<QPixmap> strip_;
  StripKey stripKey_;
};

} // namespace pelorin
