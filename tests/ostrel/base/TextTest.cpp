#include "ostrel/base/Text.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Text = ostrel::Text;

int sign(std::weak_ordering order) {
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::vector<std::string> sortedByCompare(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return Text::compare(a, b) < 0;
  });
  return names;
}

std::vector<std::string> sortedByKeys(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const auto& name : names) {
    keyed.emplace_back(Text::sortKey(name), name);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (const auto& [key, name] : keyed) {
    out.push_back(name);
  }
  return out;
}

TEST(TextTest, ValidatesUtf8) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {std::string("a\0b", 3), true},
      {"é中文😀", true},
      {"\xC3", false},             // truncated two-byte sequence
      {"\xC0\xAF", false},         // overlong "/"
      {"\xED\xA0\x80", false},     // surrogate
      {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
      {"abc\xFF", false},
      {"\x80", false}, // lone continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text::isValidUtf8(c.text), c.valid) << c.text;
  }
}

// The one rule for characters that must not appear in names and paths from outside: they are
// invisible or make a name read differently from what it is.
TEST(TextTest, FindsControlAndFormatCharacters) {
  const struct {
    std::string text;
    bool found;
  } cases[] = {
      {"", false},
      {"IMG_0001.jpg", false},
      {"é中文😀 /:*?\\", false},
      {std::string("a\0b", 3), true},
      {"a\tb", true},
      {"a\x7F", true},
      {"a\u0085b", true},       // NEXT LINE, a C1 control
      {"a\u00ADb", true},       // soft hyphen
      {"a\u200Bb", true},       // zero width space
      {"a\u202Egpj.exe", true}, // right-to-left override
      {"a\uFEFFb", true},       // zero width no-break space
      {"caf\xE9", false},       // ill-formed bytes are not characters of either kind
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text::hasControlOrFormatCharacter(c.text), c.found) << c.text;
  }
}

TEST(TextTest, CanonicalEquivalence) {
  const std::string composed = "caf\u00E9";
  const std::string decomposed = "cafe\u0301";
  EXPECT_EQ(Text::nfc(decomposed), composed);
  EXPECT_EQ(Text::nfc(composed), composed);
  EXPECT_EQ(Text::nfc("\u212B"), "\u00C5"); // the angstrom sign is a letter A with ring
  EXPECT_TRUE(Text::equivalent(composed, decomposed));
  EXPECT_FALSE(Text::equivalent("cafe", composed));
  EXPECT_EQ(Text::canonicalCompare(composed, decomposed), std::weak_ordering::equivalent);

  // Plain text order is code-point order: upper case before lower case, time texts in time order.
  EXPECT_TRUE(Text::canonicalCompare("Zebra", "apple") < 0);
  EXPECT_TRUE(Text::canonicalCompare("2023-01-02 10:00:00", "2023-01-10 09:00:00") < 0);
  EXPECT_TRUE(Text::canonicalCompare("cafe\u0301", "cafz") > 0); // U+00E9 comes after "z"
}

TEST(TextTest, IllFormedTextKeepsItsBytesWhereItIsOnlyCutOrNormalized) {
  const std::string bad = "A\xFF"
                          "B";
  EXPECT_EQ(Text::nfc(bad), bad);
  EXPECT_TRUE(Text::equivalent(bad, bad));
  EXPECT_FALSE(Text::equivalent(bad, "A\xFE"
                                     "B"));
  EXPECT_EQ(Text::trimmed(" \xFF\t"), "\xFF");
  EXPECT_EQ(Text::characterCount(bad), 3u);
  EXPECT_EQ(Text::prefix("\xFF\xFE"
                         "abc",
                         2),
            "\xFF\xFE");
  EXPECT_EQ(Text::lowercased(bad), "a\uFFFDb");
  EXPECT_EQ(Text::searchKey(bad), "a\uFFFDb");
  EXPECT_EQ(Text::wellFormed(bad), "A\uFFFDB");
  EXPECT_EQ(Text::wellFormed("Caf\u00E9"), "Caf\u00E9");
}

TEST(TextTest, CountsAndCutsUserPerceivedCharacters) {
  const struct {
    std::string text;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\r\nb", 3},
      {"e\u0301", 1},                                                    // e + combining acute
      {"a\u0308\u0301b", 2},                                             // two marks on one letter
      {"\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1}, // family, joined by ZWJ
      {"\U0001F1E8\U0001F1F3\U0001F1EF\U0001F1F5", 2},                   // two flags
      {"\U0001F44D\U0001F3FD", 1},                                       // thumbs up with skin tone
      {"\u4E2D\u6587", 2},
      {"\u1100\u1161\u11A8", 1}, // a Hangul syllable from conjoining jamo
      {"\u2764\uFE0F", 1},       // heart with emoji presentation selector
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text::characterCount(c.text), c.count) << c.text;
    EXPECT_EQ(Text::prefix(c.text, c.count), c.text);
    for (std::size_t n = 0; n <= c.count + 1; ++n) {
      const std::string cut = Text::prefix(c.text, n);
      EXPECT_EQ(c.text.compare(0, cut.size(), cut), 0) << c.text << " cut " << n;
      EXPECT_EQ(Text::characterCount(cut), std::min(n, c.count)) << c.text << " cut " << n;
    }
  }
  EXPECT_EQ(Text::prefix("e\u0301x", 1), "e\u0301");
  EXPECT_EQ(Text::prefix("\U0001F1E8\U0001F1F3\U0001F1EF\U0001F1F5", 1), "\U0001F1E8\U0001F1F3");
  EXPECT_EQ(Text::prefix("a\r\nb", 2), "a\r\n");
}

