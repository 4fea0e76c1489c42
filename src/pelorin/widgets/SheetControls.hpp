#pragma once

// The controls that the sheets of the window are built from: the platform's text styles at their
// usual sizes, labels that never read markup, push buttons that take the focus by Tab only, links,
// symbol labels, a small spinning progress indicator, and boxes without margins. One look for
// every sheet.

#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Symbol.hpp"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QWidget>
#include <string>

namespace pelorin::SheetControls {

// Text styles: title 17 px semibold, headline 13 px semibold, body 13 px, callout 12 px,
// caption 10 px.
QFont titleFont();
QFont headlineFont();
QFont bodyFont(QFont::Weight weight = QFont::Normal);
QFont calloutFont();
QFont captionFont();

// Text (and a button's title) in `color`, fainter while disabled.
void setTextColor(QWidget* widget, const QColor& color);

// A label for text that may come from outside (names, e-mail addresses, server messages): never
// markup.
QLabel* plainLabel(const QString& text, QWidget* parent, const QFont& font = bodyFont(),
                   const QColor& color = Palette::primary());
QLabel* secondaryLabel(const QString& text, QWidget* parent, const QFont& font = bodyFont());
// Foreign text as one block of a text document: every kind of line break becomes a line
// separator, so a block's spacing is not repeated between its lines.
QString blockText(const std::string& text);
// Lets the user select the label's text with the mouse (for copying).
void makeSelectable(QLabel* label);

// Buttons and other controls take the keyboard focus by Tab only, so a click leaves the focus
// where it was.
template <class Control> Control* tabOnly(Control* control) {
  control->setFocusPolicy(Qt::TabFocus);
  return control;
}

QPushButton* pushButton(const QString& title, QWidget* parent);
// The button Return presses, drawn in the accent colour while it can be pressed.
void markAsDefault(QPushButton* button);
// A button whose action cannot be undone, its title in red.
void markAsDestructive(QPushButton* button);
// A button drawn as a link: accent text, no bezel, the pointing hand.
QPushButton* linkButton(const QString& title, QWidget* parent);
// A button drawn as plain text in `color` (the primary colour when none is given), without a
// bezel: the buttons inside list rows.
QPushButton* textButton(const QString& title, QWidget* parent,
                        const QColor& color = Palette::accent());
// A bezel-less button showing only `symbol`, with `label` as its accessible name and tip.
QPushButton* symbolButton(Symbol symbol, const QString& label, QWidget* parent);

// A text field 30 high on the inset surface, its border in the accent colour while it has the
// focus; `label` is its accessible name.
QLineEdit* textField(const QString& label, QWidget* parent);
// A checkbox (focus by Tab only) drawn lighter than the sheet, so that it shows when it is empty.
QCheckBox* checkBox(const QString& title, QWidget* parent);

QLabel* symbolLabel(Symbol symbol, const QColor& tint, QWidget* parent, int size = 16);

// Makes `sheet` a sheet of the window `width` wide on the sheets' background, and returns its
// vertical stack: `padding` on every side, `spacing` between rows, the sheet as tall as its rows.
QVBoxLayout* sheetStack(QDialog* sheet, int width, int padding, int spacing);

// An empty-state view: the symbol large and faint over `title` in the headline style, centred.
QWidget* emptyState(Symbol symbol, const QString& title, QWidget* parent);

QHBoxLayout* row(QWidget* parent = nullptr, int spacing = 8);
// A one-pixel rule across, in the faintest text style.
QWidget* divider(QWidget* parent);
QVBoxLayout* column(QWidget* parent, int spacing);

// A sheet's list of rows: a scroll area with rounded corners in the field colour and a thin
// scroll bar, its body, and the column of the body rows go into (`inset` from the sides, ending
// in a stretch, so rows are inserted before the last item).
struct RowScroll {
  QScrollArea* scroll = nullptr;
  QWidget* body = nullptr;
  QVBoxLayout* rows = nullptr;
};
RowScroll rowScroll(QWidget* parent, int inset);
// Removes every row of such a list (all but its closing stretch); the row widgets are deleted
// once control returns to the event loop.
void clearRows(QVBoxLayout* rows);

// A small spinning progress indicator, turning while it is shown.
class Spinner : public QWidget {
public:
  explicit Spinner(QWidget* parent = nullptr, int size = 16);

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  QVariantAnimation turn_;
};

} // namespace pelorin::SheetControls
