#pragma once

// The compare sheet's scene: photos of one colour each over real JPEG originals, chosen for the
// sheet as the grid chooses them, and a wait for a pane's picture.

#include "ToolHarness.hpp"
#include "pelorin/tools/CompareImage.hpp"

namespace toolharness {

inline const QColor colours[] = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(50, 80, 230),
                                 QColor(230, 200, 40)};

struct CompareHarness : toolharness::Harness {
  // "C1.jpg" … "Cn.jpg", each of one colour; photos with a rating of 0 are hidden by a filter
  // that asks for one star (`ratings`).
  explicit CompareHarness(int count, std::vector<int> ratings = {}) {
    const auto card = folder("Card");
    for (int index = 0; index < count; ++index) {
      const QColor& colour = colours[index];
      const QString name = QStringLiteral("C%1.jpg").arg(index + 1);
      add(card / name.toStdString(),
          fixtures::solid(120, 80, static_cast<std::uint8_t>(colour.red()),
                          static_cast<std::uint8_t>(colour.green()),
                          static_cast<std::uint8_t>(colour.blue())));
      photos.back().rating = index < static_cast<int>(ratings.size()) ? ratings[index] : 0;
    }
    start();
  }

  std::vector<ostrel::Photo> chosen(const std::vector<std::string>& names) {
    select(names);
    workspace->setAction(pelorin::LibraryAction::compare);
    return workspace->selectedPhotos();
  }
};

inline void rendered(pelorin::CompareImage* pane) {
  until([pane] { return !pane->bitmap().isNull() || pane->failed(); });
}

} // namespace toolharness
