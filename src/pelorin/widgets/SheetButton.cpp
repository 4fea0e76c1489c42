#include "pelorin/widgets/SheetButton.hpp"

#include "pelorin/widgets/KeptPictures.hpp"

#include <QStyleOptionButton>
#include <QStylePainter>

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

// The sheets show a handful of button sizes and states.
KeptPictures<BezelLook>& bezels() {
  static KeptPictures<BezelLook> kept(48);
  return kept;
}

const QImage& bezelFor(const QStyleOptionButton& option, const QWidget& button, qreal ratio) {
  const BezelLook look{.style = button.style(),
                       .state = option.state,
                       .features = option.features,
                       .direction = option.direction,
                       .size = option.rect.size(),
                       .ratio = ratio,
                       .palette = option.palette};
  return bezels().picture(look, option.rect.size(), ratio, [&option, &button](QPainter& painter) {
    QStyleOptionButton local = option;
    local.rect.moveTopLeft(QPoint(0, 0));
    button.style()->drawControl(QStyle::CE_PushButtonBevel, &local, &painter, &button);
  });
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
