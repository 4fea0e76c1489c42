/*
 * Shows a photo count with an optional badge, either as a small widget or painted straight onto a
 * canvas. The constructor leaves the placing to a row layout, while size() and paint() work it out
 * by hand. Both forms share text(), the metadata font and the spacing; size() and paint() repeat
 * the same arithmetic, so a change to one has to be made in the other.
 */
#include "pelorin/widgets/MemoryPhotoCount.hpp"

#include "pelorin/kit/NumberText.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace pelorin {

MemoryPhotoCount::MemoryPhotoCount(std::int64_t count,
                                   const std::optional<std::string>& visibility, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  if (const auto icon = VisibilityIcon::make(visibility)) {
    badge_ = new VisibilityIconWidget(*icon, this);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
  }
  label_ = SheetControls::plainLabel(text(count), this, GalleryStyle::metadata(),
                                     Palette::secondary());
  label_->setWordWrap(false);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The count passes through a double, which holds whole numbers exactly up to 2 to the power of 53.
QString MemoryPhotoCount::text(std::int64_t count) {
  return QString::fromStdString(NumberText::fixed(static_cast<double>(count), 0)) +
         QStringLiteral(" 张照片");
}

// Badge and text stand side by side, so the widths add up and the taller one sets the height: a
// text of 60 by 14 with a badge of 16 by 16 needs 80 by 16.
QSizeF MemoryPhotoCount::size(std::int64_t count, const std::optional<std::string>& visibility) {
  const QFontMetricsF metrics(GalleryStyle::metadata());
  QSizeF size(metrics.horizontalAdvance(text(count)), metrics.height());
  if (VisibilityIcon::make(visibility)) {
    const QSizeF badge = VisibilityIcon::size();
    size.rwidth() += badge.width() + spacing;
    size.setHeight(std::max(size.height(), badge.height()));
  }
  return size;
}

void MemoryPhotoCount::paint(QPainter& painter, QPointF leftCentre, std::int64_t count,
                             const std::optional<std::string>& visibility, const QColor& tint) {
  const QFontMetricsF metrics(GalleryStyle::metadata());
  qreal left = leftCentre.x();
  if (const auto icon = VisibilityIcon::make(visibility)) {
    const QSizeF badge = VisibilityIcon::size();
    // The given point is the middle of the left edge, so half the height is taken off: a badge 16
    // high centred on 50 starts at 42.
    icon->paint(painter,
                QRectF(QPointF(left, leftCentre.y() - badge.height() / 2), badge), tint);
    left += badge.width() + spacing;
  }
  painter.save();
  painter.setFont(GalleryStyle::metadata());
  painter.setPen(tint);
  const QString shown = text(count);
  const QRectF line(left, leftCentre.y() - metrics.height() / 2, metrics.horizontalAdvance(shown),
                    metrics.height());
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  painter.restore();
}

} // namespace pelorin
