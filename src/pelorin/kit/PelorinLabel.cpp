/*
 * Translates labels to and from their stored text and picks their titles and colours. rawValue()
 * is the one table of stored spellings: fromRawValue() searches it backwards, and color() and
 * carries() compare normalised text against it. Its spellings must therefore match the
 * normaliser's output.
 */
#include "pelorin/kit/PelorinLabel.hpp"

#include "ostrel/browse/Selection.hpp"
#include "pelorin/kit/Palette.hpp"

namespace pelorin {

std::string_view PelorinLabel::rawValue(Case label) {
  switch (label) {
  case none:
    return "";
  case red:
    return "Red";
  case yellow:
    return "Yellow";
  case green:
    return "Green";
  case blue:
    return "Blue";
  case purple:
    return "Purple";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "";
}

// Empty text matches none's raw value, so it yields none rather than nullopt.
std::optional<PelorinLabel::Case> PelorinLabel::fromRawValue(std::string_view text) {
  for (Case label : allCases) {
    if (rawValue(label) == text) {
      return label;
    }
  }
  return std::nullopt;
}

QString PelorinLabel::title(Case label) {
  switch (label) {
  case none:
    return QStringLiteral("无色标");
  case red:
    return QStringLiteral("红色");
  case yellow:
    return QStringLiteral("黄色");
  case green:
    return QStringLiteral("绿色");
  case blue:
    return QStringLiteral("蓝色");
  case purple:
    return QStringLiteral("紫色");
  }
  return {};
}

QColor PelorinLabel::color(std::string_view text) {
  // An unknown word finds no case and falls back to none, hence the secondary colour.
  switch (fromRawValue(ostrel::normalizedColorLabel(text)).value_or(none)) {
  case none:
    return Palette::secondary();
  case red:
    return Palette::red();
  case yellow:
    return Palette::yellow();
  case green:
    return Palette::green();
  case blue:
    return Palette::blue();
  case purple:
    return Palette::purple();
  }
  return Palette::secondary();
}

bool PelorinLabel::carries(std::string_view text, Case label) {
  return ostrel::normalizedColorLabel(text) == rawValue(label);
}

} // namespace pelorin
