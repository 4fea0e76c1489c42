/*
 * Builds the preset menu from the list its store returns and turns each choice into a call of
 * apply_ or a store operation. Loading, saving and removing all end in setPresets(), which swaps
 * the list, rebuilds the items and then announces the change. Paste and save first open a sheet on
 * a copy of a recipe, and its answer comes back through submit(). The callbacks given to the sheet
 * and to apply_ hold QPointers, because the menu or the workspace may be gone when they run.
 */
#include "pelorin/develop/PresetMenu.hpp"

#include "pelorin/develop/AdjustmentPicker.hpp"
#include "pelorin/kit/Confirmation.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QMenu>
#include <QShowEvent>
#include <exception>

namespace pelorin {

namespace {

// Preset names longer than this are shortened in the menu (the whole name is in the file).
constexpr int longestTitle = 320;

QString describe(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

} // namespace

// Shortening comes before the doubling of "&", so the width is measured on what is really seen and
// the cut cannot split a pair. "R&D" becomes "R&&D", which the menu draws as "R&D" again.
QString menuTitle(const std::string& name, const QFontMetrics& metrics, int maximumWidth) {
  QString text = QString::fromStdString(name);
  for (QChar& character : text) {
    if (character.category() == QChar::Other_Control) {
      character = QLatin1Char(' ');
    }
  }
  text = metrics.elidedText(text, Qt::ElideMiddle, maximumWidth);
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return text;
}

PresetMenu::PresetMenu(QWidget* parent, std::shared_ptr<Confirmation> confirmation)
    : QToolButton(parent),
      confirmation_(confirmation ? std::move(confirmation) : Confirmation::standard()),
      store_(PresetStore::standard()) {
  setText(QStringLiteral("预设"));
  setAccessibleName(QStringLiteral("预设"));
  setFont(SheetControls::bodyFont());
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIcon(Icons::icon("chevron.down", Palette::secondary()));
  setIconSize(QSize(9, 9));
  // The chevron follows the title.
  setLayoutDirection(Qt::RightToLeft);
  setPopupMode(QToolButton::InstantPopup);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setStyleSheet(
      QStringLiteral("QToolButton { border: none; padding: 2px 4px; background: transparent; }"
                     "QToolButton::menu-indicator { image: none; width: 0; }"));
  SheetControls::setTextColor(this, Palette::primary());
  HoverHighlight::attach(this, 2);

  menu_ = new QMenu(this);
  menu_->setLayoutDirection(Qt::LeftToRight);
  // paste_ and save_ belong to the button and not to the menu, so rebuild() can take them out and
  // put the same two actions back each time.
  paste_ = new QAction(QStringLiteral("选择性粘贴…"), this);
  connect(paste_, &QAction::triggered, this, [this] {
    if (clipboard_) {
      openDraft(*clipboard_, false);
    }
  });
  save_ = new QAction(QStringLiteral("存为预设…"), this);
  connect(save_, &QAction::triggered, this, [this] { openDraft(recipe_, true); });
  setMenu(menu_);
  rebuild();
}

PresetMenu::~PresetMenu() {
  // The sheet belongs to the window and would call back into this menu.
  delete picker_.data();
}

void PresetMenu::setRecipe(const ostrel::Recipe& recipe) {
  recipe_ = recipe;
}

void PresetMenu::setClipboard(const std::optional<ostrel::Recipe>& clipboard) {
  clipboard_ = clipboard;
  paste_->setEnabled(clipboard_.has_value());
}

void PresetMenu::setApply(Apply apply) {
  apply_ = std::move(apply);
}

void PresetMenu::setStore(PresetStore store) {
  store_ = std::move(store);
}

// The connections end with either object, but the function stored in apply_ does not, hence its
// own check of the pointer. The closing update() fills in the present state without waiting for a
// first signal. With no current photo the recipe falls back to a default one.
void PresetMenu::follow(Workspace& workspace) {
  const QPointer<Workspace> followed(&workspace);
  const auto update = [this, followed] {
    if (!followed) {
      return;
    }
    const ostrel::Photo* photo = followed->current();
    setRecipe(photo != nullptr ? photo->recipe : ostrel::Recipe());
    setClipboard(followed->clipboard());
  };
  connect(&workspace, &Workspace::photosChanged, this, update);
  connect(&workspace, &Workspace::selectionChanged, this, update);
  connect(&workspace, &Workspace::clipboardChanged, this, update);
  setApply([followed](const ostrel::Recipe& recipe, const std::set<AdjustmentGroup>& groups) {
    if (followed) {
      followed->applyRecipe(recipe, groups);
    }
  });
  update();
}

QList<QAction*> PresetMenu::presetActions() const {
  return presetActions_;
}

void PresetMenu::showEvent(QShowEvent* event) {
  QToolButton::showEvent(event);
  // A spontaneous show comes from the window system, as when a minimised window is restored; the
  // store is not read again for it.
  if (event->spontaneous()) {
    return;
  }
  // After the show has finished: a failure alert must not open inside the show.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The button may have been hidden again before the queued call runs.
        if (isVisible()) {
          reload();
        }
      },
      Qt::QueuedConnection);
}

