/*
 * Paints a clickable header by hand: chevron, elided heading and an optional key chip, placed from
 * the left and right edges towards each other. The setters store state and request a repaint, and
 * paintEvent reads that state. chipRect is the one place that measures the chip, so the size hint
 * and the painting agree on its width. A click does not flip the chevron; the owner does that
 * through setExpanded.
 */
#include "pelorin/develop/InspectorDisclosure.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QPainter>
#include <algorithm>

namespace pelorin {

namespace {

// The chevron's column and the drawing inside it.
constexpr qreal chevronColumn = 10;
// Half a point less than the column on each side, as the drawing is centred in it.
constexpr qreal chevronSide = 9;
// The key chip: 11-point medium text, 6 points of padding, 18 points high, corner radius 4.
constexpr qreal chipPadding = 6;
constexpr qreal chipHeight = 18;
constexpr qreal chipRadius = 4;

// Starts from the given font, so the chip keeps the widget's family and changes only size and
// weight.
QFont chipFont(QFont font) {
  font.setPixelSize(11);
  font.setWeight(QFont::Medium);
  return font;
}

} // namespace

InspectorDisclosure::InspectorDisclosure(const QString& title, int gap, QWidget* parent)
    : QAbstractButton(parent), gap_(gap), titleColour_(Palette::primary()) {
  setText(title);
  // Set on the widget itself, so font() and fontMetrics() in the measuring and painting code
  // already mean the heading font.
  setFont(headingFont(font()));
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::ArrowCursor);
  setAccessibleName(title);
  // Must match the initial collapsed state: setExpanded(false) on a new header returns early and
  // would not write it.
  setAccessibleDescription(QStringLiteral("已收起"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont InspectorDisclosure::headingFont(QFont font) {
  font.setPixelSize(15);
  font.setWeight(QFont::DemiBold);
  return font;
}

void InspectorDisclosure::setExpanded(bool expanded) {
  if (expanded == expanded_) {
    return;
  }
  expanded_ = expanded;
  setAccessibleDescription(expanded ? QStringLiteral("已展开") : QStringLiteral("已收起"));
  update();
}

void InspectorDisclosure::setTitleColour(const QColor& colour) {
  if (colour == titleColour_) {
    return;
  }
  titleColour_ = colour;
  update();
}

void InspectorDisclosure::setLegend(const QString& legend, int trailing) {
  legend_ = legend;
  trailing_ = trailing;
  // The size hint includes the chip, so the layout has to ask for it again.
  updateGeometry();
  update();
}

// Measures from the trailing edge inwards, centred vertically. With a width of 300, a height of
// 36, 4 points of trailing space and a legend 8 wide, the chip is 20 wide and starts at x 276, y
// 9. Without a legend the rectangle is null, which paintEvent takes as no chip.
QRectF InspectorDisclosure::chipRect() const {
  if (legend_.isEmpty()) {
    return {};
  }
  const QFontMetricsF metrics(chipFont(font()));
  const qreal width = metrics.horizontalAdvance(legend_) + 2 * chipPadding;
  return {this->width() - trailing_ - width, (height() - chipHeight) / 2, width, chipHeight};
}

QSize InspectorDisclosure::sizeHint() const {
  const QFontMetrics metrics(font());
  int width = int(chevronColumn) + gap_ + metrics.horizontalAdvance(text());
  if (!legend_.isEmpty()) {
    width += 8 + int(chipRect().width()) + trailing_;
  }
  // The height already given to the widget is reported back; 30 stands in only while that is 0.
  return {width, height() > 0 ? height() : 30};
}

// Leaves just 24 points for the heading, which may shrink that far because it is elided when
// painted.
QSize InspectorDisclosure::minimumSizeHint() const {
  return {int(chevronColumn) + gap_ + 24, sizeHint().height()};
}

void InspectorDisclosure::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal middle = height() / 2.0;
  const QColor secondary = isEnabled() ? Palette::secondary() : Palette::tertiary();
  const QRectF chevron((chevronColumn - chevronSide) / 2, middle - chevronSide / 2, chevronSide,
                       chevronSide);
  Icons::paint(painter, chevron, expanded_ ? Symbol("chevron.down") : Symbol("chevron.right"),
               secondary);

  const QRectF chip = chipRect();
  const qreal textLeft = chevronColumn + gap_;
  const qreal textRight = chip.isNull() ? width() : chip.left() - 8;
  painter.setFont(font());
  painter.setPen(isEnabled() ? titleColour_ : Palette::disabledText());
  // Clamped at 0 because a narrow widget can put the chip's left edge before the start of the
  // text.
  const QRectF textArea(textLeft, 0, std::max<qreal>(0, textRight - textLeft), height());
  painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, int(textArea.width())));

  if (!chip.isNull()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::quaternary());
    painter.drawRoundedRect(chip, chipRadius, chipRadius);
    painter.setFont(chipFont(font()));
    painter.setPen(secondary);
    painter.drawText(chip, Qt::AlignCenter, legend_);
  }
  if (hasFocus()) {
    painter.setPen(QPen(Palette::accent(), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 point so that the 1.5-point stroke, which reaches 0.75 outwards, stays inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
}

} // namespace pelorin
