#pragma once

// The disclosure header of the develop inspector: a chevron (down while expanded, right while
// collapsed), the heading beside it and, for the crop tool, the key that opens the crop on a
// small rounded chip at the trailing edge. The whole rectangle is clickable; it takes the focus
// by Tab only. Its accessible description says "已展开" or "已收起".
//
// Headings use the inspector's heading font (`headingFont`, 15 points semibold), also used for
// the histogram's title.

#include <QAbstractButton>
#include <QColor>

namespace pelorin {

class InspectorDisclosure : public QAbstractButton {
  Q_OBJECT

public:
  // `gap` is the space between the chevron and the heading.
  InspectorDisclosure(const QString& title, int gap, QWidget* parent = nullptr);

  static QFont headingFont(QFont font);

  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  // The heading's colour; the primary text style unless set.
  void setTitleColour(const QColor& colour);
  const QColor& titleColour() const { return titleColour_; }
  // A key legend on a chip at the trailing edge, padded by `trailing` points; none when empty.
  void setLegend(const QString& legend, int trailing);
  const QString& legend() const { return legend_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QRectF chipRect() const;

  int gap_;
  bool expanded_ = false;
  QColor titleColour_;
  QString legend_;
  int trailing_ = 0;
};

} // namespace pelorin
