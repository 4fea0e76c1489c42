#pragma once

// The pieces shared by the large sheets of the cloud pages (the memory lightbox, the story viewer,
// the semantic search): their size by the screen, their greys, the icon-only arrow buttons of their top bars, and keys that are
// shortcuts of the sheet's window, so that a focused button never swallows them.

#include "pelorin/kit/Symbol.hpp"

#include <QColor>
#include <QKeySequence>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QPushButton;
class QWidget;

namespace pelorin::LargeSheet {

// How a large sheet sizes itself: shares of the screen's available area, each at most a largest
// extent, or a fixed size when there is no screen.
struct SizeRule {
  double widthShare = 0;
  double heightShare = 0;
  double widest = 0;
  double tallest = 0;
  QSize withoutScreen;
};
QSize sizeFor(const SizeRule& rule, std::optional<QSizeF> available);

// Opaque sRGB grey of white level `level` (0 to 1).
QColor grey(double level);
// A bordered push button showing only `symbol`, with `title` as its tip and accessible name.
QPushButton* iconButton(Symbol symbol, const QString& title, QWidget* parent);
// `key` anywhere in `window`'s window runs `action` (repeating while held).
void bindKey(QWidget* window, const QKeySequence& key, std::function<void()> action);
// The button is on screen in its window and enabled: its key may act.
bool pressable(const QPushButton* button);

} // namespace pelorin::LargeSheet
