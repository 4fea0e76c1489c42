#pragma once

// The application's widget style: Qt's Fusion with disabled text drawn flat. Fusion etches
// disabled text with the palette's light colour, which on the dark palette reads as a doubled,
// blurred label in menus and buttons.

#include <QProxyStyle>

namespace pelorin {

class AppStyle : public QProxyStyle {
  Q_OBJECT

public:
  AppStyle();

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
};

} // namespace pelorin
