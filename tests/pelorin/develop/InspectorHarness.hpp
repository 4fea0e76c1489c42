#pragma once

// The develop screen with its inspector, as the inspector's tests and pictures see it.

#include "pelorin/develop/AdjustmentField.hpp"
#include "pelorin/develop/AdjustmentRow.hpp"
#include "pelorin/develop/DevelopHarness.hpp"
#include "pelorin/develop/DevelopInspector.hpp"
#include "pelorin/develop/InspectorCropTool.hpp"
#include "pelorin/develop/InspectorDisclosure.hpp"

#include <set>

namespace develop {

using Groups = std::set<pelorin::AdjustmentGroup>;

inline std::vector<ostrel::Photo> threeJpegs(const std::filesystem::path& folder) {
  return {rampJpeg(folder, 1), rampJpeg(folder, 2), rampJpeg(folder, 3)};
}

// The develop screen of three photos at `height` points, its first photo's preview on screen.
struct Screen {
  explicit Screen(int height = 1000) : d(threeJpegs, {1376, height}) {
    EXPECT_TRUE(d.open());
    EXPECT_TRUE(d.rendered());
    harness::deliver();
    Harness::settle();
  }

  pelorin::DevelopInspector& inspector() const { return *d.view->inspector(); }
  pelorin::InspectorSection& section(pelorin::AdjustmentGroup group) const {
    return *inspector().section(group);
  }
  Groups expanded() const {
    Groups made;
    for (const pelorin::AdjustmentGroup group : pelorin::allAdjustmentGroups) {
      if (group != pelorin::AdjustmentGroup::crop && section(group).isExpanded()) {
        made.insert(group);
      }
    }
    return made;
  }
  // Opens the crop and waits until its session knows the picture size (read off the GUI
  // thread), as it does by the time a user can act on the crop.
  void openCrop() {
    inspector().cropTool()->button()->click();
    const std::shared_ptr<pelorin::CropSession> session = d.w().cropping();
    ASSERT_TRUE(session);
    Harness::settle();
    ASSERT_TRUE(waitUntil([&] { return session->inputSize().has_value(); }));
  }
  // Types into a row's value field as a user does: a click, then the keys.
  void typeInto(pelorin::Adjustment parameter, const QString& text) const {
    pelorin::AdjustmentField* field = inspector().row(parameter)->field();
    support::click(field, field->rect().center());
    support::type(field, text);
  }
  void change(const std::function<void(ostrel::Recipe&)>& edit) {
    d.step(edit);
    Harness::settle();
  }

  Harness d;
};

} // namespace develop
