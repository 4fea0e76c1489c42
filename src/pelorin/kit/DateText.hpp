#pragma once

// Points in time as the user reads them: the locale's abbreviated date (short month name, no
// weekday) followed by its short time (hours and minutes), in the user's time zone.

#include "ostrel/base/Date.hpp"

#include <QLocale>
#include <QString>

namespace pelorin::DateText {

QString abbreviatedDateTime(const ostrel::Date& date, const QLocale& locale = QLocale());

} // namespace pelorin::DateText
