#pragma once

// The application's one window: title "Pelorin", object name "library", 1340 × 860 by default
// and never smaller than 960 × 650, both cut down to the screen's available area (WindowFrame).
// It holds the library content as its central widget and the menu bar. Closing it is a quit
// request: the window hides and the quit sequence decides when the application ends (a running
// job is cancelled and awaited first, without a question, since the window is gone).

#include "pelorin/app/WindowFrame.hpp"

#include <QMainWindow>
#include <optional>

namespace pelorin {

class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  static constexpr int defaultWidth = 1340;
  static constexpr int defaultHeight = 860;
  static constexpr int minimumWidth = 960;
  static constexpr int minimumHeight = 650;

  explicit MainWindow(QWidget* parent = nullptr);

  // Before the first showing: the remembered frame, fitted to a screen present now, or the
  // default size centred on the primary screen.
  void place(const std::optional<WindowFrame>& remembered);
  // The frame to remember: the size and position when not maximized, and whether it is.
  WindowFrame frame() const;

Q_SIGNALS:
  // The window's content is shown for the first time (the catalog load starts here).
  void firstShown();
  // The user closed the window.
  void closed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // The room the window may take on its screen: the available area less the window's frame
  // (a usual title bar before the frame is known).
  QRect room() const;
  // The minimum size, cut down to the room of the window's screen.
  void fitMinimum();
  // After the first showing, with the real frame known: the whole window on screen.
  void fitOnScreen();

  bool shown_ = false;
};

} // namespace pelorin
