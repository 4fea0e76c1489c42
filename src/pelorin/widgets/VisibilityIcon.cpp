/*
 * Maps a visibility text to a title and symbol, and paints that symbol as a small square. Callers
 * get a badge from make(), then either call paint() themselves or hand the badge to the widget,
 * whose paintEvent() goes through the same paint(). Both forms take their dimensions from size(),
 * so they match.
 */
#include "pelorin/widgets/VisibilityIcon.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

namespace pelorin {

std::optional<VisibilityIcon> VisibilityIcon::make(std::string_view visibility) {
  if (visibility == "PRIVATE") {
    return VisibilityIcon{QStringLiteral("私密"), Symbol("lock")};
  }
  if (visibility == "SHARED") {
    return VisibilityIcon{QStringLiteral("共享"), Symbol("person.2")};
  }
  if (visibility == "PUBLIC") {
    return VisibilityIcon{QStringLiteral("公开"), Symbol("globe")};
  }
  return std::nullopt;
}

std::optional<VisibilityIcon> VisibilityIcon::make(const std::optional<std::string>& visibility) {
  return visibility ? make(std::string_view(*visibility)) : std::nullopt;
}

QSizeF VisibilityIcon::size() {
  // A symbol set in the metadata font stands a little above its capitals.
  static const qreal side = std::ceil(QFontMetricsF(GalleryStyle::metadata()).capHeight() + 4);
  return {side, side};
}

void VisibilityIcon::paint(QPainter& painter, const QRectF& frame, const QColor& tint) const {
  const QSizeF square = size();
  Icons::paint(painter, QRectF(frame.center() - QPointF(square.width(), square.height()) / 2,
                               square),
               symbol, tint);
}

VisibilityIconWidget::VisibilityIconWidget(VisibilityIcon icon, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)) {
  // Tooltips may be read as rich text, so the title is converted from plain text first; the
  // accessible name is taken as it is.
  setToolTip(Qt::convertFromPlainText(icon_.title));
  setAccessibleName(icon_.title);
  setFixedSize(sizeHint());
}

QSize VisibilityIconWidget::sizeHint() const {
  return VisibilityIcon::size().toSize();
}

void VisibilityIconWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  icon_.paint(painter, rect(), Palette::secondary());
}

} // namespace pelorin
