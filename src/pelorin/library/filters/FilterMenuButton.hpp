#pragma once

// A pop-up button of the filter panel: a rounded bezel showing its title on one line, shortened
// in the middle when it does not fit, with a chevron at its right end. A press opens its menu
// under it; the menu's items are made afresh each time it opens (the filler), so a large choice
// list costs nothing until it is shown. It takes the keyboard focus by Tab only, so a click
// leaves the library's keys where they were. Titles and tooltips are plain text.

#include <QString>
#include <QToolButton>
#include <functional>

class QAction;
class QMenu;

namespace pelorin {

class FilterMenuButton : public QToolButton {
  Q_OBJECT

public:
  using Filler = std::function<void(QMenu& menu)>;

  // `label` is the accessible name (the row title).
  FilterMenuButton(const QString& label, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  void setTitle(const QString& title);
  // The tooltip, shown as plain text.
  void setTip(const QString& tip);
  const QString& tip() const { return tip_; }
  // The title as painted now, whole or shortened.
  QString shownTitle() const;

  void setFiller(Filler filler);
  // Empties the menu (its submenus too) and fills it again; runs whenever the menu opens.
  void fillMenu();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QRect titleRect() const;

  QString title_;
  QString tip_;
  Filler filler_;
};

// The text of a menu item or submenu for a title that may come from outside: "&" stays an
// ampersand instead of marking a shortcut letter.
QString menuText(const QString& title);

// Adds an item that shows the checkmark while `chosen`, and runs `choose` when picked.
QAction* addChoice(QMenu& menu, const QString& title, bool chosen, std::function<void()> choose);

} // namespace pelorin
