#pragma once

// The preset menu in a shown window over a presets file in a temporary folder, with the
// confirmation answered by the test and the applied recipes kept.

#include "fixtures/TempDir.hpp"
#include "pelorin/develop/AdjustmentPicker.hpp"
#include "pelorin/develop/PresetMenu.hpp"
#include "pelorin/workspace/CatalogHarness.hpp"
#include "support/WindowInput.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <set>
#include <vector>

namespace develop {

struct Applied {
  ostrel::Recipe recipe;
  std::set<pelorin::AdjustmentGroup> groups;
};

inline ostrel::Recipe edited() {
  ostrel::Recipe recipe;
  recipe.exposure = 0.8;
  recipe.warmth = 0.25;
  recipe.rotation = 2;
  return recipe;
}

// The menu in a shown window, over a presets file in a temporary folder.
struct MenuHarness {
  MenuHarness() {
    auto* row = new QHBoxLayout(&window);
    menu = new pelorin::PresetMenu(&window, answers);
    menu->setStore(pelorin::PresetStore(dir / "Presets.json"));
    menu->setRecipe(edited());
    menu->setApply(
        [this](const ostrel::Recipe& recipe, const std::set<pelorin::AdjustmentGroup>& groups) {
          applied.push_back({recipe, groups});
        });
    row->addWidget(menu);
  }

  // Shows the window; the menu reads the file once the show has finished.
  void open() {
    EXPECT_TRUE(window.open());
    QCoreApplication::processEvents();
  }

  // The open sheet, active, so that keys reach it.
  pelorin::AdjustmentPicker* sheet() const {
    pelorin::AdjustmentPicker* picker = menu->picker();
    if (picker == nullptr) {
      ADD_FAILURE() << "no sheet";
      return nullptr;
    }
    EXPECT_TRUE(QTest::qWaitForWindowActive(picker));
    return picker;
  }

  // Lets the closed sheet go.
  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  QAction* preset(const QString& name) const {
    for (QAction* action : menu->presetActions()) {
      if (action->text() == name) {
        return action;
      }
    }
    return nullptr;
  }

  QAction* removal(const QString& name) const {
    if (menu->removeMenu() == nullptr) {
      return nullptr;
    }
    for (QAction* action : menu->removeMenu()->actions()) {
      if (action->text() == name) {
        return action;
      }
    }
    return nullptr;
  }

  fixtures::TempDir dir;
  std::shared_ptr<harness::AnsweringConfirmation> answers =
      std::make_shared<harness::AnsweringConfirmation>();
  support::TestWindow window{{420, 200}};
  pelorin::PresetMenu* menu = nullptr;
  std::vector<Applied> applied;
};

} // namespace develop
