/*
 * Draws the removable filter chips and lays them out in one line or two. FilterChip measures and
 * paints a single chip: its text, shortened in the middle when short of room, and a cross.
 * FilterChipRows holds two groups and puts the second below the first when they do not fit side by
 * side at full width. The same test, twoLinesAt, decides both the height it asks for and where
 * place puts the chips, so the two agree.
 */
#include "pelorin/library/filters/FilterChip.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace pelorin {

namespace {

constexpr int chipHeight = 24;
// A chip is 30 wider than its text: inset 8, text, gap 6, cross 8, inset 8.
constexpr int inset = 8;
constexpr int gap = 6;
constexpr int cross = 8;
constexpr int chipSpacing = 8;
constexpr int lineSpacing = 6;

// Three chips of 60 take 180 plus two gaps of 8, so 196. An empty group takes 0.
int rowWidth(const QList<FilterChip*>& chips) {
  int width = 0;
  for (const FilterChip* chip : chips) {
    width += chip->sizeHint().width();
  }
  return chips.isEmpty() ? 0 : width + chipSpacing * static_cast<int>(chips.size() - 1);
}

} // namespace

FilterChip::FilterChip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setFont(SheetControls::calloutFont());
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("移除筛选：") + text);
  setToolTip(Qt::convertFromPlainText(QStringLiteral("移除") + text + QStringLiteral("筛选"),
                                      Qt::WhiteSpaceNoWrap));
}

QRect FilterChip::textRect() const {
  return QRect(inset, 0, std::max(0, width() - 2 * inset - gap - cross), chipHeight);
}

QString FilterChip::shownText() const {
  return elidedMiddle(font(), text(), textRect().width());
}

QSize FilterChip::sizeHint() const {
  return QSize(2 * inset + wholeTextWidth(font(), text()) + gap + cross, chipHeight);
}

// A text shorter than "M…M" is its own minimum, so the minimum does not exceed sizeHint and the
// room placeRow computes is not negative.
QSize FilterChip::minimumSizeHint() const {
  const int shortest =
      std::min(wholeTextWidth(font(), text()), wholeTextWidth(font(), QStringLiteral("M…M")));
  return QSize(2 * inset + shortest + gap + cross, chipHeight);
}

void FilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 6, 6);
  QColor fill = Palette::quaternary();
  if (isDown()) {
    fill.setAlphaF(std::min(1.0, fill.alphaF() * 2.2));
  } else if (underMouse()) {
    fill.setAlphaF(std::min(1.0, fill.alphaF() * 1.6));
  }
  painter.fillPath(shape, fill);
  if (hasFocus()) {
    painter.setPen(QPen(Palette::accent(), 1));
    painter.drawPath(shape);
  }
  painter.setPen(Palette::primary());
  painter.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
  const QRectF mark(width() - inset - cross, (chipHeight - cross) / 2.0, cross, cross);
  Icons::paint(painter, mark, Symbol("xmark"), Palette::secondary());
}

FilterChipRows::FilterChipRows(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Without this flag a layout would not ask heightForWidth, and the second line would get no
  // space.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void FilterChipRows::setChips(QList<FilterChip*> attributes, QList<FilterChip*> capture) {
  // Later: the replaced chips may be inside their own click.
  for (QList<FilterChip*>* group : {&attributes_, &capture_}) {
    for (FilterChip* chip : *group) {
      // deleteLater leaves the chip in place until the event loop runs, so it is hidden at once.
      chip->hide();
      chip->deleteLater();
    }
  }
  attributes_ = std::move(attributes);
  capture_ = std::move(capture);
  for (QList<FilterChip*>* group : {&attributes_, &capture_}) {
    for (FilterChip* chip : *group) {
      chip->setParent(this);
      chip->show();
    }
  }
  updateGeometry();
  // The new chips may leave the widget's size as it was, and then no resizeEvent would place them.
  place();
}

int FilterChipRows::oneLineWidth() const {
  const int first = rowWidth(attributes_);
  const int second = rowWidth(capture_);
  return first + second + (first > 0 && second > 0 ? chipSpacing : 0);
}

// A single group stays on one line even when too wide; placeRow then squeezes it.
bool FilterChipRows::twoLinesAt(int width) const {
  return !attributes_.isEmpty() && !capture_.isEmpty() && oneLineWidth() > width;
}

QSize FilterChipRows::sizeHint() const {
  return QSize(oneLineWidth(), chipHeight);
}

QSize FilterChipRows::minimumSizeHint() const {
  int widest = 0;
  for (const QList<FilterChip*>* group : {&attributes_, &capture_}) {
    for (const FilterChip* chip : *group) {
      widest = std::max(widest, chip->minimumSizeHint().width());
    }
  }
  return QSize(widest, chipHeight);
}

int FilterChipRows::heightForWidth(int width) const {
  return twoLinesAt(width) ? 2 * chipHeight + lineSpacing : chipHeight;
}

void FilterChipRows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void FilterChipRows::place() {
  if (!twoLinesAt(width())) {
    QList<FilterChip*> line = attributes_;
    line.append(capture_);
    placeRow(line, 0, width());
    return;
  }
  placeRow(attributes_, 0, width());
  placeRow(capture_, chipHeight + lineSpacing, width());
}

// Take widths of 100 and 60 with minimums of 50 and 40, in a width of 148: natural is 168, excess
// 20, spare 70. The chips give up 15 and 5, leaving 85 and 55, which with the gap of 8 make 148
// exactly.
void FilterChipRows::placeRow(const QList<FilterChip*>& chips, int top, int width) {
  // Each chip gives up width in proportion to what it can spare, down to its minimum.
  const int natural = rowWidth(chips);
  int spare = 0;
  for (const FilterChip* chip : chips) {
    spare += chip->sizeHint().width() - chip->minimumSizeHint().width();
  }
  const long long excess = std::max(0, natural - width);
  // Shares of the excess in proportion to the room, rounded so that they add up to it.
  const auto share = [&](long long room) {
    // With nothing to spare, the share is 0, which also avoids dividing by zero.
    return spare > 0 ? (excess * room + spare - 1) / spare : 0;
  };
  long long before = 0;
  int x = 0;
  for (FilterChip* chip : chips) {
    const int own = chip->sizeHint().width();
    const int room = own - chip->minimumSizeHint().width();
    // The cap at room matters when the excess is larger than the spare: the chips then stand at
    // their minimums and the row runs past the width.
    const auto taken =
        static_cast<int>(std::min<long long>(room, share(before + room) - share(before)));
    before += room;
    chip->setGeometry(x, top, own - taken, chipHeight);
    x += own - taken + chipSpacing;
  }
}

} // namespace pelorin
