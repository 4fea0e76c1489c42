#include "pelorin/app/AppStyle.hpp"

#include <QStyleFactory>

namespace pelorin {

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  if (hint == SH_EtchDisabledText) {
    return 0;
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace pelorin
