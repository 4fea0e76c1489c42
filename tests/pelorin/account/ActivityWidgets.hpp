#pragma once

// Finding the controls of a sheet by what the user sees: visible buttons and labels by their
// text (a button showing only a symbol by its accessible name), and a click on them as the window
// system delivers it.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace accounttest {

template <class W> std::vector<W*> visible(const QWidget& root, const QString& text) {
  std::vector<W*> found;
  for (W* widget : root.findChildren<W*>()) {
    const bool named =
        widget->text() == text || (widget->text().isEmpty() && widget->accessibleName() == text);
    if (named && widget->isVisibleTo(&root)) {
      found.push_back(widget);
    }
  }
  return found;
}

// The one visible button titled `text`, or null.
inline QPushButton* button(const QWidget& root, const QString& text) {
  const auto found = visible<QPushButton>(root, text);
  return found.size() == 1 ? found.front() : nullptr;
}

inline std::size_t buttonCount(const QWidget& root, const QString& text) {
  return visible<QPushButton>(root, text).size();
}

inline bool showsLabel(const QWidget& root, const QString& text) {
  return !visible<QLabel>(root, text).empty();
}

inline void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace accounttest
