#pragma once

// The badge of a memory's visibility as the service sends it: exactly "PRIVATE" (私密, a lock),
// "SHARED" (共享, two people) or "PUBLIC" (公开, a globe); any other text, another case or
// surrounding spaces give no badge. Drawn at the metadata size in the secondary colour, its
// title as tooltip and accessible name.
//
// Two forms: a small widget for rows of widgets, and paint() with size() for cells painted
// inside one canvas. GUI thread only.

#include "pelorin/kit/Symbol.hpp"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace pelorin {

struct VisibilityIcon {
  QString title;
  Symbol symbol;

  static std::optional<VisibilityIcon> make(std::string_view visibility);
  static std::optional<VisibilityIcon> make(const std::optional<std::string>& visibility);

  // The badge's square: as tall as the metadata font's capitals and digits.
  static QSizeF size();
  // Draws the badge centred in `frame`.
  void paint(QPainter& painter, const QRectF& frame, const QColor& tint) const;

  bool operator==(const VisibilityIcon&) const = default;
};

// The badge as a widget of its own size.
class VisibilityIconWidget : public QWidget {
  Q_OBJECT

public:
  VisibilityIconWidget(VisibilityIcon icon, QWidget* parent = nullptr);

  const VisibilityIcon& icon() const { return icon_; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  VisibilityIcon icon_;
};

} // namespace pelorin
