#pragma once

// The standard text-editing items of the Edit menu (撤销, 重做, 剪切, 拷贝, 粘贴, 全选), acting on
// the focused text field. They show their keys but do not take them: a focused text field
// handles those keys itself, and outside text fields the same keys belong to the library
// (Ctrl+Z undoes photo edits there, Ctrl+A selects every photo). They are enabled only while a
// text field has the focus.

#include <QObject>
#include <QPointer>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace pelorin {

class TextEditCommands : public QObject {
  Q_OBJECT

public:
  // Adds the items to `menu`.
  explicit TextEditCommands(QMenu& menu, QObject* parent = nullptr);

  // Enables the items when the focused widget is a text field.
  void update();

private:
  struct Item {
    QAction* action;
    const char* slot;
  };

  static QWidget* textField();

  std::vector<Item> items_;
};

} // namespace pelorin
