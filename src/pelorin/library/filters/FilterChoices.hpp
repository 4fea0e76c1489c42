#pragma once

// What the filter panel's menus offer and show, apart from the widgets: the titles and stored
// values of the rating, colour-label, camera and lens choices, and the titles the menu buttons
// show for a stored value. Camera and lens names come from the photos' metadata and are returned
// as they are; whoever shows them shows plain text.

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

// One choice of a filter menu: the title shown and the value stored when it is picked.
template <class T> struct MenuChoice {
  QString title;
  T value;

  bool operator==(const MenuChoice&) const = default;
};

using TextChoice = MenuChoice<std::optional<std::string>>;

// "全部星级": 0, "1 星及以上" … "4 星及以上", "5 星": 5.
std::vector<MenuChoice<int>> ratingChoices();
// "全部色标": none, "无色标": the empty text, then the five labels in label order with their
// stored texts ("红色": "Red", …).
std::vector<TextChoice> colorChoices();

// The choices of a camera or lens menu titled `row` ("相机"): "全部相机": none, "未知": the empty
// text, the stored value itself when it is not in `names` (so a choice that the scope no longer
// holds stays visible), then every name as it is.
std::vector<TextChoice> equipmentChoices(const QString& row, const std::vector<std::string>& names,
                                         const std::optional<std::string>& current);

// The title of the choice that `current` stores among `choices`; empty when none does.
template <class T>
QString chosenTitle(const std::vector<MenuChoice<T>>& choices, const T& current) {
  for (const MenuChoice<T>& choice : choices) {
    if (choice.value == current) {
      return choice.title;
    }
  }
  return {};
}

// A camera or lens menu's tooltip: the stored name when there is one, else the row title.
QString equipmentTip(const QString& row, const std::optional<std::string>& current);

// The capture-date menu's title: "全部日期" for none, "未知" for the empty text, else the stored
// year, month or day key itself.
QString captureDateTitle(const std::optional<std::string>& current);

} // namespace pelorin
