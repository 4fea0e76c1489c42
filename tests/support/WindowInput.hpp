#pragma once

// Real input for widget tests: mouse and key events go through QTest's QWindow overloads, so Qt
// delivers them as it delivers the window system's (focus changes on press, double clicks made
// from two presses, shortcut overrides, the focus widget receiving keys). The QWidget overloads
// skip all of that and leave QTest's button state wrong after a double click.

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace support {

// A top-level window of the given size, shown and active, for the widgets under test.
class TestWindow : public QWidget {
public:
  explicit TestWindow(QSize size = {320, 120}) { resize(size); }

  // Shows the window and waits until it is exposed and active (key events need an active one).
  // Activation focuses the first control that takes the focus; that focus is taken back, so
  // each test starts with no focused control, as after a click on empty space.
  bool open() {
    show();
    if (!QTest::qWaitForWindowExposed(this)) {
      return false;
    }
    activateWindow();
    if (!QTest::qWaitForWindowActive(this)) {
      return false;
    }
    if (QWidget* focused = focusWidget()) {
      focused->clearFocus();
    }
    return true;
  }
};

inline QWindow* handleOf(const QWidget* widget) {
  return widget->window()->windowHandle();
}

// A point of `widget` in its window's coordinates.
inline QPoint inWindow(const QWidget* widget, QPoint point) {
  return widget->mapTo(widget->window(), point);
}

inline void press(const QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = {},
                  Qt::MouseButton button = Qt::LeftButton) {
  QTest::mousePress(handleOf(widget), button, modifiers, inWindow(widget, point));
}

inline void release(const QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = {},
                    Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseRelease(handleOf(widget), button, modifiers, inWindow(widget, point));
}

// A move with whatever buttons are held since the last press.
inline void move(const QWidget* widget, QPoint point) {
  QTest::mouseMove(handleOf(widget), inWindow(widget, point));
}

inline void click(const QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = {},
                  Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseClick(handleOf(widget), button, modifiers, inWindow(widget, point));
}

inline void doubleClick(const QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = {},
                        Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseDClick(handleOf(widget), button, modifiers, inWindow(widget, point));
}

// The two presses of a double click, the second one still held, so that a drag may follow
// before the release. (QTest's own double click always releases.)
inline void doublePress(const QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = {}) {
  QWindow* window = handleOf(widget);
  const QPointF local = inWindow(widget, point);
  const QPointF global = window->mapToGlobal(local);
  auto send = [&](QEvent::Type type, bool held) {
    QTestPrivate::qtestMouseButtons.setFlag(Qt::LeftButton, held);
    qt_handleMouseEvent(window, local, global, QTestPrivate::qtestMouseButtons, Qt::LeftButton,
                        type, modifiers, ++QTest::lastMouseTimestamp);
  };
  send(QEvent::MouseButtonPress, true);
  send(QEvent::MouseButtonRelease, false);
  send(QEvent::MouseButtonPress, true);
  QCoreApplication::processEvents();
}

// A key press and release sent to the window of `widget`; its focus widget receives them.
inline void key(const QWidget* widget, Qt::Key code, Qt::KeyboardModifiers modifiers = {}) {
  QTest::keyClick(handleOf(widget), code, modifiers);
}

// Types `text` one character at a time, as a keyboard would.
inline void type(const QWidget* widget, const QString& text) {
  for (const QChar character : text) {
    const auto code = Qt::Key(character.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Click, handleOf(widget), code, QString(character), {});
  }
}

} // namespace support