TEST(TextTest, TrimsUnicodeWhiteSpaceAndLineBreaks) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  a b  ", "a b"},
      {"\n\t x \r\n", "x"},
      {"\u00A0\u540D\u5B57\u3000", "\u540D\u5B57"}, // NBSP and the ideographic space
      {"\u2028a\u2029\u0085", "a"},                 // line and paragraph separators, NEL
      {"\u200Bx", "\u200Bx"},                       // a zero-width space is not white space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text::trimmed(c.text), c.expected) << c.text;
  }
}

TEST(TextTest, CaseMappingIsLanguageNeutral) {
  EXPECT_EQ(Text::lowercased("IMG_0001.JPG"), "img_0001.jpg");
  EXPECT_EQ(Text::lowercased("\u00C9COLE"), "\u00E9cole");
  EXPECT_EQ(Text::lowercased("\u03A3\u0391\u03A3"), "\u03C3\u03B1\u03C2"); // final sigma
  EXPECT_EQ(Text::lowercased("\u0130"), "i\u0307"); // dotted capital I, no Turkish rules
  EXPECT_EQ(Text::uppercased("stra\u00DFe"), "STRASSE");
  EXPECT_EQ(Text::lowercased("\u7EA2\u8272"), "\u7EA2\u8272");
}

TEST(TextTest, CaselessMatchFoldsCaseAndCanonicalFormsButNotAccentsOrWidth) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Warm Film", "warm film", true},
      {"Warm Film", "Warm  Film", false},
      {"Stra\u00DFe", "STRASSE", true},                   // full folding
      {"\u00C9t\u00E9", "E\u0301T\u00C9", true},          // decomposed and upper-case
      {"caf\u00E9", "cafe", false},                       // accents count
      {"\uFF21", "a", false},                             // full-width A is another letter
      {"\u03A3\u03B1\u03C2", "\u03C3\u03B1\u03C3", true}, // final sigma
      {"\u6696\u8272", "\u6696\u8272", true},
      {"\u6696\u8272", "\u51B7\u8272", false},
      {"a\xFF", "A\xFF", false}, // ill-formed: only the same bytes
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text::equalIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(Text::equalIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

// ASCII names (extensions, SQL identifiers) change only in A to Z; other bytes, ill-formed ones
// included, stay where they were.
TEST(TextTest, AsciiLowerCasingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(Text::asciiLowercased("IMG_0001.JPG"), "img_0001.jpg");
  EXPECT_EQ(Text::asciiLowercased("\u00C9COLE\xFF@[`{"), "\u00C9cole\xFF@[`{");
  EXPECT_EQ(Text::asciiLowercased("\u212A"), "\u212A"); // the Kelvin sign is not a K here
  EXPECT_TRUE(Text::isAscii(""));
  EXPECT_TRUE(Text::isAscii("Adobe_images\x7F"));
  EXPECT_FALSE(Text::isAscii("caf\u00E9"));
  EXPECT_FALSE(Text::isAscii("\x80"));
}

TEST(TextTest, WidthFoldingMapsOnlyWideAndNarrowForms) {
  const struct {
    std::string text;
    std::string folded;
  } cases[] = {
      {"\uFF11\uFF12\uFF0C\uFF15\uFF05", "12,5%"}, // full-width digits, comma, percent
      {"\uFF0B\uFF0D\uFF0E\uFF45\uFF36", "+-.eV"}, // signs, point, letters
      {"\u3000\uFFE3", " \u00AF"},                 // ideographic space, macron
      {"\uFF76", "\u30AB"},                        // half-width katakana
      {"\u2212\u00BD\u00B2\u00B0 \u7EA2", "\u2212\u00BD\u00B2\u00B0 \u7EA2"}, // kept
      {"plain ascii", "plain ascii"},
      {"a\xFF", "a\uFFFD"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Text::widthFolded(test.text), test.folded) << test.text;
  }
}

class TextCollationTest : public ::testing::Test {
protected:
  void SetUp() override { Text::setCollationLocale(""); }
  void TearDown() override { Text::setCollationLocale(""); }
};

TEST_F(TextCollationTest, OrdersNamesLikeAFileBrowser) {
  const std::vector<std::string> expected = {
      "IMG_2.jpg", "img_3.jpg", "IMG_10.jpg", "IMG_100.jpg", "\uFF29\uFF2D\uFF27_101.jpg",
  };
  std::vector<std::string> shuffled = {expected[3], expected[4], expected[1], expected[2],
                                       expected[0]};
  EXPECT_EQ(sortedByCompare(shuffled), expected);
  EXPECT_EQ(sortedByKeys(shuffled), expected);

  EXPECT_TRUE(Text::compare("b", "C") < 0);
  EXPECT_TRUE(Text::compare("caf\u00E91", "cafe2") < 0); // accents count only after letters
  EXPECT_TRUE(Text::compare("folder 9", "Folder 10") < 0);
  // Only canonically equivalent names compare equal; others get a fixed order.
  EXPECT_EQ(Text::compare("caf\u00E9", "cafe\u0301"), std::weak_ordering::equivalent);
  EXPECT_NE(Text::compare("a", "A"), std::weak_ordering::equivalent);
  EXPECT_NE(Text::compare("a02", "a2"), std::weak_ordering::equivalent);
  EXPECT_NE(Text::compare("cafe", "caf\u00E9"), std::weak_ordering::equivalent);
}

TEST_F(TextCollationTest, ChineseFollowsTheLocaleCollation) {
  const std::string beijing = "\u5317\u4EAC";  // běi jīng
  const std::string zhongguo = "\u4E2D\u56FD"; // zhōng guó
  const std::string ali = "\u963F\u91CC";      // ā lǐ
  const std::vector<std::string> names = {zhongguo, beijing, ali};

  Text::setCollationLocale("zh");
  EXPECT_EQ(sortedByCompare(names), (std::vector<std::string>{ali, beijing, zhongguo}));
  EXPECT_EQ(sortedByKeys(names), (std::vector<std::string>{ali, beijing, zhongguo}));
  EXPECT_TRUE(Text::compare("\u7167\u72472", "\u7167\u724710") < 0);

  Text::setCollationLocale("");
  EXPECT_EQ(sortedByCompare(names), (std::vector<std::string>{zhongguo, beijing, ali}));
}

TEST_F(TextCollationTest, ThePosixLocaleSortsWithoutRegardToCase) {
  // ICU's own POSIX collation is ASCII order, which would put every capital first.
  Text::setCollationLocale("en_US_POSIX");
  EXPECT_TRUE(Text::compare("b", "C") < 0);
}

TEST_F(TextCollationTest, SortKeysAgreeWithCompare) {
  const std::vector<std::string> names = {
      "",           "a",         "A",          "\uFF41",        "a2",        "a02",
      "a10",        "caf\u00E9", "cafe\u0301", "cafe",          "CAFE",      "\u5317\u4EAC",
      "\U0001F600", "a\xFF",     "a\xFE",      "a\xEF\xBF\xBD", "IMG_2.jpg", "img_2.JPG",
      "IMG 2.jpg",  "z",
  };
  for (const auto& a : names) {
    for (const auto& b : names) {
      EXPECT_EQ(sign(Text::compare(a, b)), sign(Text::sortKey(a) <=> Text::sortKey(b)))
          << '"' << a << "\" vs \"" << b << '"';
      EXPECT_EQ(sign(Text::compare(a, b)), -sign(Text::compare(b, a)));
    }
  }
}

TEST_F(TextCollationTest, ThreadsCompareAtTheSameTime) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back((i % 2 ? "IMG_" : "img_") + std::to_string((i * 7919) % 1000) + ".jpg");
  }
  const std::vector<std::string> expected = sortedByCompare(names);
  std::vector<std::vector<std::string>> results(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back(
        [&, t] { results[t] = t % 2 ? sortedByKeys(names) : sortedByCompare(names); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (const auto& result : results) {
    EXPECT_EQ(result, expected);
  }
}

TEST(TextTest, ContainsIgnoresCaseAccentsAndWidth) {
  const struct {
    std::string haystack;
    std::string needle;
    bool found;
  } cases[] = {
      {"Caf\u00E9", "cafe", true},
      {"cafe", "CAF\u00C9", true},
      {"\u00C9COLE", "ecol", true},
      {"cafe\u0301 noir", "caf\u00E9 n", true},
      {"na\u00EFve", "naive", true},
      {"Stra\u00DFe", "STRASSE", true},
      {"\uFF29\uFF2D\uFF27_0001", "img", true}, // full-width letters
      {"\uFB01le", "file", true},               // the fi ligature
      {"/Volumes/Card/DCIM/IMG_0001.JPG", "img_0001", true},
      {"\u5317\u4EAC\u6545\u5BAB", "\u6545\u5BAB", true},
      {"\u5317\u4EAC\u6545\u5BAB", "\u4E0A\u6D77", false},
      {"\u5317\u4EAC\uFF29\uFF2D\uFF27", "img", true},
      {"\u7167\u7247 Caf\u00E9", "\u7247 cafe", true},
      {"\uAC01", "\uAC00", false}, // Hangul syllables stay whole
      {"abc", "abd", false},
      {"abc", "", true},
      {"", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text::contains(c.haystack, c.needle), c.found)
        << '"' << c.haystack << "\" contains \"" << c.needle << '"';
    EXPECT_EQ(Text::containsKey(Text::searchKey(c.haystack), Text::searchKey(c.needle)), c.found);
  }
}

} // namespace
