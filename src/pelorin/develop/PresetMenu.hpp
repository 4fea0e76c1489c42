#pragma once

// The "预设" menu of the develop inspector: a borderless button whose menu applies a stored
// preset to the selected photos with one choice, opens the picker sheet for a selective paste of
// the copied recipe ("选择性粘贴…", only while a recipe is copied) or for saving the current
// recipe as a preset ("存为预设…"), and deletes presets after a confirmation ("删除预设").
//
// Its inputs come through setters: the current photo's recipe, the copied recipe, the operation
// that applies panels of a recipe to the selection, and the presets store (the standard
// "Presets.json" unless set). `follow(workspace)` wires all of them to a workspace. The host
// disables the button as a whole while the recipe cannot be edited.
//
// The list of presets is read from the store whenever the button is shown and replaced by what
// saving and removing return. Failures of loading and removing show the alert "无法更新预设"
// with the store's message; failures of saving show in red inside the sheet, which stays open.
// Applying reports nothing here: the workspace refuses silently or shows its own notice.
//
// Preset names come from a file the user may edit: menu titles show them as plain text (an "&"
// is no mnemonic, a tab or line break no layout), shortened when very long.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/workspace/PresetStore.hpp"

#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QMenu;

namespace pelorin {

class AdjustmentPicker;
class Confirmation;
class Workspace;

class PresetMenu : public QToolButton {
  Q_OBJECT

public:
  using Apply =
      std::function<void(const ostrel::Recipe& recipe, const std::set<AdjustmentGroup>& groups)>;

  // The open sheet: what it pastes or saves is fixed when its menu item is chosen.
  struct Draft {
    ostrel::Uuid id;
    ostrel::Recipe source;
    bool creating = false;
  };

  // `confirmation` asks the delete question and shows the failure alert; the application's
  // standard one when none is given.
  explicit PresetMenu(QWidget* parent = nullptr,
                      std::shared_ptr<Confirmation> confirmation = nullptr);
  ~PresetMenu() override;

  void setRecipe(const ostrel::Recipe& recipe);
  void setClipboard(const std::optional<ostrel::Recipe>& clipboard);
  void setApply(Apply apply);
  void setStore(PresetStore store);
  // The current photo's recipe, the workspace's clipboard and `Workspace::applyRecipe`, kept up
  // to date while both exist.
  void follow(Workspace& workspace);

  const ostrel::Recipe& recipe() const { return recipe_; }
  const std::optional<ostrel::Recipe>& clipboard() const { return clipboard_; }
  const PresetStore& store() const { return store_; }
  const std::vector<RecipePreset>& presets() const { return presets_; }
  const std::optional<Draft>& draft() const { return draft_; }

  // The drop-down menu and its parts, for the host and for tests.
  QMenu* dropDown() const { return menu_; }
  QAction* selectivePasteAction() const { return paste_; }
  QAction* saveAction() const { return save_; }
  // The actions that apply a preset, in list order.
  QList<QAction*> presetActions() const;
  // The "删除预设" submenu; null while there are no presets.
  QMenu* removeMenu() const { return remove_; }
  // The open sheet, or null.
  AdjustmentPicker* picker() const { return picker_; }

  // Reads the presets again; a failure shows the alert and keeps the list as it was.
  void reload();

Q_SIGNALS:
  void presetsChanged();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void setPresets(std::vector<RecipePreset> presets);
  void rebuild();
  void openDraft(const ostrel::Recipe& source, bool creating);
  void submit(const Draft& draft, const QString& name, const std::set<AdjustmentGroup>& groups);
  void confirmRemoval(const RecipePreset& preset);
  void showFailure(const QString& failure);

  std::shared_ptr<Confirmation> confirmation_;
  ostrel::Recipe recipe_;
  std::optional<ostrel::Recipe> clipboard_;
  Apply apply_;
  PresetStore store_;
  std::vector<RecipePreset> presets_;
  std::optional<Draft> draft_;
  QPointer<AdjustmentPicker> picker_;
  QMenu* menu_;
  QAction* paste_;
  QAction* save_;
  QMenu* remove_ = nullptr;
  QList<QAction*> presetActions_;
};

// A preset name as a menu title: control characters as spaces, "&" doubled so it is no
// mnemonic, shortened in the middle beyond `maximumWidth` pixels of `metrics`.
QString menuTitle(const std::string& name, const QFontMetrics& metrics, int maximumWidth);

} // namespace pelorin
