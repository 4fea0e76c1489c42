#include "pelorin/widgets/SheetButton.hpp"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <vector>

namespace pelorin {

namespace {

// What a bezel's pixels depend on.
struct BezelLook {
  const QStyle* style = nullptr;
  QStyle::State state;
  QStyleOptionButton::ButtonFeatures features;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QSize size;
  qreal ratio = 1;
  QPalette palette;

  bool operator==(const BezelLook& other) const {
    return style == other.style && state == other.state && features == other.features &&
           direction == other.direction && size == other.size && ratio == other.ratio &&
           palette == other.palette;
  }
};

struct Bezel {
  BezelLook look;
  QImage picture;
};

// The sheets show a handful of button sizes and states; the most recently drawn come first.
constexpr std::size_t keptBezels = 48;

std::vector<Bezel>& bezels() {
  static std::vector<Bezel> kept;
  return kept;
}

const QImage& bezelFor(const QStyleOptionButton& option, const QWidget& button, qreal ratio) {
  BezelLook look{.style = button.style(),
                 .state = option.state,
                 .features = option.features,
                 .direction = option.direction,
                 .size = option.rect.size(),
                 .ratio = ratio,
                 .palette = option.palette};
  std::vector<Bezel>& kept = bezels();
  const auto found =
      std::find_if(kept.begin(), kept.end(), [&look](const Bezel& bezel) { return bezel.look == look; });
  if (found != kept.end()) {
    std::rotate(kept.begin(), found, found + 1);
    return kept.front().picture;
  }
  QImage picture(option.rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    QStyleOptionButton local = option;
    local.rect.moveTopLeft(QPoint(0, 0));
    button.style()->drawControl(QStyle::CE_PushButtonBevel, &local, &painter, &button);
  }
  if (kept.size() == keptBezels) {
    kept.pop_back();
  }
  kept.insert(kept.begin(), Bezel{std::move(look), std::move(picture)});
  return kept.front().picture;
}

} // namespace

SheetButton::SheetButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

void SheetButton::paintEvent(QPaintEvent* event) {
  if (style()->inherits("QStyleSheetStyle")) {
    QPushButton::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  painter.drawImage(option.rect.topLeft(), bezelFor(option, *this, devicePixelRatioF()));
  QStyleOptionButton label = option;
  label.rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  painter.drawControl(QStyle::CE_PushButtonLabel, label);
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

} // namespace pelorin
