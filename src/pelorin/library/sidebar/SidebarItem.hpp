#pragma once

// One painted command row of the sidebar (the scope of all photos, the cloud pages, "添加照片",
// the account) or, without a title, a square symbol button (the settings). A button for the
// mouse and for accessibility (checked while selected), but it never takes the keyboard focus,
// so the library's arrow keys keep working after a click. The selected background fades with
// the state ease-out (at once under reduced motion); the pointer-over highlight covers the row.

#include "pelorin/library/sidebar/SidebarRow.hpp"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace pelorin {

class HoverHighlight;

class SidebarItem : public QAbstractButton {
  Q_OBJECT

public:
  SidebarItem(const QString& title, Symbol symbol, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const { return look_.title; }
  // Marks the row; the background fades unless `animated` is false or motion is reduced.
  void setSelected(bool selected, bool animated = true);
  bool selected() const { return look_.selected; }
  void setCount(std::optional<std::size_t> count);
  std::optional<std::size_t> count() const { return look_.count; }
  // The help tip, shown as plain text.
  void setHelp(const QString& help);
  // How far the selected background is faded in (for tests).
  qreal backgroundLevel() const { return look_.background; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Clicking never toggles: the selected state follows the model.
  void nextCheckState() override {}

private:
  void describe();

  SidebarRow::Look look_;
  HoverHighlight* hover_;
  QVariantAnimation fade_;
};

} // namespace pelorin
