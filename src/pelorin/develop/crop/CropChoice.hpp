#pragma once

// A picker of the crop editor (guides, ratios): a flat button showing the current choice's title
// and a chevron, which opens a menu of every choice with a check mark on the current one. It
// takes the focus by Tab only and reports the choice picked from the menu; the owner sets what
// it shows.

#include <QPushButton>
#include <QStringList>

class QMenu;

namespace pelorin {

class CropChoice : public QPushButton {
  Q_OBJECT

public:
  // `name` is the accessible name (the picker's hidden title).
  CropChoice(const QString& name, QWidget* parent = nullptr);

  // The titles of the choices, in menu order; the current one stays when still in range.
  void setTitles(const QStringList& titles);
  const QStringList& titles() const { return titles_; }
  void setCurrent(int index);
  int current() const { return current_; }
  QMenu* menu() const { return menu_; }

  QSize sizeHint() const override;

Q_SIGNALS:
  // A choice was picked from the menu (also the current one).
  void picked(int index);

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void rebuildMenu();

  QStringList titles_;
  int current_ = 0;
  bool hovering_ = false;
  QMenu* menu_;
};

} // namespace pelorin
