/*
 * Builds display text by editing the locale's own format strings, so the order of day, month and
 * year stays the locale's. A time point and a camera text both become a QDateTime and meet in
 * show(), which settles the locale before asking it for formats.
 */
#include "pelorin/kit/DateText.hpp"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace pelorin::DateText {

namespace {

// The long date without its weekday and with the month abbreviated.
QString abbreviatedDate(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::LongFormat);
  // Takes the comma and spaces next to the weekday too: "dddd, MMMM d, yyyy" becomes "MMMM d,
  // yyyy", then "MMM d, yyyy" below.
  format.remove(QRegularExpression(QStringLiteral("dddd[,，]?\\s*|\\s*dddd")));
  format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  return format.trimmed();
}

// The short time, with seconds or without them (some locales' short time has them).
QString clock(const QLocale& locale, bool seconds) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  // Seconds go first in either case, so adding them below cannot double them.
  format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
  if (seconds) {
    // Placed right after the minutes, ahead of a day-period marker: "h:mm AP" becomes "h:mm:ss
    // AP".
    format.replace(QRegularExpression(QStringLiteral("(mm)")), QStringLiteral("\\1:ss"));
  }
  return format;
}

QString show(const QDateTime& time, const QLocale& locale, bool seconds) {
  const QLocale shown = shownLocale(locale);
  return shown.toString(time, abbreviatedDate(shown) + QLatin1Char(' ') + clock(shown, seconds));
}

} // namespace

QLocale shownLocale(const QLocale& locale) {
  if (locale.language() == QLocale::C) {
    return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
  }
  return locale;
}

QString abbreviatedDateTime(const ostrel::Date& date, const QLocale& locale) {
  const QDateTime time =
      QDateTime::fromMSecsSinceEpoch(std::llround(date.unixSeconds() * 1000), Qt::LocalTime);
  return show(time, locale, false);
}

std::optional<QString> captureTime(std::string_view text, const QLocale& locale) {
  const QDateTime time =
      QDateTime::fromString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!time.isValid()) {
    return std::nullopt;
  }
  return show(time, locale, true);
}

} // namespace pelorin::DateText
