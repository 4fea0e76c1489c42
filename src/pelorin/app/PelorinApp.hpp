#pragma once

#include <QMainWindow>
#include <memory>

class QApplication;

namespace pelorin {

// The application entry: sets up the one application-wide look (dark) and makes the one window.
class PelorinApp {
public:
  static constexpr int defaultWidth = 1340;
  static constexpr int defaultHeight = 860;
  static constexpr int minimumWidth = 960;
  static constexpr int minimumHeight = 650;

  // Applies the dark palette and the application's names and version, follows the desktop's
  // reduce-motion setting and makes the system's beep the alert sound. Call once, after
  // QApplication exists.
  static void configure(QApplication& app);

  // The single window: title "Pelorin", identifier "library", default and minimum sizes above.
  static std::unique_ptr<QMainWindow> makeWindow();
};

} // namespace pelorin
