#pragma once

// The application's one window: title "Pelorin", object name "library", 1340 × 860 by default
// and never smaller than 960 × 650. It holds the library content as its central widget and the
// menu bar. Closing it is a quit request: the window hides and the quit sequence decides when
// the application ends (a running job is cancelled and awaited first, without a question, since
// the window is gone).

#include <QMainWindow>

namespace pelorin {

class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  static constexpr int defaultWidth = 1340;
  static constexpr int defaultHeight = 860;
  static constexpr int minimumWidth = 960;
  static constexpr int minimumHeight = 650;

  explicit MainWindow(QWidget* parent = nullptr);

Q_SIGNALS:
  // The window's content is shown for the first time (the catalog load starts here).
  void firstShown();
  // The user closed the window.
  void closed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  bool shown_ = false;
};

} // namespace pelorin
