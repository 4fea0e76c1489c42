/*
 * Pins the colour labels: their titles, stored texts and colours, and two different ways of
 * reading a label's text. fromRawValue accepts the stored text and nothing else, while color and
 * carries also recognise other letter cases and the Chinese titles. Text that names no label is
 * painted like an unlabelled photo but does not count as one.
 */
#include "pelorin/kit/PelorinLabel.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QStringList>
#include <gtest/gtest.h>
#include <set>

namespace {

using pelorin::PelorinLabel;
namespace Palette = pelorin::Palette;

TEST(PelorinLabelTest, SixLabelsWithTheirStoredTextsAndTitlesInOrder) {
  QStringList titles;
  std::vector<std::string_view> stored;
  // Both lists are filled in one pass over allCases, so they pin its order as well as the texts.
  for (PelorinLabel::Case label : PelorinLabel::allCases) {
    titles.append(PelorinLabel::title(label));
    stored.push_back(PelorinLabel::rawValue(label));
  }
  EXPECT_EQ(titles, (QStringList{"无色标", "红色", "黄色", "绿色", "蓝色", "紫色"}));
  EXPECT_EQ(stored,
            (std::vector<std::string_view>{"", "Red", "Yellow", "Green", "Blue", "Purple"}));
  // Choosing "无色标" stores the empty text, never a word.
  EXPECT_TRUE(PelorinLabel::rawValue(PelorinLabel::none).empty());
}

TEST(PelorinLabelTest, LookupByStoredTextIsExact) {
  EXPECT_EQ(PelorinLabel::fromRawValue(""), PelorinLabel::none);
  EXPECT_EQ(PelorinLabel::fromRawValue("Purple"), PelorinLabel::purple);
  // Other cases, titles and padded text are refused here, although color accepts "red" and "红色".
  for (std::string_view text : {"red", "RED", "红色", "None", " Red", "Magenta"}) {
    EXPECT_EQ(PelorinLabel::fromRawValue(text), std::nullopt) << text;
  }
}

TEST(PelorinLabelTest, PaintsAnySpellingOfALabelInItsColour) {
  // Recognition stops at padding: " Red" gets the secondary colour, as the empty text and unknown
  // words do.
  const std::vector<std::pair<std::string_view, QColor>> table{
      {"Red", Palette::red()},        {"red", Palette::red()},
      {"RED", Palette::red()},        {"红色", Palette::red()},
      {"Yellow", Palette::yellow()},  {"绿色", Palette::green()},
      {"blue", Palette::blue()},      {"Purple", Palette::purple()},
      {"purple", Palette::purple()},  {"紫色", Palette::purple()},
      {"", Palette::secondary()},     {"Magenta", Palette::secondary()},
      {" Red", Palette::secondary()}, {"None", Palette::secondary()},
  };
  for (const auto& [text, colour] : table) {
    EXPECT_EQ(PelorinLabel::color(text), colour) << text;
  }
  // Six different colours: no two labels look alike.
  std::set<QRgb> colours;
  // A set drops duplicates, so two labels sharing a colour would leave fewer than six entries. The
  // empty label takes part with the secondary colour, which must therefore differ from the other
  // five.
  for (PelorinLabel::Case label : PelorinLabel::allCases) {
    colours.insert(PelorinLabel::color(PelorinLabel::rawValue(label)).rgba());
  }
  EXPECT_EQ(colours.size(), 6u);
}

TEST(PelorinLabelTest, APhotoImportedWithAnotherSpellingAlreadyCarriesTheLabel) {
  EXPECT_TRUE(PelorinLabel::carries("blue", PelorinLabel::blue));
  EXPECT_TRUE(PelorinLabel::carries("蓝色", PelorinLabel::blue));
  EXPECT_TRUE(PelorinLabel::carries("Blue", PelorinLabel::blue));
  EXPECT_FALSE(PelorinLabel::carries("blue", PelorinLabel::red));
  EXPECT_FALSE(PelorinLabel::carries("Bleu", PelorinLabel::blue));
  EXPECT_TRUE(PelorinLabel::carries("", PelorinLabel::none));
  // An unknown word is not the same as no label, even though both are painted in the secondary
  // colour.
  EXPECT_FALSE(PelorinLabel::carries("Magenta", PelorinLabel::none));
}

} // namespace
