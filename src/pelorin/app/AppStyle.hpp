#pragma once

// The application's widget style: Qt's Fusion with disabled text drawn flat, and check boxes
// drawn for the dark palette. Fusion etches disabled text with the palette's light colour, which
// on the dark palette reads as a doubled, blurred label in menus and buttons; its check box is a
// dark square with a dark edge on a dark sheet, nearly invisible. Here a check box is a rounded
// square with a light edge, filled with the accent colour and a white check mark when checked,
// as the application's other controls stand out from their surface.

#include <QProxyStyle>

namespace pelorin {

class AppStyle : public QProxyStyle {
  Q_OBJECT

public:
  AppStyle();

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

} // namespace pelorin
