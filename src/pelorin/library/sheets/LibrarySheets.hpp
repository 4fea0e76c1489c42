#pragma once

// The sheets of the window, one per workspace property: `showPreferences`, `showShortcuts`,
// `showAccount`, `action`, `request` and `notice`. Whenever a property holds a value and no
// sheet shows that very value, a window-modal dialog is made for it (a changed action, a new
// import request or a new notice replaces the open one); when the property is cleared from
// elsewhere, its dialog closes. However a dialog closes — its buttons, Return, Escape, the close
// button — the property is reset, unless it holds another value by then. A notice is placed over
// the sheet opened last, so it shows on top of it; a dialog destroyed with its parent while its
// property still holds is made again.

#include "pelorin/library/LibraryParts.hpp"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <array>
#include <functional>

class QDialog;
class QWidget;

namespace pelorin {

class LibrarySheets : public QObject {
  Q_OBJECT

public:
  enum class Kind { preferences, shortcuts, account, action, request, notice };
  static constexpr std::size_t kindCount = 6;

  // Presents over `host`'s window, with the dialogs made by `parts`.
  LibrarySheets(Workspace& workspace, const LibraryParts& parts, QWidget* host);
  ~LibrarySheets() override;

  // The open dialog of a property, or null.
  QDialog* dialog(Kind kind) const;

protected:
  // Keeps an open sheet centred on the window as its size changes.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Slot {
    // The identity of the value the property holds now; invalid when it holds none.
    std::function<QVariant()> identity;
    std::function<QDialog*(QWidget* parent)> make;
    std::function<void()> reset;
    QPointer<QDialog> dialog;
    // The same dialog's address, for its `destroyed` handler: by then the object is no longer a
    // QDialog, and reading `dialog` would take it for one.
    const QObject* address = nullptr;
    QVariant shown;
  };

  void bind(Kind kind, std::function<QVariant()> identity, std::function<QDialog*(QWidget*)> make,
            std::function<void()> reset);
  void follow(Kind kind);
  void open(Kind kind, const QVariant& identity);
  void close(Slot& slot);
  void closed(Kind kind, QDialog* dialog);
  QWidget* parentFor(Kind kind) const;
  Slot& slot(Kind kind) { return slots_[static_cast<std::size_t>(kind)]; }

  Workspace& workspace_;
  const LibraryParts& parts_;
  QWidget* host_;
  std::array<Slot, kindCount> slots_;
  // The dialogs in the order they opened, for stacking notices.
  std::vector<QPointer<QDialog>> order_;
};

} // namespace pelorin
