#pragma once

// The window toolbar (for QMainWindow::addToolBar): the sidebar switch and either the way back to
// the library (other pages) or the import menu on the left; the switch between the grid and the
// develop screen in the middle; the organize menu, upload and export on the right. The middle
// and right groups show only on the library page. Every control forwards to the workspace; the
// toolbar keeps no state and recomputes every enabled state and label whenever the workspace
// publishes a change. No control takes the keyboard focus, so the library's keys keep working
// after a click.

#include "pelorin/kit/Symbol.hpp"

#include <QToolBar>

class QAction;
class QMenu;
class QToolButton;

namespace pelorin {

class Workspace;

class LibraryToolbar : public QToolBar {
  Q_OBJECT

public:
  // The toolbar's background: sRGB white level 0.14.
  static QColor background();

  explicit LibraryToolbar(Workspace& workspace, QWidget* parent = nullptr);

  // A current photo exists and the workspace can act.
  bool active() const;

  QToolButton* sidebarButton() const { return sidebar_; }
  QToolButton* backButton() const { return back_; }
  QToolButton* importButton() const { return import_; }
  QToolButton* gridSegment() const { return gridSegment_; }
  QToolButton* developSegment() const { return developSegment_; }
  QWidget* viewPicker() const { return picker_; }
  QToolButton* organizeButton() const { return organize_; }
  QToolButton* uploadButton() const { return upload_; }
  QToolButton* exportButton() const { return export_; }
  QMenu* importMenu() const { return importMenu_; }
  QMenu* organizeMenu() const { return organizeMenu_; }
  // An item of the organize menu or its submenu, by its text.
  QAction* organizeItem(const QString& text) const;

  // Reads the workspace into every control.
  void refresh();

private:
  QToolButton* toolButton(const QString& text, Symbol symbol, const QString& tip);
  QWidget* buildLeading();
  QWidget* buildPicker();
  QWidget* buildTrailing();
  void buildOrganizeMenu();

  Workspace& workspace_;
  QToolButton* sidebar_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* import_ = nullptr;
  QWidget* picker_ = nullptr;
  QToolButton* gridSegment_ = nullptr;
  QToolButton* developSegment_ = nullptr;
  QWidget* trailing_ = nullptr;
  QToolButton* organize_ = nullptr;
  QToolButton* upload_ = nullptr;
  QToolButton* export_ = nullptr;
  QMenu* importMenu_ = nullptr;
  QMenu* organizeMenu_ = nullptr;
  QMenu* originals_ = nullptr;
};

} // namespace pelorin
