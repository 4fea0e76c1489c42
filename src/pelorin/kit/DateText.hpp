#pragma once

// Every date and time the application shows goes through here, so they all read alike: the
// locale's abbreviated date (short month name, no weekday) followed by its time of day. The
// locale is the user's, except that the C and POSIX locales (no language chosen) read as
// Simplified Chinese, the language of every other text of the window.

#include "ostrel/base/Date.hpp"

#include <QLocale>
#include <QString>
#include <optional>
#include <string_view>

namespace pelorin::DateText {

// The locale dates are shown in for `locale`: itself, or Chinese (China) for C and POSIX.
QLocale shownLocale(const QLocale& locale = QLocale());

// A point in time in the user's time zone: abbreviated date, then hours and minutes.
QString abbreviatedDateTime(const ostrel::Date& date, const QLocale& locale = QLocale());

// A camera's capture time "YYYY-MM-DD HH:MM:SS", a wall-clock time without a zone, shown as it
// was taken (no zone conversion): abbreviated date, then hours, minutes and seconds. Nothing for
// a text of another form.
std::optional<QString> captureTime(std::string_view text, const QLocale& locale = QLocale());

} // namespace pelorin::DateText
