// Pasting develop settings: the chosen panels of a recipe go into every selected photo.

#include "pelorin/workspace/Adjustment.hpp"
#include "pelorin/workspace/Workspace.hpp"

namespace pelorin {

void Workspace::applyRecipe(const ostrel::Recipe& recipe, const std::set<AdjustmentGroup>& groups) {
  if (cropping_ || !canEditCurrent() || groups.empty() || !recipe.isValid()) {
    return;
  }
  // A develop edit of a photo whose original is missing or changed would be made blind.
  for (const ostrel::Photo& photo : selectedPhotos()) {
    try {
      photo.checkOriginal();
    } catch (const ostrel::OstrelError&) {
      setNotice(
          Notice::make(QStringLiteral("选区中有离线原片"), QStringLiteral("请先重新关联原片。")));
      return;
    }
  }
  std::size_t changed = 0;
  edit(false, true, true, [&](ostrel::Photo& photo) {
    for (const AdjustmentGroup group : groups) {
      pelorin::apply(group, recipe, photo.recipe);
    }
    ++changed;
  });
  if (changed > 0) {
    setStatus(QStringLiteral("已应用到 ") + QString::number(changed) + QStringLiteral(" 张"));
  }
}

} // namespace pelorin
