// Shown dates: the user's locale, and Chinese where the locale names no language (C, POSIX), so
// that no English month stands beside the window's Chinese texts.

#include "pelorin/kit/DateText.hpp"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

namespace DateText = pelorin::DateText;

// 17 December 2026, 13:05:42 on this machine's clock.
ostrel::Date afternoon() {
  const QDateTime local(QDate(2026, 12, 17), QTime(13, 5, 42), Qt::LocalTime);
  return ostrel::Date::fromUnix(static_cast<double>(local.toSecsSinceEpoch()));
}

TEST(DateTextTest, WithoutALanguageDatesReadInChinese) {
  for (const char* name : {"C", "POSIX"}) {
    SCOPED_TRACE(name);
    const QLocale locale(QString::fromLatin1(name));
    ASSERT_EQ(locale.language(), QLocale::C);
    EXPECT_EQ(DateText::shownLocale(locale).language(), QLocale::Chinese);
    EXPECT_EQ(DateText::abbreviatedDateTime(afternoon(), locale),
              QStringLiteral("2026年12月17日 13:05"));
    EXPECT_EQ(DateText::captureTime("2026-03-10 09:04:05", locale),
              QStringLiteral("2026年3月10日 09:04:05"));
  }
}

TEST(DateTextTest, AChosenLocaleKeepsItsOwnFormsWithoutWeekday) {
  const QLocale german(QLocale::German, QLocale::Germany);
  EXPECT_EQ(DateText::shownLocale(german), german);
  EXPECT_EQ(DateText::abbreviatedDateTime(afternoon(), german), QStringLiteral("17. Dez. 2026 13:05"));
  EXPECT_EQ(DateText::captureTime("2026-03-10 09:04:05", german),
            QStringLiteral("10. März 2026 09:04:05"));
}

TEST(DateTextTest, ACaptureTimeOfAnotherFormIsNotADate) {
  for (const char* text : {"", "2026:03:10 09:04:05", "2026-02-30 09:04:05", "yesterday"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DateText::captureTime(text, QLocale::c()), std::nullopt);
  }
}

} // namespace
