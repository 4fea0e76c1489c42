#pragma once

// The library's key handling: one application event filter, installed while the window content
// is on screen, that sees every shortcut override and key press of the application. For each it
// takes a KeySituation (the window from the application's state, the view's own state through
// `view`, the workspace) and asks decideKey. A consumed override is accepted, so no menu action
// or QShortcut fires for a key the library takes; a consumed press is carried out on the
// workspace and swallowed. Everything else goes on unchanged. The library's shortcuts thus work
// whatever has the focus, without any widget taking it.
//
// The window content's widgets never enable input methods (only text fields do), so while an
// input method runs its keys still arrive here as plain presses.

#include "ostrel/browse/Selection.hpp"
#include "pelorin/library/KeyDecision.hpp"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QKeyEvent;

namespace pelorin {

class CropSession;
class LibraryView;
class Workspace;

// The state the key handling reads from the window content, and the one action it asks of it.
struct LibraryViewState {
  // The filter panel's popover is open.
  bool showingFilters = false;
};

struct LibraryKeyView {
  std::function<LibraryViewState()> state;
  // Focuses the library search field (leaving develop first when needed).
  std::function<void()> focusSearch;
};

// The crop commands of the develop screen: open a crop on the current photo, close the open one
// (applying it or not), and the question asked before the focus moves to a visible position
// while a crop is open (a crop of another photo is applied first; false keeps the focus).
struct CropCommands {
  std::function<void()> begin;
  std::function<void(bool apply)> finish;
  std::function<bool(std::ptrdiff_t position)> prepareToSelect;
};

class LibraryKeys : public QObject {
  Q_OBJECT

public:
  // Keys of the window that holds `content` only; the filter is on the application while
  // `content` is visible (installed when it is shown, removed when it is hidden or destroyed).
  LibraryKeys(Workspace& workspace, QWidget* content, LibraryKeyView view = {},
              CropCommands crop = {}, QObject* parent = nullptr);
  ~LibraryKeys() override;

  // The key handling of the window content: its popover state and its search focus action.
  static std::unique_ptr<QObject> forView(Workspace& workspace, LibraryView& view);

  // The situation a press for `receiver` meets now.
  KeySituation situation(const QObject* receiver) const;
  // Carries out a consumed decision on the workspace.
  void perform(const KeyDecision& decision);

  bool installed() const { return installed_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void install();
  void remove();
  bool filterKey(QObject* receiver, QKeyEvent& event);
  bool controlFocused(const QWidget* focus) const;
  void noteFocus(QWidget* widget, Qt::FocusReason reason);
  void editMarks(const KeyDecision& decision);
  void advanceAfterMark(std::optional<std::size_t> position,
                        const std::vector<std::size_t>& before);
  void moveSelection(const std::function<void(ostrel::Selection&)>& change);

  Workspace& workspace_;
  QPointer<QWidget> content_;
  LibraryKeyView view_;
  CropCommands crop_;
  // The widget the focus last went to by choice (Tab, a click, the program), not by activation.
  QPointer<QWidget> chosenFocus_;
  bool installed_ = false;
};

// The label a label key writes, decided from the current photo's stored text: the key's label,
// or none (removal) when the photo carries it already in any spelling.
PelorinLabel::Case labelToWrite(std::string_view currentColor, PelorinLabel::Case key);

} // namespace pelorin
