#include "pelorin/kit/DateText.hpp"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace pelorin::DateText {

QString abbreviatedDateTime(const ostrel::Date& date, const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::LongFormat);
  format.remove(QRegularExpression(QStringLiteral("dddd[,，]?\\s*|\\s*dddd")));
  format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  const QDateTime time =
      QDateTime::fromMSecsSinceEpoch(std::llround(date.unixSeconds() * 1000), Qt::LocalTime);
  // Some locales' short time still has seconds.
  QString clock = locale.timeFormat(QLocale::ShortFormat);
  clock.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
  return locale.toString(time, format.trimmed() + QLatin1Char(' ') + clock);
}

} // namespace pelorin::DateText
