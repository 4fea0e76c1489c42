/*
 * Fills a menu with the usual text editing items and passes a chosen one to the text field that
 * has the focus. All items share one state: enabled while such a field has the focus, disabled
 * otherwise. It is computed on each focus change and again just before the menu opens.
 */
#include "pelorin/app/TextEditCommands.hpp"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace pelorin {

TextEditCommands::TextEditCommands(QMenu& menu, QObject* parent) : QObject(parent) {
  const struct {
    const char* title;
    QKeySequence::StandardKey keys;
    // Called by name, because the three field classes share these slots but no base class that
    // declares them.
    const char* slot;
    bool separatorBefore;
  } entries[] = {
      {"撤销", QKeySequence::Undo, "undo", false},
      {"重做", QKeySequence::Redo, "redo", false},
      {"剪切", QKeySequence::Cut, "cut", true},
      {"拷贝", QKeySequence::Copy, "copy", false},
      {"粘贴", QKeySequence::Paste, "paste", false},
      {"全选", QKeySequence::SelectAll, "selectAll", false},
  };
  for (const auto& entry : entries) {
    if (entry.separatorBefore) {
      menu.addSeparator();
    }
    QAction* action = menu.addAction(QString::fromUtf8(entry.title));
    action->setShortcut(entry.keys);
    // Shown in the menu, taken only while the menu itself has the focus: the focused text field
    // or the library handles the keys.
    action->setShortcutContext(Qt::WidgetShortcut);
    // Points to a string literal, so the handler may keep it after the table is gone.
    const char* slot = entry.slot;
    connect(action, &QAction::triggered, this, [slot] {
      // Looked up again when chosen, so the command reaches the field focused now.
      if (QWidget* field = textField()) {
        QMetaObject::invokeMethod(field, slot);
      }
    });
    items_.push_back({action, slot});
  }
  connect(qApp, &QApplication::focusChanged, this, &TextEditCommands::update);
  connect(&menu, &QMenu::aboutToShow, this, &TextEditCommands::update);
  update();
}

void TextEditCommands::update() {
  QWidget* field = textField();
  for (const Item& item : items_) {
    item.action->setEnabled(field != nullptr);
  }
}

QWidget* TextEditCommands::textField() {
  QWidget* focus = QApplication::focusWidget();
  // Subclasses match as well, and without any focus widget the casts give null.
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
      qobject_cast<QPlainTextEdit*>(focus)) {
    return focus;
  }
  return nullptr;
}

} // namespace pelorin
