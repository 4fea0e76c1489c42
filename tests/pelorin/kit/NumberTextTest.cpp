/*
 * Pins the text NumberText makes of numbers, and what it reads back, whatever numeric locale the
 * process runs under. The fixed and general forms are held against snprintf under a temporary C
 * locale, first with hand-picked values and then with thousands of random ones. The shortest forms
 * are judged by reading their text back to the same double, and decimal by a table of accepted and
 * refused spellings. The random generators have fixed seeds, so a failure can be repeated. The
 * last test puts a comma locale in place and tries some of the functions there.
 */
#include "pelorin/kit/NumberText.hpp"

#include "fixtures/CommaLocale.hpp"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <locale.h>
#include <optional>
#include <random>
#include <string>

namespace {

namespace NumberText = pelorin::NumberText;

// What printf writes for "%.<precision>f" (or another conversion) in the C locale, whatever the
// process's locale is.
std::string printfInC(double value, int precision, const char* format = "%.*f") {
  // uselocale changes the calling thread alone, so other threads keep their locale. The previous
  // locale has to be back in place before freelocale, because a locale still in use must not be
  // freed.
  const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  const locale_t previous = uselocale(c);
  char buffer[512];
  // The star in the format takes its int ahead of the value, hence precision comes first.
  std::snprintf(buffer, sizeof buffer, format, precision, value);
  uselocale(previous);
  freelocale(c);
  return buffer;
}

TEST(NumberTextTest, FixedWritesWhatPrintfWritesInTheCLocale) {
  // A negative precision counts as zero: 7 at -3 gives "7". This row could not be checked against
  // printf, which ignores a negative precision and would write 7.000000.
  const struct {
    double value;
    int precision;
    std::string text;
  } cases[] = {
      {0.125, 2, "0.12"}, // the binary value is exact, the tie goes to even
      {0.375, 2, "0.38"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-0.0, 2, "-0.00"},
      {-2.5, 2, "-2.50"},
      {25.5, 1, "25.5"},
      {0.05, 1, "0.1"}, // 0.05 is slightly above a half in binary
      {1e21, 0, "1000000000000000000000"},
      {7, -3, "7"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(NumberText::fixed(test.value, test.precision), test.text) << test.value;
  }
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (int i = 0; i < 5000; ++i) {
    // Even rounds use whole thousandths and, with precision i % 4, are written to 0 or 2 places,
    // so a figure ending in 5 thousandths lands on or beside a tie. Odd rounds write raw values to
    // 1 or 3 places.
    const double value = i % 2 ? any(random) : std::round(any(random)) / 1000;
    const int precision = i % 4;
    ASSERT_EQ(NumberText::fixed(value, precision), printfInC(value, precision)) << value;
  }
  // One sign, 309 digits, the point and 2 decimals make 313 characters, so the longest numbers
  // must not be cut off.
  EXPECT_EQ(NumberText::fixed(-1e308, 2).size(), 313u);
}

TEST(NumberTextTest, GeneralWritesWhatPrintfGWritesInTheCLocale) {
  EXPECT_EQ(NumberText::general(35, 4), "35");
  EXPECT_EQ(NumberText::general(2.8, 3), "2.8");
  EXPECT_EQ(NumberText::general(0.3, 3), "0.3");
  EXPECT_EQ(NumberText::general(1e-5, 3), "1e-05");
  EXPECT_EQ(NumberText::general(123456, 4), "1.235e+05");
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> exponent(-8, 8);
  for (int i = 0; i < 5000; ++i) {
    // Magnitudes between 1e-8 and 1e8 with 1 to 6 significant digits reach both the plain and the
    // exponent form of %g. Every third value is negative.
    const double value = std::pow(10.0, exponent(random)) * (i % 3 == 0 ? -1 : 1);
    const int precision = 1 + i % 6;
    ASSERT_EQ(NumberText::general(value, precision), printfInC(value, precision, "%.*g")) << value;
  }
}

TEST(NumberTextTest, ShortestReadsBackToTheSameDouble) {
  EXPECT_EQ(NumberText::shortest(0.1), "0.1");
  EXPECT_EQ(NumberText::shortest(0.6799999999999999), "0.6799999999999999");
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> any(-1, 1);
  for (int i = 0; i < 2000; ++i) {
    const double value = any(random);
    const std::string text = NumberText::shortest(value);
    // The comparison is exact, without tolerance: one digit too few would read back as a
    // neighbouring double.
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

TEST(NumberTextTest, ShortestPointedNeverUsesAnExponentAndAlwaysHasAFraction) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1.0, "1.0"},
               {-3.0, "-3.0"},
               {0.0, "0.0"},
               {0.5, "0.5"},
               {1700000000.0, "1700000000.0"},
               {1700000000.25, "1700000000.25"},
               {1e21, "1000000000000000000000.0"},
               {0.0001, "0.0001"},
               {1.5e-7, "0.00000015"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText::shortestPointed(c.value), c.text) << c.value;
  }
  std::mt19937_64 random(12);
  std::uniform_real_distribution<double> dates(-1e9, 4e9);
  for (int i = 0; i < 2000; ++i) {
    const double value = dates(random);
    const std::string text = NumberText::shortestPointed(value);
    ASSERT_EQ(NumberText::decimal(text), value) << text;
    // The text may not be padded: it has to be no longer than the same value written with 17
    // decimals.
    ASSERT_LE(text.size(), NumberText::fixed(value, 17).size()) << text;
  }
  // The smallest double has its first digit, 5, in the 324th decimal place: "0." and 323 zeros
  // before it make 326 characters.
  EXPECT_EQ(NumberText::shortestPointed(5e-324).size(), 326u);
}

TEST(NumberTextTest, DecimalAcceptsOnlyPlainDecimals) {
  const struct {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"12", 12},
      {"-.5", -0.5},
      {"5.", 5},
      {"+0.25", 0.25},
      {"00012.50", 12.5},
      {"-0", -0.0},
      {"0." + std::string(400, '0') + "1", 0.0}, // too small to tell from zero
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"+-5", std::nullopt},
      {"5-", std::nullopt},
      {"1e2", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,5", std::nullopt},
      {"1" + std::string(400, '0'), std::nullopt}, // beyond a double
  };
  for (const auto& test : cases) {
    const std::optional<double> value = NumberText::decimal(test.text);
    // Stops at a mismatch, so below this point test.value is known to hold a number whenever value
    // does.
    ASSERT_EQ(value.has_value(), test.value.has_value()) << test.text;
    if (value) {
      EXPECT_EQ(*value, *test.value) << test.text;
      // -0.0 == 0.0 is true, so the sign that "-0" must keep needs a check of its own.
      EXPECT_EQ(std::signbit(*value), std::signbit(*test.value)) << test.text;
    }
  }
}

