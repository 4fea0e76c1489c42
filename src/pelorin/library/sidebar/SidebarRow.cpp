/*
 * Paints sidebar rows and headings from plain values, with no state of its own. A row is laid out
 * by narrowing one rectangle: the symbol takes its share from the left, the trailing mark from the
 * right, and the title gets what remains. One helper picks the mark's text and colour for both
 * measuring and painting, so the two agree.
 */
#include "pelorin/library/sidebar/SidebarRow.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace pelorin::SidebarRow {

namespace {

// The interface font at another size and weight (the metadata font is the system font).
QFont systemFont(int pixelSize, QFont::Weight weight) {
  QFont font = GalleryStyle::metadata();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

QColor faded(QColor colour, bool enabled) {
  if (!enabled) {
    colour.setAlphaF(colour.alphaF() * 0.4f);
  }
  return colour;
}

// The trailing mark's text and colour, or nothing.
std::optional<std::pair<QString, QColor>> trailing(const Look& look) {
  // Offline is tested first, so a row that is offline and has a count shows only the offline text.
  if (look.offline) {
    return std::pair(offlineText(), Palette::orange());
  }
  if (look.count) {
    QColor colour = look.selected ? QColor::fromRgbF(1, 1, 1, 0.84f) : Palette::secondary();
    return std::pair(countText(*look.count), colour);
  }
  return std::nullopt;
}

} // namespace

QFont titleFont(bool selected) {
  return systemFont(13, selected ? QFont::Medium : QFont::Normal);
}

QFont headingFont() {
  return systemFont(11, QFont::DemiBold);
}

QString offlineText() {
  return QStringLiteral("离线");
}

QString countText(std::size_t count) {
  return QString::number(qulonglong(count));
}

QString countSpoken(std::size_t count) {
  return countText(count) + QStringLiteral(" 张照片");
}

qreal trailingWidth(const Look& look) {
  const auto mark = trailing(look);
  if (!mark) {
    return 0;
  }
  // Measured in the font that paint() draws the mark with; the two must stay the same or the mark
  // no longer fits its rectangle.
  return QFontMetricsF(GalleryStyle::metadata()).horizontalAdvance(mark->first);
}

void paint(QPainter& painter, const QRectF& rect, const Look& look) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (look.background > 0) {
    QColor fill = Palette::accent();
    // The two factors multiply: half-way through a fade the accent is drawn at 0.36 * 0.5 = 0.18.
    fill.setAlphaF(float(selectedOpacity * look.background));
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
  }
  // For a rect from 0 to 200 with a mark 30 wide, content starts as 8 to 192. The symbol takes 8
  // to 24 and moves the left edge to 32; the mark takes 162 to 192 and moves the right edge to
  // 154, which leaves the title 122.
  QRectF content = rect.adjusted(padding, 0, -padding, 0);
  if (look.symbol) {
    const QRectF symbolRect(content.left(), content.center().y() - symbolWidth / 2, symbolWidth,
                            symbolWidth);
    const QColor tint = look.selected ? QColor(Qt::white) : Palette::secondary();
    // The icon is inset by 1 on each side, so it is 14 square within its 16 wide slot.
    Icons::paint(painter, symbolRect.adjusted(1, 1, -1, -1), *look.symbol,
                 faded(tint, look.enabled));
    content.setLeft(content.left() + symbolWidth + spacing);
  }
  if (const auto mark = trailing(look)) {
    const qreal width = trailingWidth(look);
    const QRectF markRect(content.right() - width, content.top(), width, content.height());
    painter.setFont(GalleryStyle::metadata());
    painter.setPen(faded(mark->second, look.enabled));
    painter.drawText(markRect, Qt::AlignRight | Qt::AlignVCenter, mark->first);
    content.setRight(markRect.left() - spacing);
  }
  const QFont font = titleFont(look.selected);
  painter.setFont(font);
  painter.setPen(faded(Palette::primary(), look.enabled));
  // In a very narrow row the symbol and mark can leave a negative width, which is taken as 0.
  const QString title = QFontMetricsF(font).elidedText(look.title, Qt::ElideMiddle,
                                                       std::max<qreal>(content.width(), 0));
  painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  painter.restore();
}

void paintHeading(QPainter& painter, const QRectF& rect, const QString& title) {
  painter.save();
  painter.setFont(headingFont());
  painter.setPen(Palette::secondary());
  painter.drawText(rect.adjusted(headingInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
  painter.restore();
}

} // namespace pelorin::SidebarRow
