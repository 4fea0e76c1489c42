#pragma once

// One chip of the active-filter bar: the filter's text on one line, shortened in the middle
// when the chip is given less than its natural width, then a small cross, on a rounded fill. The
// whole chip is one plain button (no bezel) that removes its filter; it takes the keyboard focus
// by Tab only. The text may be a camera or lens name from outside: it is painted, and its tooltip
// made, as plain text.

#include <QAbstractButton>
#include <QString>

namespace pelorin {

class FilterChip : public QAbstractButton {
  Q_OBJECT

public:
  FilterChip(const QString& text, QWidget* parent = nullptr);

  // The text as painted now, whole or shortened.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QRect textRect() const;
};

// The chips of the bar in two groups, laid out on one line when both fit side by side at their
// natural widths, otherwise on two lines (the first group above the second), where chips that
// still do not fit narrow. Its height follows its width.
class FilterChipRows : public QWidget {
  Q_OBJECT

public:
  explicit FilterChipRows(QWidget* parent = nullptr);

  // Replaces the chips; the rows take them.
  void setChips(QList<FilterChip*> attributes, QList<FilterChip*> capture);
  const QList<FilterChip*>& attributes() const { return attributes_; }
  const QList<FilterChip*>& capture() const { return capture_; }
  // The chips lie on two lines at the current width.
  bool twoLines() const { return twoLinesAt(width()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  int oneLineWidth() const;
  bool twoLinesAt(int width) const;
  void place();
  // Places a row of chips from x = 0 at `top`, narrowing them when the row is wider than `width`.
  void placeRow(const QList<FilterChip*>& chips, int top, int width);

  QList<FilterChip*> attributes_;
  QList<FilterChip*> capture_;
};

} // namespace pelorin
