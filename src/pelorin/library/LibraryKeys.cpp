/*
 * Turns key events from the whole application into library commands. While the content widget is
 * shown, eventFilter passes widget-level key events to filterKey, which gathers a KeySituation
 * from Qt's window and focus state, the view hooks and the workspace, and lets decideKey rule on
 * it. A consumed press goes on to perform, which acts on the workspace or edits a copy of its
 * selection and writes that back. Focus events seen by the same filter keep chosenFocus_ current,
 * and that decides whether a focused control keeps its keys.
 */
#include "pelorin/library/LibraryKeys.hpp"

#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
#include <unordered_map>

namespace pelorin {

namespace {

// A null handle counts as not running, so a task that was never started needs no separate test by
// the caller.
bool running(const std::shared_ptr<TaskHandle>& task) {
  return task && !task->isFinished();
}

// The top-level widget a key event is for, whether it was sent to a widget or to its window.
const QWidget* windowOf(const QObject* receiver) {
  // The cast below is unchecked, so isWidgetType has to pass first. Any other receiver, null
  // included, gives null, which situation() never takes for the content's window.
  if (receiver == nullptr || !receiver->isWidgetType()) {
    return nullptr;
  }
  return static_cast<const QWidget*>(receiver)->window();
}

// Whether a focus change was the user's (or the program's) choice of that widget, rather than
// the window handing the focus to its first control on activation or back after a popup.
bool chosen(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace

PelorinLabel::Case labelToWrite(std::string_view currentColor, PelorinLabel::Case key) {
  return PelorinLabel::carries(currentColor, key) ? PelorinLabel::none : key;
}

LibraryKeys::LibraryKeys(Workspace& workspace, QWidget* content, LibraryKeyView view,
                         QObject* parent)
    : QObject(parent), workspace_(workspace), content_(content), view_(std::move(view)) {
  if (content_ != nullptr) {
    content_->installEventFilter(this);
    // Content that is already visible sends no Show for the filter to react to, so the application
    // filter goes on at once.
    if (content_->isVisible()) {
      install();
    }
  }
}

// Only the application filter is taken off by hand; Qt drops the one on the content when this
// object is destroyed.
LibraryKeys::~LibraryKeys() {
  remove();
}

std::unique_ptr<QObject> LibraryKeys::forView(Workspace& workspace, LibraryView& view) {
  // Both hooks hold a bare reference to the view, so the view has to outlive the returned object.
  // That object has no parent and belongs to the unique_ptr alone.
  LibraryKeyView hooks{[&view] { return LibraryViewState{view.showingFilters()}; },
                       [&view] { view.focusSearch(); }};
  return std::make_unique<LibraryKeys>(workspace, &view, std::move(hooks));
}

void LibraryKeys::install() {
  // The flag makes repeated Show or Hide events harmless to the pairing with remove(), and
  // eventFilter reads it too.
  if (!installed_) {
    qApp->installEventFilter(this);
    installed_ = true;
  }
}

void LibraryKeys::remove() {
  if (installed_) {
    qApp->removeEventFilter(this);
    installed_ = false;
  }
}

// A text input, or a control the user moved the focus to (buttons, sliders and pickers take
// the focus by Tab only). A control that merely got the focus because the window became
// active keeps no keys from the library.
bool LibraryKeys::controlFocused(const QWidget* focus) const {
  if (focus == nullptr) {
    return false;
  }
  if (focus->testAttribute(Qt::WA_InputMethodEnabled)) {
    return true;
  }
  // chosenFocus_ turns null when its widget is destroyed, so a widget that is gone can't match the
  // focus here.
  return focus == chosenFocus_ && focus->focusPolicy() != Qt::NoFocus;
}

// Tabbing to button A makes A the chosen widget. When a popup closes and hands the focus back to
// A, A stays chosen; when activation puts the focus on some other widget B, the choice is cleared,
// so B does not count as chosen.
void LibraryKeys::noteFocus(QWidget* widget, Qt::FocusReason reason) {
  if (chosen(reason)) {
    chosenFocus_ = widget;
  } else if (widget != chosenFocus_) {
    chosenFocus_ = nullptr;
  }
}

bool LibraryKeys::eventFilter(QObject* watched, QEvent* event) {
  // Handled before the installed_ tests below: the content's own filter stays on while the
  // application filter is off, and its Show is what switches the latter on again.
  if (watched == content_ && !content_.isNull()) {
    if (event->type() == QEvent::Show) {
      install();
    } else if (event->type() == QEvent::Hide) {
      remove();
    }
  }
  const QEvent::Type type = event->type();
  // Focus is noted for widgets of every window, and returning false lets the widget still receive
  // its event.
  if (installed_ && type == QEvent::FocusIn && watched->isWidgetType()) {
    noteFocus(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
    return false;
  }
  if (!installed_ || (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)) {
    return false;
  }
  // A key event goes to the window handle first and then to the widget; the widget's turn
  // decides, so each press is decided once.
  if (!watched->isWidgetType()) {
    return false;
  }
  // Only ShortcutOverride and KeyPress get this far, and Qt delivers both as QKeyEvent, so the
  // cast holds.
  return filterKey(watched, static_cast<QKeyEvent&>(*event));
}

bool LibraryKeys::filterKey(QObject* receiver, QKeyEvent& event) {
  const KeyDecision decision = decideKey(event, situation(receiver));
  if (!decision.consumed) {
    return false;
  }
  event.accept();
  // One physical press can pass here twice, as an override and then as a press. Acting on both
  // would run a toggle such as toggleZoom twice and leave it where it began.
  if (event.type() == QEvent::KeyPress) {
    perform(decision);
  }
  return true;
}

KeySituation LibraryKeys::situation(const QObject* receiver) const {
  KeySituation now;
  const QWidget* main = content_.isNull() ? nullptr : content_->window();
  const QWidget* active = QApplication::activeWindow();
  // A popup can be open while the main window is still the active one, so popups and modal dialogs
  // are tested separately; their keys stay theirs.
  now.windowOwnsKeys = main != nullptr && active == main && windowOf(receiver) == main &&
                       QApplication::activeModalWidget() == nullptr &&
                       QApplication::activePopupWidget() == nullptr;
  now.controlFocused = main != nullptr && controlFocused(main->focusWidget());
  now.assistiveTechnology = QAccessible::isActive();
  // An empty state hook reads as the filter panel being closed.
  now.showingFilters = view_.state && view_.state().showingFilters;

  const Workspace& workspace = workspace_;
  now.cropping = workspace.cropping() != nullptr;
  // Leveling is read only through an open crop, so the short circuit also guards the null session.
  now.leveling = now.cropping && workspace.cropping()->leveling();
  now.jobRunning = running(workspace.exportTask()) || running(workspace.localTask());
  now.marqueeActive = workspace.marqueeActive();
  now.libraryPage = workspace.page() == DeskPage::library;
  now.canInteract = workspace.canInteract();
  now.canAct = workspace.canAct();
  now.canEditCurrent = workspace.canEditCurrent();
  now.developing = workspace.developing();
  now.hasPhotos = !workspace.photos().empty();
  now.hasCurrent = workspace.current() != nullptr;
  now.position = workspace.selection().position();
  now.visibleCount = workspace.selection().visible().size();
  return now;
}

// Permissions gathered in situation(), such as canAct, are not tested again here, so the decision
// has to be one made for the present state.
void LibraryKeys::perform(const KeyDecision& decision) {
  Workspace& workspace = workspace_;
  switch (decision.command) {
  case KeyCommand::none:
    return;
  case KeyCommand::cancelWork:
    workspace.cancelWork();
    return;
  case KeyCommand::cancelMarquee:
    if (workspace.finishMarquee()) {
      // A copy: finishing the band removes the action from the workspace.
      const std::function<void(bool)> finish = workspace.finishMarquee();
      finish(true);
    }
    return;
  case KeyCommand::toggleSidebar:
    workspace.setShowSidebar(!workspace.showSidebar());
    workspace.recordPreferences();
    return;
  case KeyCommand::showLibrary:
    workspace.navigate(DeskPage::library);
    return;
  case KeyCommand::undo:
  case KeyCommand::redo:
    workspace.moveHistory(decision.command == KeyCommand::redo);
    return;
  case KeyCommand::focusSearch:
    if (view_.focusSearch) {
      view_.focusSearch();
    }
    return;
  case KeyCommand::showShortcuts:
    workspace.setShowShortcuts(true);
    return;
  case KeyCommand::leaveDevelop:
  case KeyCommand::enterDevelop:
  case KeyCommand::toggleDevelop: {
    // Only the toggle reads the present state; enter gives true and leave gives false however
    // often they are repeated.
    const bool developing = decision.command == KeyCommand::toggleDevelop
                                ? !workspace.developing()
                                : decision.command == KeyCommand::enterDevelop;
    workspace.setDeveloping(developing);
    return;
  }
  case KeyCommand::step:
    moveSelection(
        [&](ostrel::Selection& selection) { selection.step(decision.amount, decision.extending); });
    return;
  case KeyCommand::jump: {
    // With 120 visible photos last is 119. With none it is -1, which is why the size is made
    // signed before the subtraction. An amount of 0 jumps to the first photo, any other amount to
    // the last.
    const auto last = static_cast<std::ptrdiff_t>(workspace.selection().visible().size()) - 1;
    moveSelection([&](ostrel::Selection& selection) {
      selection.move(decision.amount == 0 ? 0 : last, decision.extending);
    });
    return;
  }
  case KeyCommand::selectAll:
    moveSelection([](ostrel::Selection& selection) { selection.selectAll(); });
    return;
  case KeyCommand::mark:
  case KeyCommand::rate:
  case KeyCommand::label:
    editMarks(decision);
    return;
  case KeyCommand::toggleZoom:
    workspace.setActualPixels(!workspace.actualPixels());
    return;
  case KeyCommand::toggleCompare:
    workspace.setOriginal(!workspace.original());
    return;
  case KeyCommand::beginCrop:
    workspace.beginCrop();
    return;
  case KeyCommand::applyCrop:
    workspace.finishCrop(workspace.cropping(), true);
    return;
  case KeyCommand::endLeveling:
    if (workspace.cropping()) {
      workspace.cropping()->setLeveling(false);
    }
    return;
  case KeyCommand::abandonCrop:
    workspace.setCropping(nullptr);
    return;
  case KeyCommand::cropStep:
    // The workspace is asked about target before anything moves, and a missing target or a refusal
    // leaves the selection alone. The move itself uses amount, so the two have to describe the
    // same step.
    if (decision.target &&
        workspace.prepareToSelectPhoto(static_cast<std::ptrdiff_t>(*decision.target))) {
      moveSelection([&](ostrel::Selection& selection) { selection.step(decision.amount, false); });
    }
    return;
  case KeyCommand::flipAspect:
    if (workspace.cropping()) {
      workspace.cropping()->flipAspect();
    }
    return;
  case KeyCommand::cycleGuide:
    if (workspace.cropping()) {
      workspace.cropping()->cycleGuide();
    }
    return;
  }
}

// The change works on a copy that is written back once, so the workspace never holds a
// half-changed selection. It is called before this returns, which lets callers capture locals by
// reference.
void LibraryKeys::moveSelection(const std::function<void(ostrel::Selection&)>& change) {
  ostrel::Selection selection = workspace_.selection();
  change(selection);
  workspace_.setSelection(std::move(selection));
}

// Every mark is decided from the current photo, then written to every selected photo as one
// edit; an advancing mark then moves the focus on to the next photo still shown.
void LibraryKeys::editMarks(const KeyDecision& decision) {
  const ostrel::Photo* current = workspace_.current();
  if (current == nullptr) {
    return;
  }
  // Position and visible list are taken before the edit, because a new mark can drop photos out of
  // the filtered view. The list is copied only for an advancing mark, the one case that needs it.
  const std::optional<std::size_t> position = workspace_.selection().position();
  const std::vector<std::size_t> before =
      decision.advance ? workspace_.selection().visible() : std::vector<std::size_t>{};
  const int amount = decision.amount;
  switch (decision.command) {
  case KeyCommand::mark:
    workspace_.mark(amount);
    break;
  case KeyCommand::rate:
    workspace_.rate(amount);
    break;
  default:
    // The toggle is settled by the current photo alone, so a selection with mixed labels ends up
    // uniform instead of each photo flipping its own.
    workspace_.label(
        std::string(PelorinLabel::rawValue(labelToWrite(current->color, decision.label))));
    break;
  }
  if (decision.advance) {
    advanceAfterMark(position, before);
  }
}

void LibraryKeys::advanceAfterMark(std::optional<std::size_t> position,
                                   const std::vector<std::size_t>& before) {
  if (!position) {
    return;
  }
  ostrel::Selection selection = workspace_.selection();
  const std::vector<std::size_t>& after = selection.visible();
  // Maps each visible entry to its new place, so the search below takes one lookup per old entry
  // instead of a scan of the whole list.
  std::unordered_map<std::size_t, std::size_t> positions;
  positions.reserve(after.size());
  for (std::size_t index = 0; index < after.size(); ++index) {
    positions.emplace(after[index], index);
  }
  // Say before is {4, 7, 9, 12} and entry 7, at position 1, was marked. If the edit hides 7 and 9,
  // after is {4, 12}: 9 is not found, 12 is found at index 1, and that is selected. If nothing is
  // hidden, 9 is selected at index 2.
  for (std::size_t old = *position + 1; old < before.size(); ++old) {
    const auto found = positions.find(before[old]);
    if (found != positions.end()) {
      selection.select(static_cast<std::ptrdiff_t>(found->second), false, false);
      workspace_.setSelection(std::move(selection));
      return;
    }
  }
  // No later photo is left, as when the last one was marked, so the same plain select is made
  // where the focus is now. Without a focus the selection is written back as it was.
  if (const std::optional<std::size_t> focus = selection.position()) {
    selection.select(static_cast<std::ptrdiff_t>(*focus), false, false);
  }
  workspace_.setSelection(std::move(selection));
}

} // namespace pelorin
