/*
 * Draws the sheets' push buttons from a cache of bezel images shared among them. A paint fills in
 * the style option, bezelFor turns it into a BezelLook key and returns the kept image or renders
 * and stores a new one, and the label and focus frame go on top. Whatever can change a bezel's
 * pixels has to be in the key, its equality and what bezelFor fills in, or one button is shown
 * another's bezel.
 */
#include "pelorin/widgets/SheetButton.hpp"

#include "ostrel/base/MemoryCache.hpp"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <functional>
#include <optional>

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

// Equal looks hash alike: the palette's colours stand in for the whole palette, which `==`
// still compares.
struct BezelLookHash {
  std::size_t operator()(const BezelLook& look) const {
    std::size_t hash = std::hash<const QStyle*>()(look.style);
    // Mixing in shifts of the running hash makes the order count, so equal values, such as two
    // roles of one colour, do not cancel out as under a plain xor.
    const auto mix = [&hash](std::size_t value) {
      hash ^= value + 0x9e3779b97f4a7c15 + (hash << 6) + (hash >> 2);
    };
    mix(static_cast<std::size_t>(look.state.toInt()));
    mix(static_cast<std::size_t>(look.features.toInt()));
    mix(static_cast<std::size_t>(look.direction));
    // The shift binds before the xor: 80 by 30 gives 80 * 65536 + 30 = 5242910, so the two do not
    // overlap while the height is below 65536.
    mix(static_cast<std::size_t>(look.size.width()) << 16 ^
        static_cast<std::size_t>(look.size.height()));
    mix(std::hash<qreal>()(look.ratio));
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Light,
                                           QPalette::Dark, QPalette::Highlight}) {
      mix(look.palette.color(role).rgba());
    }
    return hash;
  }
};

// The sheets show a handful of button sizes and states.
ostrel::MemoryCache<BezelLook, QImage, BezelLookHash>& bezels() {
  static ostrel::MemoryCache<BezelLook, QImage, BezelLookHash> kept(48);
  return kept;
}

// The bezel of `option` drawn once on a transparent ground and kept, so that the next button
// that looks the same blits it instead of stroking antialiased curves again.
QImage bezelFor(const QStyleOptionButton& option, const QWidget& button, qreal ratio) {
  const BezelLook look{.style = button.style(),
                       .state = option.state,
                       .features = option.features,
                       .direction = option.direction,
                       .size = option.rect.size(),
                       .ratio = ratio,
                       .palette = option.palette};
  if (std::optional<QImage> kept = bezels().find(look)) {
    return *std::move(kept);
  }
  // Sized in device pixels: 100 by 30 at a ratio of 1.5 makes an image of 150 by 45, which the
  // ratio set next lets painters treat as 100 by 30.
  QImage picture(option.rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    QStyleOptionButton local = option;
    // The key holds a size but no position, so the bezel is drawn at the image's own origin.
    local.rect.moveTopLeft(QPoint(0, 0));
    button.style()->drawControl(QStyle::CE_PushButtonBevel, &local, &painter, &button);
  }
  bezels().insert(look, picture);
  return picture;
}

} // namespace

SheetButton::SheetButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

void SheetButton::paintEvent(QPaintEvent* event) {
  // Style sheet rules are not in BezelLook, so two buttons under different rules could otherwise
  // share one image.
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