// When load() throws, setPresets() is not entered: the list and the menu stay as they were and no
// signal goes out.
void PresetMenu::reload() {
  try {
    setPresets(store_.load());
  } catch (const std::exception& error) {
    showFailure(describe(error));
  }
}

// The signal comes last, so a listener already finds the new presets() and presetActions().
void PresetMenu::setPresets(std::vector<RecipePreset> presets) {
  presets_ = std::move(presets);
  rebuild();
  Q_EMIT presetsChanged();
}

void PresetMenu::rebuild() {
  // The items go later: a removal rebuilds the menu from inside the triggered signal of one.
  for (QAction* action : menu_->actions()) {
    menu_->removeAction(action);
    // Presets' actions and separators are discarded here, while the two permanent actions are
    // kept. The submenu's own action is left out because it goes together with remove_ below.
    if (action != paste_ && action != save_ && (!remove_ || action != remove_->menuAction())) {
      action->deleteLater();
    }
  }
  if (remove_) {
    remove_->deleteLater();
    remove_ = nullptr;
  }
  presetActions_.clear();

  menu_->addAction(paste_);
  menu_->addAction(save_);
  paste_->setEnabled(clipboard_.has_value());
  if (presets_.empty()) {
    return;
  }
  const QFontMetrics metrics(menu_->font());
  menu_->addSeparator();
  for (const RecipePreset& preset : presets_) {
    auto* action = new QAction(menuTitle(preset.name, metrics, longestTitle), menu_);
    // The recipe and groups are copied into the lambda, since presets_ may be replaced while this
    // action still waits for its deletion.
    connect(action, &QAction::triggered, this,
            [this, recipe = preset.recipe, groups = preset.groups] {
              if (apply_) {
                apply_(recipe, groups);
              }
            });
    menu_->addAction(action);
    presetActions_.append(action);
  }
  menu_->addSeparator();
  remove_ = new QMenu(QStringLiteral("删除预设"), menu_);
  for (const RecipePreset& preset : presets_) {
    QAction* action = remove_->addAction(menuTitle(preset.name, metrics, longestTitle));
    connect(action, &QAction::triggered, this, [this, preset] { confirmRemoval(preset); });
  }
  menu_->addMenu(remove_);
}

void PresetMenu::openDraft(const ostrel::Recipe& source, bool creating) {
  // Every opening is a fresh sheet with fresh state.
  delete picker_.data();
  const Draft draft{ostrel::Uuid::random(), source, creating};
  draft_ = draft;
  const QPointer<PresetMenu> self(this);
  auto* picker = new AdjustmentPicker(
      creating,
      [self, draft](const QString& name, const std::set<AdjustmentGroup>& groups) {
        if (self) {
          self->submit(draft, name, groups);
        }
      },
      window());
  picker->setWindowModality(Qt::WindowModal);
  // The finished handler below deletes the sheet, so closing it must not do so as well.
  picker->setAttribute(Qt::WA_DeleteOnClose, false);
  connect(picker, &QDialog::finished, this, [this, picker, id = draft.id] {
    // The id ties the handler to its own sheet: the end of an earlier one cannot clear the draft
    // of a sheet opened since.
    if (draft_ && draft_->id == id) {
      draft_.reset();
    }
    picker->deleteLater();
  });
  picker_ = picker;
  picker->open();
}

// Works from the draft that the sheet's callback carries and not from draft_, which is cleared
// when the sheet finishes. Unlike reload() and confirmRemoval(), it lets an exception from the
// store pass on to its caller, which is how the sheet learns of a refusal. A paste ignores the
// name.
void PresetMenu::submit(const Draft& draft, const QString& name,
                        const std::set<AdjustmentGroup>& groups) {
  if (draft.creating) {
    // A refusal goes back to the sheet, which stays open with the list as it was.
    setPresets(store_.save(name.toStdString(), draft.source, groups));
    return;
  }
  if (apply_) {
    apply_(draft.source, groups);
  }
}

void PresetMenu::confirmRemoval(const RecipePreset& preset) {
  ConfirmationRequest request;
  request.message =
      QStringLiteral("删除“") + QString::fromStdString(preset.name) + QStringLiteral("”？");
  request.buttons = {{QStringLiteral("取消"), ConfirmationButton::Role::cancel},
                     {QStringLiteral("删除"), ConfirmationButton::Role::destructive}};
  // Return keeps the preset: deleting takes a deliberate choice.
  request.defaultButton = 0;
  const QPointer<PresetMenu> self(this);
  const std::optional<std::size_t> answer = confirmation_->ask(request);
  // Buttons count from 0, so 1 is "删除"; both 0 and an empty answer end here and keep the preset.
  // The pointer is tested before any member is used, as the menu may be destroyed while the
  // question is open.
  if (!self || answer != 1) {
    return;
  }
  try {
    setPresets(store_.remove(preset.id));
  } catch (const std::exception& error) {
    showFailure(describe(error));
  }
}

void PresetMenu::showFailure(const QString& failure) {
  ConfirmationRequest request;
  request.message = QStringLiteral("无法更新预设");
  request.details = failure;
  request.buttons = {{QStringLiteral("好"), ConfirmationButton::Role::plain}};
  confirmation_->ask(request);
}

} // namespace pelorin
