/*
 * Works out the size of a large sheet and makes the greys, icon buttons and window-wide keys it
 * uses, as free functions that keep no state.
 */
#include "pelorin/widgets/LargeSheet.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <cmath>
#include <utility>

namespace pelorin::LargeSheet {

// Each side is capped on its own, so the proportions may change: a share of 0.8 with a widest of
// 1200 on 1920 available gives 1536, cut to 1200.
QSize sizeFor(const SizeRule& rule, std::optional<QSizeF> available) {
  if (!available) {
    return rule.withoutScreen;
  }
  const double width = std::min(rule.widthShare * available->width(), rule.widest);
  const double height = std::min(rule.heightShare * available->height(), rule.tallest);
  return {static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

QColor grey(double level) {
  const auto white = static_cast<float>(level);
  return QColor::fromRgbF(white, white, white);
}

QPushButton* iconButton(Symbol symbol, const QString& title, QWidget* parent) {
  QPushButton* button = SheetControls::pushButton(QString(), parent);
  button->setIcon(Icons::icon(symbol, Palette::primary()));
  button->setToolTip(title);
  button->setAccessibleName(title);
  return button;
}

void bindKey(QWidget* window, const QKeySequence& key, std::function<void()> action) {
  auto* shortcut = new QShortcut(key, window);
  shortcut->setContext(Qt::WindowShortcut);
  shortcut->setAutoRepeat(true);
  QObject::connect(shortcut, &QShortcut::activated, window, std::move(action));
}

// Visibility is asked relative to the window, so a button hidden along with one of its containers
// does not count.
bool pressable(const QPushButton* button) {
  return button->isVisibleTo(button->window()) && button->isEnabled();
}

} // namespace pelorin::LargeSheet