// File sizes count in thousands, as file browsers show them, and move to the next unit when the
// rounded figure would reach 1000.
TEST(NumberTextTest, FileSizesAreDecimal) {
  // KB are rounded to whole numbers, MB to one decimal and GB to two, without trailing zeros. The
  // unit is chosen after rounding: 999'500 bytes would read 1000 KB and becomes 1 MB, and
  // 999'950'000 would read 1000.0 MB and becomes 1 GB. Zero and negative sizes both give 0.
  const std::pair<std::int64_t, std::string> cases[] = {
      {-5, "0 字节"},
      {0, "0 字节"},
      {999, "999 字节"},
      {1000, "1 KB"},
      {1499, "1 KB"},
      {1500, "2 KB"},
      {1024, "1 KB"},
      {999'499, "999 KB"},
      {999'500, "1 MB"},
      {1'000'000, "1 MB"},
      {3'450'000, "3.5 MB"},
      {12'340'000, "12.3 MB"},
      {999'950'000, "1 GB"},
      {1'250'000'000, "1.25 GB"},
      {2'000'000'000'000, "2 TB"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(NumberText::fileSize(bytes), text) << bytes;
  }
}

// Under a comma-decimal locale (as Qt installs it for a German user) printf and strtod change;
// the number text does not.
TEST(NumberTextTest, IgnoresTheUsersNumericLocale) {
  fixtures::CommaLocale german;
  // Without an active comma locale the expectations below would prove nothing, so the test is
  // skipped with the fixture's reason.
  if (!german.active()) {
    GTEST_SKIP() << german.problem();
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", 25.5);
  ASSERT_EQ(std::string(buffer), "25,5"); // the trap is live
  EXPECT_EQ(NumberText::fixed(25.5, 1), "25.5");
  EXPECT_EQ(NumberText::shortest(0.125), "0.125");
  EXPECT_EQ(NumberText::shortestPointed(0.125), "0.125");
  EXPECT_EQ(NumberText::decimal("25.5"), 25.5);
  EXPECT_EQ(NumberText::decimal("25,5"), std::nullopt);
}

} // namespace
