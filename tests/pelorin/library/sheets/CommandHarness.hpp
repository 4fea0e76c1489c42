#pragma once

// What the command sheet tests share: the library window over a real catalog with the
// application's routing of the library commands, raising a sheet the way the toolbar does (by
// setting the workspace's action) and pressing keys on it.

#include "pelorin/library/LibraryHarness.hpp"
#include "pelorin/library/sheets/ActionSheets.hpp"
#include "pelorin/library/sheets/LibrarySheets.hpp"

#include <QDialog>
#include <QPushButton>

namespace commandharness {

using namespace libraryharness;

struct CommandHarness : Harness {
  explicit CommandHarness(int count) : Harness(count) {
    pelorin::LibraryParts parts;
    pelorin::useActionSheets(parts);
    show(std::move(parts));
  }

  pelorin::Workspace& model() const { return *workspace; }

  // The open command sheet, or null.
  QDialog* sheet() const { return view->sheets().dialog(pelorin::LibrarySheets::Kind::action); }

  // Raises the sheet of `action` and waits until it is the active window.
  template <class Sheet = QDialog> Sheet* raise(pelorin::LibraryAction action) {
    workspace->setAction(action);
    deliver();
    QDialog* shown = sheet();
    EXPECT_TRUE(shown != nullptr && QTest::qWaitForWindowActive(shown));
    return qobject_cast<Sheet*>(shown);
  }

  // Selects the visible positions, the first one focused.
  void select(std::initializer_list<std::ptrdiff_t> positions) {
    ostrel::Selection copy = workspace->selection();
    bool adding = false;
    for (const std::ptrdiff_t position : positions) {
      copy.select(position, adding, false);
      adding = true;
    }
    workspace->setSelection(std::move(copy));
    deliver();
  }

  void key(QDialog* dialog, Qt::Key key) const {
    QTest::keyClick(dialog->windowHandle(), key);
    deliver();
  }

  // Whether the sheet is gone and the command ended.
  bool closed() const { return sheet() == nullptr && !workspace->action(); }
};

template <class W> W* named(const QWidget* root, const char* name) {
  return root->findChild<W*>(QString::fromLatin1(name));
}

inline void click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  button->click();
  deliver();
}

} // namespace commandharness
