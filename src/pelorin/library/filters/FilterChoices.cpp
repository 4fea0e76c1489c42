/*
 * Builds lists of menu titles paired with the values the selection stores. A caller can fill a
 * menu from such a list, or pass it to chosenTitle() to turn a stored value back into its title.
 * For the date, camera and lens, no value means unfiltered while the empty text means unknown, so
 * the two must stay distinct.
 */
#include "pelorin/library/filters/FilterChoices.hpp"

#include "pelorin/kit/PelorinLabel.hpp"

#include <algorithm>

namespace pelorin {

namespace {

QString fromText(const std::string& text) {
  return QString::fromStdString(text);
}

} // namespace

std::vector<MenuChoice<int>> ratingChoices() {
  std::vector<MenuChoice<int>> choices{{QStringLiteral("全部星级"), 0}};
  for (int stars = 1; stars <= 4; ++stars) {
    choices.push_back({QString::number(stars) + QStringLiteral(" 星及以上"), stars});
  }
  choices.push_back({QStringLiteral("5 星"), 5});
  return choices;
}

std::vector<TextChoice> colorChoices() {
  std::vector<TextChoice> choices{{QStringLiteral("全部色标"), std::nullopt}};
  for (const PelorinLabel::Case label : PelorinLabel::allCases) {
    choices.push_back({PelorinLabel::title(label), std::string(PelorinLabel::rawValue(label))});
  }
  return choices;
}

std::vector<TextChoice> equipmentChoices(const QString& row, const std::vector<std::string>& names,
                                         const std::optional<std::string>& current) {
  std::vector<TextChoice> choices{{QStringLiteral("全部") + row, std::nullopt},
                                  {QStringLiteral("未知"), std::string()}};
  // With names A and B and C stored, the list runs all, unknown, C, A, B. With B stored nothing is
  // added here, so B is not listed twice.
  if (current && !current->empty() &&
      std::find(names.begin(), names.end(), *current) == names.end()) {
    choices.push_back({fromText(*current), *current});
  }
  for (const std::string& name : names) {
    choices.push_back({fromText(name), name});
  }
  return choices;
}

QString equipmentTip(const QString& row, const std::optional<std::string>& current) {
  return current && !current->empty() ? fromText(*current) : row;
}

QString captureDateTitle(const std::optional<std::string>& current) {
  if (!current) {
    return QStringLiteral("全部日期");
  }
  return current->empty() ? QStringLiteral("未知") : fromText(*current);
}

} // namespace pelorin
