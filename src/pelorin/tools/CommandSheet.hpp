#pragma once

// What the library's tool sheets share: a window-modal dialog shown for one workspace action
// (duplicates, compare, info, xmp) that clears that action however it closes — its own buttons,
// Escape, the window's close button — so the workspace accepts commands again. A sheet that runs
// a command clears the action first itself, because the workspace refuses commands while a sheet
// is shown. Closing also stops the sheet's background work (`closing`), whose late answer is
// dropped.

#include "pelorin/workspace/LibraryAction.hpp"

#include <QColor>
#include <QDialog>

namespace pelorin {

class Workspace;

class CommandSheet : public QDialog {
  Q_OBJECT

public:
  CommandSheet(Workspace& model, LibraryAction action, QWidget* parent);

  Workspace& model() const { return model_; }

  void done(int result) override;

protected:
  // Called as the sheet closes, however it closes: work whose answer nobody will see stops.
  virtual void closing() {}
  // Clears the workspace's action while it is still this sheet's.
  void clearAction();
  // The sheet's surface colour (the window colour unless told otherwise).
  void setSurface(const QColor& colour);

private:
  Workspace& model_;
  LibraryAction action_;
};

} // namespace pelorin
