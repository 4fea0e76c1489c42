/*
 * Ties a dialog to one workspace action: `done` stops the sheet's work, then frees the workspace,
 * then lets the dialog finish with its result.
 */
#include "pelorin/tools/CommandSheet.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/workspace/Workspace.hpp"

namespace pelorin {

CommandSheet::CommandSheet(Workspace& model, LibraryAction action, QWidget* parent)
    : QDialog(parent), model_(model), action_(action) {
  setWindowModality(Qt::WindowModal);
  setAutoFillBackground(true);
  setSurface(Palette::window());
}

void CommandSheet::done(int result) {
  closing();
  clearAction();
  QDialog::done(result);
}

void CommandSheet::clearAction() {
  // Another action may have replaced this sheet's, or an earlier call cleared it; neither is
  // touched.
  if (model_.action() == action_) {
    model_.setAction(std::nullopt);
  }
}

void CommandSheet::setSurface(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colour);
  setPalette(colours);
}

} // namespace pelorin
