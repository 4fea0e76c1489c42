#pragma once

// A memory's photo count with its visibility badge: the badge (when the visibility makes one),
// 4 apart, then "%lld 张照片" on one line, all in the metadata font and the secondary colour. The
// count is a plain decimal integer, never grouped.
//
// Two forms: a widget for rows of widgets, and paint() with size() for cells painted inside one
// canvas. GUI thread only.

#include "pelorin/widgets/VisibilityIcon.hpp"

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QLabel;

namespace pelorin {

class MemoryPhotoCount : public QWidget {
  Q_OBJECT

public:
  static constexpr int spacing = 4;

  MemoryPhotoCount(std::int64_t count, const std::optional<std::string>& visibility,
                   QWidget* parent = nullptr);

  // "12 张照片".
  static QString text(std::int64_t count);
  // The size the count takes, badge included.
  static QSizeF size(std::int64_t count, const std::optional<std::string>& visibility);
  // Draws the count with its left edge at `left`, vertically centred on `centreY`.
  static void paint(QPainter& painter, QPointF leftCentre, std::int64_t count,
                    const std::optional<std::string>& visibility, const QColor& tint);

  // The badge's widget, when the visibility makes one.
  VisibilityIconWidget* badge() const { return badge_; }
  QLabel* label() const { return label_; }

private:
  VisibilityIconWidget* badge_ = nullptr;
  QLabel* label_ = nullptr;
};

} // namespace pelorin
